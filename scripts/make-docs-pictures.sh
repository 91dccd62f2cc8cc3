#!/usr/bin/env bash
# Redraws the README's before, after and explanation pictures from a real run: builds linefill
# and the PNG tool in the release build, runs linefill on the shipped sample answering both
# prompts, and saves the sample, the result and the run's explanation as docs/drawing.png,
# docs/filled.png and docs/explained.png, enlarged so that one-pixel lines stay visible; then
# the sample cut with three gaps, examples/drawing-gaps.bmp, as docs/gaps.png and the
# explanation of its run with --close-gaps 4 as docs/gaps-explained.png (its result is the whole
# sample's, docs/filled.png, which the script checks). Prints the transcript of the run and its
# region table.
#
#   scripts/make-docs-pictures.sh
set -euo pipefail
cd "$(dirname "$0")/.."

sample=examples/drawing.bmp
cmake --preset release >/dev/null
cmake --build --preset release --target linefill bmp_to_png >/dev/null
gapped=examples/drawing-gaps.bmp

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
printf '%s %s\n' "$sample" "$work/filled.bmp" | build/release/linefill >"$work/transcript"
cat "$work/transcript"

# Enlarge pictures narrower than 600 pixels by a whole factor, at most 4.
width=$(od -An -t u2 -j 18 -N 2 "$sample" | tr -d ' ')
scale=$(( width > 0 ? 600 / width : 1 ))
scale=$(( scale < 1 ? 1 : (scale > 4 ? 4 : scale) ))

build/release/docs/bmp_to_png "$sample" docs/drawing.png "$scale"
build/release/docs/bmp_to_png "$work/filled.bmp" docs/filled.png "$scale"
build/release/docs/bmp_to_png --explain "$sample" docs/explained.png "$scale"
build/release/docs/bmp_to_png "$gapped" docs/gaps.png "$scale"
build/release/docs/bmp_to_png --explain --close-gaps 4 "$gapped" docs/gaps-explained.png "$scale"
build/release/linefill --close-gaps 4 "$gapped" "$work/closed.bmp" >/dev/null
cmp "$work/closed.bmp" "$work/filled.bmp"
build/release/linefill --regions "$work/regions.csv" "$sample" "$work/filled.bmp" >/dev/null
cat "$work/regions.csv"
echo "wrote docs/drawing.png, docs/filled.png, docs/explained.png, docs/gaps.png and docs/gaps-explained.png," \
     "enlarged $scale times"

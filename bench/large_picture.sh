#!/usr/bin/env bash
# Converts a drawing of more than 3 gigapixels made of tiles whose result is known: the page-1
# drawing walled off by a gray line round its edge, converted alone, then repeated 71 across and
# 43 down (59995 x 50869 pixels, 3.05 gigapixels) and converted whole; every tile of the big
# result must be the tile's result. Prints the big run's time and peak memory. Takes a few
# minutes and about 6 GB in the folder given (default /tmp), which it empties afterwards.
#
#   bench/large_picture.sh [FOLDER]
set -euo pipefail
cd "$(dirname "$0")/.."

folder=$(mktemp -d "${1:-/tmp}/linefill_large.XXXXXX")
trap 'rm -rf "$folder"' EXIT
across=71
down=43

cmake --preset release >/dev/null
cmake --build --preset release -j 6 --target linefill >/dev/null
cmake --preset bench >/dev/null
cmake --build --preset bench -j 6 --target make_drawing tiled_drawing >/dev/null
tools=build/bench/bench

"$tools/make_drawing" page-1 "$folder/drawing.bmp"
"$tools/tiled_drawing" make "$folder/drawing.bmp" "$across" "$down" "$folder/tile.bmp" "$folder/big.bmp"
build/release/linefill "$folder/tile.bmp" "$folder/tile_filled.bmp" >/dev/null

/usr/bin/time -v build/release/linefill "$folder/big.bmp" "$folder/big_filled.bmp" \
  >"$folder/console.txt" 2>"$folder/time.txt"
grep -a "Region No.=" "$folder/console.txt"
grep -E "Elapsed \(wall clock\)|Maximum resident set size" "$folder/time.txt"
"$tools/tiled_drawing" check "$across" "$down" "$folder/tile_filled.bmp" "$folder/big_filled.bmp"

#!/usr/bin/env bash
# Installs the release build into a fresh prefix and builds examples/cpp against the installed
# C++ package in a fresh folder, as a program outside this repository would; the example's
# picture must equal the console program's.
set -euo pipefail
cd "$(dirname "$0")/.."
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cmake --install build/release --prefix "$work/prefix" >/dev/null
cp -r examples/cpp "$work/example"
cmake -S "$work/example" -B "$work/example/build" -G Ninja -DCMAKE_PREFIX_PATH="$work/prefix" >/dev/null
cmake --build "$work/example/build" >/dev/null
"$work/example/build/fill_picture" examples/drawing.bmp "$work/library.bmp"
build/release/linefill examples/drawing.bmp "$work/program.bmp" >/dev/null
cmp "$work/library.bmp" "$work/program.bmp"
echo "package: examples/cpp built against the installed linefill and filled the sample as the program does"

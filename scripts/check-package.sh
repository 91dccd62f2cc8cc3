#!/usr/bin/env bash
# Installs the release build into a fresh prefix and builds examples/cpp against the installed
# C++ package in a fresh folder, as a program outside this repository would; the example's
# picture must equal the console program's. Then the library's fence: the installed static
# library and a shared build of it define and export only linefill:: names.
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

cmake -S . -B build/shared -G Ninja -DBUILD_SHARED_LIBS=ON -DBUILD_TESTING=OFF -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build/shared --target linefill_core -j "$(nproc)" >/dev/null
bash scripts/check-symbols.sh "$(find "$work/prefix" -name liblinefill.a)" build/shared/liblinefill.so

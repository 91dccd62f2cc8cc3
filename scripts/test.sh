#!/usr/bin/env bash
# Builds linefill and runs every test twice: in the optimised build and in the build with the
# address and undefined-behaviour sanitizers, which catch memory faults the plain run hides.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)
for preset in release sanitize; do
  cmake --preset "$preset"
  cmake --build --preset "$preset" -j "$jobs"
  ctest --preset "$preset" -j "$jobs"
done

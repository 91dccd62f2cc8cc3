#!/usr/bin/env bash
# Builds linefill and runs every test twice: in the optimised build and in the build with the
# address and undefined-behaviour sanitizers, which catch memory faults the plain run hides. Then
# installs the Python module into a virtual environment and checks it against the optimised build.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)
for preset in release sanitize; do
  cmake --preset "$preset"
  cmake --build --preset "$preset" -j "$jobs"
  ctest --preset "$preset" -j "$jobs"
done

# Debian's own interpreter, which has the Debian packages the build and the tests use.
venv=build/python-venv
[ -x "$venv/bin/python" ] || /usr/bin/python3 -m venv --system-site-packages "$venv"
"$venv/bin/pip" install --quiet --no-build-isolation .
status=0
LINEFILL_BINARY="$PWD/build/release/linefill" "$venv/bin/python" -m pytest -q tests/python || status=$?
if [ "$status" -eq 5 ]; then
  echo "pytest found no Python tests to run" >&2
fi
exit "$status"

#!/usr/bin/env bash
# Builds linefill and runs every test twice: in the optimised build and in the build with the
# address and undefined-behaviour sanitizers, which catch memory faults the plain run hides. Then
# the same for the Python module: installed into a virtual environment, and built with the
# sanitizers, each checked against the optimised console program. A line before each phase says
# what comes, since some phases print nothing for a while. LINEFILL_JOBS sets how many compilers
# and tests run at once; by default one per processor.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${LINEFILL_JOBS:-$(nproc)}
export LINEFILL_BUILD_JOBS="$jobs"
for preset in release sanitize; do
  echo "== $preset build"
  cmake --preset "$preset"
  cmake --build --preset "$preset" -j "$jobs"
  echo "== $preset tests"
  ctest --preset "$preset" -j "$jobs"
done

export LINEFILL_BINARY="$PWD/build/release/linefill"
# pytest ends with status 5 when it collected nothing; that is a failure here, and said so. It
# captures only what Python writes, so that a sanitizer report on standard error shows.
run_python_tests() {
  local status=0
  "$@" -m pytest -q -p no:cacheprovider --capture=sys tests/python || status=$?
  [ "$status" -ne 5 ] || echo "pytest found no Python tests to run" >&2
  return "$status"
}

# Debian's own interpreter, which has the Debian packages the build and the tests use.
venv=build/python-venv
echo "== Python module (installed into $venv) and its tests"
[ -x "$venv/bin/python" ] || /usr/bin/python3 -m venv --system-site-packages "$venv"
# setup.py leaves warnings as warnings for those who install the package; here they stop the build,
# as in the development presets.
CFLAGS=-Werror "$venv/bin/pip" install --quiet --no-build-isolation .
run_python_tests "$venv/bin/python"

# The interpreter itself is not built with the sanitizers, so their runtimes are preloaded, and
# leak checks, which the interpreter's own lasting allocations would fail, stay off.
sanitized=build/python-sanitize
echo "== Python module (sanitized build, silent for up to half a minute)"
CFLAGS="-Werror -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer" \
LDFLAGS="-fsanitize=address,undefined" \
  "$venv/bin/python" setup.py --quiet build --build-base "$sanitized"
echo "== Python tests (sanitized)"
PYTHONPATH="$(echo "$sanitized"/lib.*)" LD_PRELOAD="$(gcc -print-file-name=libasan.so) $(gcc -print-file-name=libubsan.so)" \
ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  run_python_tests "$venv/bin/python"

# Sourced by the check scripts: sets binary to the linefill program they run, LINEFILL_BINARY or
# build/release/linefill (built when missing), and stops the script when there is none.
binary=${LINEFILL_BINARY:-build/release/linefill}
if [ ! -x "$binary" ] && [ -z "${LINEFILL_BINARY:-}" ]; then
  cmake --preset release >/dev/null
  cmake --build --preset release --target linefill >/dev/null
fi
if [ ! -x "$binary" ]; then
  echo "$(basename "$0"): no linefill at $binary" >&2
  exit 1
fi

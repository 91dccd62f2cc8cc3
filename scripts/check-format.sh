#!/usr/bin/env bash
# Every C++ file of the product, its tests and tools is laid out as .clang-format says; fails
# naming each file that differs (clang-format -i FILE lays it out).
set -euo pipefail
cd "$(dirname "$0")/.."
differing=()
while IFS= read -r file; do
  clang-format --dry-run --Werror "$file" >/dev/null 2>&1 || differing+=("$file")
done < <(git ls-files '*.cpp' '*.h')
if [ "${#differing[@]}" -gt 0 ]; then
  echo "format: these files differ from .clang-format (clang-format -i lays them out):" >&2
  printf '  %s\n' "${differing[@]}" >&2
  exit 1
fi
echo "format: every C++ file follows .clang-format"

#!/usr/bin/env bash
# The library's fence: every name the static library defines for its users is in linefill::
# (the weak copies of the standard library's templates aside, which every user's program may
# hold too), and the shared library exports only the public calls and linefill::Error.
# check-symbols.sh STATIC_LIBRARY SHARED_LIBRARY
set -euo pipefail
static_library=$1
shared_library=$2
failed=0

# Strong definitions (text, data, read-only, bss) outside linefill::.
outside=$(nm -C --defined-only --extern-only "$static_library" | awk 'NF >= 3 && $2 ~ /^[TDRB]$/' |
  cut -d' ' -f3- | grep -v '^linefill::' || true)
if [ -n "$outside" ]; then
  echo "symbols: $static_library defines names outside linefill::" >&2
  echo "$outside" >&2
  failed=1
fi

# Everything the shared library exports that is neither the standard library's nor a public name.
public='^linefill::(fill|clean|fill_file|read_bitmap|write_bitmap|read_picture|write_picture|write_explanation_png|write_region_table|outcome_word|version)\(|^(typeinfo|typeinfo name|vtable) for linefill::Error$'
exported=$(nm -C -D --defined-only "$shared_library" | cut -d' ' -f3- |
  grep -v -E '^(std::|void std::|bool std::|typeinfo for std::|typeinfo name for std::|vtable for std::|__gnu_cxx::)' |
  grep -v -E "$public" || true)
if [ -n "$exported" ]; then
  echo "symbols: $shared_library exports more than the public calls" >&2
  echo "$exported" >&2
  failed=1
fi
calls=$(nm -C -D --defined-only "$shared_library" | cut -d' ' -f3- | grep -c -E '^linefill::' || true)
if [ "$calls" -ne 13 ]; then
  echo "symbols: $shared_library exports $calls public calls, not 13" >&2
  failed=1
fi
[ "$failed" -eq 0 ] && echo "symbols: only linefill:: names defined, only the public calls exported"
exit "$failed"

#!/usr/bin/env bash
# The folders are the architecture: each may include only from itself and the folders below it,
#   app (the console)  ->  library (the public calls, the conversion, the stages' table)
#   ->  explain  ->  pictures, regions, fill (the file formats and the stages)  ->  common,
# and everything may include the public header linefill/. Fails naming every include that runs
# upwards or sideways.
set -euo pipefail
cd "$(dirname "$0")/.."
declare -A allowed=(
  [common]="common"
  [cleanup]="common cleanup"
  [pictures]="common pictures"
  [regions]="common regions"
  [fill]="common fill"
  [explain]="common cleanup pictures regions explain"
  [library]="common cleanup pictures regions fill explain library"
  [app]="common cleanup pictures regions fill explain library app"
)
failed=0
for folder in "${!allowed[@]}"; do
  while IFS=: read -r file line text; do
    included=$(sed -E 's/.*#include "([a-z_]+)\/.*/\1/' <<<"$text")
    [ "$included" = linefill ] && continue
    if ! grep -qw "$included" <<<"${allowed[$folder]}"; then
      echo "layers: $file:$line includes from $included/, above or beside $folder/" >&2
      failed=1
    fi
  done < <(grep -n '^#include "[a-z_]*/' "$folder"/*.h "$folder"/*.cpp || true)
done
[ "$failed" -eq 0 ] && echo "layers: every include runs down the layers"
exit "$failed"

#!/usr/bin/env bash
# Runs linefill on every file under a folder, answering both prompts, and requires of each run
# that it ends with status 0 or 1 within a few seconds and inside a memory bound; a run that
# converts must leave a bitmap, a run that refuses must leave nothing. One line per file, then
# a tally; the exit status is non-zero when any run broke a rule or the folder is missing.
#
#   scripts/sweep.sh FOLDER
#
# LINEFILL_BINARY picks the program (default: build/release/linefill, built when missing);
# LINEFILL_SWEEP_SECONDS the time allowed per file (default 5); LINEFILL_SWEEP_MEMORY_MB the
# address-space bound per run (default 1024; 0 leaves it unbounded, for sanitizer builds).
set -euo pipefail
cd "$(dirname "$0")/.."

folder=${1:-}
if [ -z "$folder" ]; then
  echo "usage: scripts/sweep.sh FOLDER" >&2
  exit 2
fi
if [ ! -d "$folder" ]; then
  echo "sweep: no folder $folder" >&2
  exit 1
fi

source scripts/linefill-binary.sh
binary=$(realpath "$binary")
seconds=${LINEFILL_SWEEP_SECONDS:-5}
memory_mb=${LINEFILL_SWEEP_MEMORY_MB:-1024}

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

mapfile -d '' files < <(find "$folder" -type f -print0 | sort -z)
if [ "${#files[@]}" -eq 0 ]; then
  echo "sweep: $folder holds no files" >&2
  exit 1
fi

converted=0
refused=0
broken=0
for file in "${files[@]}"; do
  # The program reads each name as one word, so it is given a link without blanks.
  ln -sfn "$(realpath "$file")" "$scratch/input"
  rm -f "$scratch/output.bmp" "$scratch/transcript"
  started=$(date +%s%N)
  status=0
  (
    cd "$scratch"
    [ "$memory_mb" -eq 0 ] || ulimit -v $(( memory_mb * 1024 ))
    timeout -k 1 "$seconds" "$binary" >transcript 2>&1 <<<$'input\noutput.bmp'
  ) || status=$?
  elapsed=$(( ($(date +%s%N) - started) / 1000000 ))

  problem=""
  case $status in
    0)
      if [ "$(head -c 2 "$scratch/output.bmp" 2>/dev/null)" != "BM" ]; then
        problem="status 0 without a bitmap written"
      fi
      ;;
    1)
      if [ -e "$scratch/output.bmp" ]; then
        problem="status 1 but an output file was created"
      fi
      ;;
    124 | 137) problem="no end within $seconds s" ;;
    *) problem="status $status: $(tail -n 1 "$scratch/transcript" | cut -c 1-120)" ;;
  esac
  name=${file#"$folder"}
  name=${name#/}
  if [ -n "$problem" ]; then
    broken=$(( broken + 1 ))
    printf 'FAIL    %5d ms  %s: %s\n' "$elapsed" "$name" "$problem"
  elif [ "$status" -eq 0 ]; then
    converted=$(( converted + 1 ))
    printf 'ok 0    %5d ms  %s\n' "$elapsed" "$name"
  else
    refused=$(( refused + 1 ))
    printf 'ok 1    %5d ms  %s: %s\n' "$elapsed" "$name" "$(tail -n 1 "$scratch/transcript" | cut -c 1-100)"
  fi
done

echo "sweep: ${#files[@]} files, $converted converted (status 0), $refused refused (status 1), $broken broken"
[ "$broken" -eq 0 ]

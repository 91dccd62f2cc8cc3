#!/usr/bin/env bash
# Fuzzes linefill in process for the given number of seconds: builds the libFuzzer target (fuzz
# preset, clang), makes the seed pictures, adds the public BMP suite when it is there, runs
# several fuzzer processes on one shared corpus and fails when any of them found a crash, a
# leak, undefined behaviour, a timeout or an out-of-memory input.
#
#   scripts/fuzz.sh SECONDS
#
# LINEFILL_FUZZ_WORKERS sets the number of fuzzer processes (default: half the cores, at most 8);
# LINEFILL_BMPSUITE the folder of BMP suite files (default: ../shared/bmpsuite beside the clone).
# The corpus grows across runs in build/fuzz/corpus; findings land in build/fuzz/findings.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

seconds=${1:-}
if ! [[ "$seconds" =~ ^[1-9][0-9]*$ ]]; then
  echo "usage: scripts/fuzz.sh SECONDS" >&2
  exit 2
fi

probe_dir=$(mktemp -d)
trap 'rm -rf "$probe_dir"' EXIT
printf 'extern "C" int LLVMFuzzerTestOneInput(const unsigned char*, unsigned long) { return 0; }\n' \
  >"$probe_dir/probe.cpp"
if ! clang++ -fsanitize=fuzzer,address,undefined "$probe_dir/probe.cpp" -o "$probe_dir/probe" 2>"$probe_dir/log"; then
  cat "$probe_dir/log" >&2
  echo "fuzz: clang++ with its libFuzzer runtime is needed (Debian: apt-get install clang libclang-rt-14-dev)" >&2
  exit 2
fi

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$(nproc)"

build="$root/build/fuzz"
seeds="$build/seeds"
corpus="$build/corpus"
findings="$build/findings"
logs="$build/logs"
rm -rf "$seeds" "$findings" "$logs"
mkdir -p "$seeds" "$corpus" "$findings" "$logs"
"$build/fuzz/linefill_fuzz_seeds" "$seeds"

corpus_dirs=("$corpus" "$seeds")
bmpsuite=${LINEFILL_BMPSUITE:-"$root/../shared/bmpsuite"}
if [ -d "$bmpsuite" ]; then
  corpus_dirs+=("$bmpsuite")
else
  echo "fuzz: no BMP suite at $bmpsuite; seeding with the generated pictures only"
fi

workers=${LINEFILL_FUZZ_WORKERS:-}
if [ -z "$workers" ]; then
  workers=$(( $(nproc) / 2 ))
  [ "$workers" -ge 1 ] || workers=1
  [ "$workers" -le 8 ] || workers=8
fi

echo "fuzz: $workers processes for $seconds s; corpus $corpus"
status=0
(cd "$logs" && "$build/fuzz/linefill_fuzz" -jobs="$workers" -workers="$workers" \
  -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
  -artifact_prefix="$findings/" "${corpus_dirs[@]}") || status=$?

executions=0
for log in "$logs"/fuzz-*.log; do
  [ -f "$log" ] || continue
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
  executions=$(( executions + ${runs:-0} ))
done
echo "fuzz: $executions executions in $seconds s with $workers processes; corpus holds $(find "$corpus" -type f | wc -l) inputs"

found=$(find "$findings" -type f | sort)
if [ -n "$found" ] || [ "$status" -ne 0 ]; then
  echo "fuzz: FINDINGS (fuzzer status $status):"
  for file in $found; do
    echo "  $file ($(stat -c %s "$file") bytes)"
  done
  for log in "$logs"/fuzz-*.log; do
    if grep -qE '^==[0-9]+==|runtime error|Timeout|out-of-memory|deadly signal' "$log"; then
      echo "---- $log"
      grep -E -A 30 '^==[0-9]+==|runtime error|Timeout|out-of-memory|deadly signal' "$log" | head -n 60
    fi
  done
  exit 1
fi
echo "fuzz: no findings"

# Keep only the inputs that add coverage, so that the next run starts quickly.
rm -rf "$corpus.merged"
mkdir "$corpus.merged"
"$build/fuzz/linefill_fuzz" -merge=1 "$corpus.merged" "$corpus" >"$logs/merge.log" 2>&1
rm -rf "$corpus"
mv "$corpus.merged" "$corpus"
echo "fuzz: corpus merged down to $(find "$corpus" -type f | wc -l) inputs"

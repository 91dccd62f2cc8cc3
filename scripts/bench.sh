#!/usr/bin/env bash
# Benchmarks linefill on generated line drawings and worst cases and prints one table: each
# stage's nanoseconds a pixel from the real stages in process, the program's wall time and peak
# memory against the floor program run alongside, and labelling against OpenCV where python3 has cv2.
# A second table gives what --explain and --regions cost: each part in process, and the program
# run with both options beside the same runs without them.
# Usage: scripts/bench.sh [quick]     quick leaves out the 100-megapixel picture
set -euo pipefail
cd "$(dirname "$0")/.."

mode=${1:-full}
if [[ $mode != full && $mode != quick ]]; then
  echo "usage: scripts/bench.sh [quick]" >&2
  exit 2
fi

cmake --preset bench >/dev/null
cmake --build --preset bench -j "$(nproc)" >/dev/null
bin=build/bench
work=$bin/pictures
rm -rf "$work"
mkdir -p "$work"
trap 'rm -rf "$work"' EXIT

pictures=(page-1 page-16)
[[ $mode == full ]] && pictures+=(page-100)
pictures+=(spiral grid runs)
stages=(read_pixel_rows label_zero_regions trace_contours select_region_values fill_regions
        merge_and_fill_gaps write_bitmap_bytes)
explain_parts=(explain_tally explain_scan explain_png explain_csv)

python=""
for candidate in python3 /usr/bin/python3; do
  if command -v "$candidate" >/dev/null && "$candidate" -c 'import cv2' 2>/dev/null; then
    python=$candidate
    break
  fi
done

median() {
  sort -g | awk '{ v[NR] = $1 } END { if (NR == 0) print "nan"; else if (NR % 2) print v[(NR + 1) / 2];
                                      else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

# " m1 m2 ...": the median time of each named stage in a stage_times output.
stage_medians() {
  local stage_file=$1 stage
  shift
  for stage in "$@"; do
    printf ' %s' "$(awk -v stage="$stage" '$1 == stage { print $2 }' "$stage_file" | median)"
  done
}

# " wall1 wall2 peak1 peak2": the median wall times and the highest peaks of two programs' runs.
wall_and_peak() {
  printf ' %s %s %s %s' "$(awk '{ print $1 }' "$1" | median)" "$(awk '{ print $1 }' "$2" | median)" \
    "$(awk '{ print $2 }' "$1" | sort -g | tail -1)" "$(awk '{ print $2 }' "$2" | sort -g | tail -1)"
}

# Runs one program once on the picture's answers, with any further arguments, and appends a line
# "wall_ns peak_bytes".
measure() {
  local program=$1 answers=$2 results=$3
  shift 3
  local wall peak status
  read -r wall peak status < <("$bin/bench/measure_run" "$answers" "$program" "$@")
  if [[ $status != 0 ]]; then
    echo "bench: $program ended with status $status on $(head -1 "$answers")" >&2
    exit 1
  fi
  echo "$wall $peak" >>"$results"
}

table=$work/table.txt
explain_table=$work/explain_table.txt
: >"$table"
: >"$explain_table"
for picture in "${pictures[@]}"; do
  input=$work/$picture.bmp
  read -r height width < <("$bin/bench/make_drawing" "$picture" "$input")
  pixels=$((height * width))
  runs=5
  stage_runs=5
  if ((pixels > 50000000)); then
    runs=3
    stage_runs=1
  fi

  stage_file=$work/$picture.stages
  for ((run = 0; run < stage_runs; ++run)); do
    "$bin/bench/stage_times" "$input" "$work/$picture.stages.bmp" >>"$stage_file"
  done

  # The program and the floor take turns, so that both see the same state of the machine.
  printf '%s\n%s\n' "$input" "$work/$picture.out.bmp" >"$work/$picture.answers"
  printf '%s\n%s\n' "$input" "$work/$picture.floor.bmp" >"$work/$picture.floor.answers"
  for ((run = 0; run < runs; ++run)); do
    measure "$bin/linefill" "$work/$picture.answers" "$work/$picture.linefill"
    measure "$bin/bench/linefill_floor" "$work/$picture.floor.answers" "$work/$picture.floor"
    measure "$bin/linefill" /dev/null "$work/$picture.explained" \
      --explain "$work/$picture.png" --regions "$work/$picture.csv" "$input" "$work/$picture.explained.bmp"
  done
  if ! cmp -s "$work/$picture.explained.bmp" "$work/$picture.out.bmp"; then
    echo "bench: linefill wrote a different picture with --explain for $picture" >&2
    exit 1
  fi
  rm -f "$work/$picture.png" "$work/$picture.csv" "$work/$picture.explained.bmp"
  # The timed stages must be the program's own: both runs write the same picture.
  if ! cmp -s "$work/$picture.stages.bmp" "$work/$picture.out.bmp"; then
    echo "bench: stage_times and linefill wrote different pictures for $picture" >&2
    exit 1
  fi
  rm -f "$work/$picture.stages.bmp" "$work/$picture.out.bmp" "$work/$picture.floor.bmp"

  opencv_seconds=nan
  [[ -n $python ]] && opencv_seconds=$("$python" bench/opencv_labelling.py "$input" 3)
  rm -f "$input"

  row="$picture ${width}x$height $(awk '$1 == "regions" { print $2; exit }' "$stage_file")"
  row+="$(stage_medians "$stage_file" "${stages[@]}")"
  row+="$(wall_and_peak "$work/$picture.linefill" "$work/$picture.floor")"
  row+=" $opencv_seconds $pixels"
  echo "$row" >>"$table"

  row="$picture ${width}x$height$(stage_medians "$stage_file" "${explain_parts[@]}")"
  row+="$(wall_and_peak "$work/$picture.linefill" "$work/$picture.explained") $pixels"
  echo "$row" >>"$explain_table"
done

echo "linefill $(git describe --always --dirty) on $(nproc) CPUs. Times in ns per pixel: stages the median of 5 runs" \
     "in process (1 at 100 MP), linefill (lf) and floor (fl) the median wall time of 5 runs (3 at 100 MP);" \
     "B: peak resident bytes per pixel; lf s: linefill seconds; label/cv: labelling over OpenCV."
awk '
  BEGIN {
    printf "%-9s %-11s %7s %6s %6s %6s %6s %6s %6s %6s %7s %8s %6s %8s %8s %7s %6s %6s %8s\n",
           "picture", "size", "regions", "read", "label", "trace", "select", "fill", "merge", "write",
           "stages", "linefill", "floor", "lf/floor", "st/floor", "lf s", "lf B", "fl B", "label/cv"
  }
  {
    pixels = $16
    stages = 0
    for (i = 4; i <= 10; ++i) stages += $i
    linefill = $11 / pixels
    floor_ns = $12 / pixels
    label_vs_opencv = ($15 == "nan") ? "-" : sprintf("%.2f", $5 / ($15 * 1e9 / pixels))
    printf "%-9s %-11s %7d %6.2f %6.2f %6.2f %6.2f %6.2f %6.2f %6.2f %7.2f %8.2f %6.2f %8.2f %8.2f %7.2f %6.2f %6.2f %8s\n",
           $1, $2, $3, $4, $5, $6, $7, $8, $9, $10, stages, linefill, floor_ns, linefill / floor_ns,
           stages / floor_ns, $11 / 1e9, $13 / pixels, $14 / pixels, label_vs_opencv
    wall[$1] = $11
    size[$1] = pixels
  }
  END {
    if (("page-16" in wall) && ("page-100" in wall))
      printf "page-100 took %.2f x the time of page-16 for %.2f x the pixels\n", wall["page-100"] / wall["page-16"],
             size["page-100"] / size["page-16"]
  }' "$table"
echo
echo "--explain and --regions, ns per pixel: the parts in process (tally: the second contour walks; scan: extents" \
     "and pixels left 0; png, csv: colouring and writing), linefill without (lf) and with both options (lf+ex)," \
     "the median of the same runs, ex = lf+ex - lf; B: peak resident bytes per pixel."
awk '
  BEGIN {
    printf "%-9s %-11s %6s %6s %6s %6s %8s %8s %6s %6s %7s\n",
           "picture", "size", "tally", "scan", "png", "csv", "lf", "lf+ex", "ex", "lf B", "lf+ex B"
  }
  {
    pixels = $11
    printf "%-9s %-11s %6.2f %6.2f %6.2f %6.2f %8.2f %8.2f %6.2f %6.2f %7.2f\n",
           $1, $2, $3, $4, $5, $6, $7 / pixels, $8 / pixels, ($8 - $7) / pixels, $9 / pixels, $10 / pixels
  }' "$explain_table"
[[ -n $python ]] || echo "label/cv: no python3 with cv2 (Debian python3-opencv) found, so no comparison"

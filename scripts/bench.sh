#!/usr/bin/env bash
# Benchmarks linefill on generated line drawings and worst cases and prints one table: each
# stage's nanoseconds a pixel from the real stages in process on all threads, labelling on one
# thread, the program's wall time on 1, 4 and all CPUs (taskset) against the single-threaded
# floor program with planes carved from huge-page blocks and with a block per row, run
# alongside, peak memory, and labelling against OpenCV on 1 and all threads where python3 has cv2.
# A second table gives what --explain and --regions cost: each part in process, and the program
# on all CPUs with both options beside the same runs without them. A third gives the picture
# formats on the 16- and 100-megapixel pages: PNG -> PNG and JPEG -> PNG on all CPUs beside
# BMP -> BMP, and beside OpenCV's imread + imwrite of the same files where python3 has cv2. After the
# first table, each speed target with its figure, held or missed.
# Usage: scripts/bench.sh [quick|formats]   quick leaves out the 100-megapixel picture; formats
#                                           gives the third table alone
set -euo pipefail
cd "$(dirname "$0")/.."

mode=${1:-full}
if [[ $mode != full && $mode != quick && $mode != formats ]]; then
  echo "usage: scripts/bench.sh [quick|formats]" >&2
  exit 2
fi

cmake --preset bench >/dev/null
cmake --build --preset bench -j "$(nproc)" >/dev/null
bin=build/bench
work=$bin/pictures
rm -rf "$work"
mkdir -p "$work"
trap 'rm -rf "$work"' EXIT

all=$(nproc)
four_cpus="0-$((all < 4 ? all - 1 : 3))"
pictures=(page-1 page-16)
[[ $mode == full ]] && pictures+=(page-100)
pictures+=(spiral grid runs)
format_pictures=(page-16)
[[ $mode != quick ]] && format_pictures+=(page-100)
[[ $mode == formats ]] && pictures=()
stages=(read_pixel_rows label_zero_regions trace_contours select_region_values fill_regions
        merge_and_fill_gaps write_bitmap_bytes)
explain_parts=(explain_tally explain_scan explain_png explain_csv)
runs=5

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

# Runs one program once on the picture's answers, on the CPUs given (taskset list, or "all"),
# and appends a line "wall_ns peak_bytes" to the results.
measure() {
  local cpus=$1 answers=$2 results=$3
  shift 3
  local wall peak status
  local pin=()
  [[ $cpus != all ]] && pin=(taskset -c "$cpus")
  # The runs' own warnings (the spiral's one gray and step limit) are kept out of the tables, and
  # shown only when a run fails.
  read -r wall peak status < <("${pin[@]}" "$bin/bench/measure_run" "$answers" "$@" 2>"$work/run.stderr")
  if [[ $status != 0 ]]; then
    cat "$work/run.stderr" >&2
    echo "bench: $* ended with status $status on $(head -1 "$answers")" >&2
    exit 1
  fi
  echo "$wall $peak" >>"$results"
}

wall_median() { awk '{ print $1 }' "$1" | median; }
peak_max() { awk '{ print $2 }' "$1" | sort -g | tail -1; }
stage_median() { awk -v stage="$2" '$1 == stage { print $2 }' "$1" | median; }

table=$work/table.txt
explain_table=$work/explain_table.txt
formats_table=$work/formats_table.txt
: >"$table"
: >"$explain_table"
: >"$formats_table"
for picture in "${pictures[@]}"; do
  input=$work/$picture.bmp
  read -r height width < <("$bin/bench/make_drawing" "$picture" "$input")
  pixels=$((height * width))

  for threads in 1 "$all"; do
    for ((run = 0; run < runs; ++run)); do
      "$bin/bench/stage_times" "$input" "$work/$picture.stages.bmp" "$threads" >>"$work/$picture.stages.$threads"
    done
  done

  # The program on 1, 4 and all CPUs and both floors take turns, so that all see the same state
  # of the machine.
  printf '%s\n%s\n' "$input" "$work/$picture.out.bmp" >"$work/$picture.answers"
  printf '%s\n%s\n' "$input" "$work/$picture.floor.bmp" >"$work/$picture.floor.answers"
  for ((run = 0; run < runs; ++run)); do
    measure 0 "$work/$picture.answers" "$work/$picture.lf.1" "$bin/linefill"
    measure "$four_cpus" "$work/$picture.answers" "$work/$picture.lf.4" "$bin/linefill"
    measure all "$work/$picture.answers" "$work/$picture.lf.all" "$bin/linefill"
    measure all "$work/$picture.floor.answers" "$work/$picture.floor" "$bin/bench/linefill_floor"
    measure all "$work/$picture.floor.answers" "$work/$picture.rowfloor" "$bin/bench/linefill_floor" rows
    measure all /dev/null "$work/$picture.explained" "$bin/linefill" --explain "$work/$picture.png" \
      --regions "$work/$picture.csv" "$input" "$work/$picture.explained.bmp"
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

  opencv_one=nan
  opencv_all=nan
  opencv_run=nan
  if [[ -n $python ]]; then
    opencv_one=$("$python" bench/opencv_labelling.py "$input" "$runs" 1)
    opencv_all=$("$python" bench/opencv_labelling.py "$input" "$runs" "$all")
    # The whole run's yardstick: OpenCV reads the BMP, labels its black pixels and writes it.
    if [[ $picture == page-16 || $picture == page-100 ]]; then
      opencv_run=$("$python" bench/opencv_io.py "$input" "$work/$picture.cv.bmp" "$runs" label)
      rm -f "$work/$picture.cv.bmp"
    fi
  fi
  rm -f "$input"

  row="$picture ${width}x$height $(awk '$1 == "regions" { print $2; exit }' "$work/$picture.stages.$all") $pixels"
  for stage in "${stages[@]}"; do row+=" $(stage_median "$work/$picture.stages.$all" "$stage")"; done
  row+=" $(stage_median "$work/$picture.stages.1" label_zero_regions)"
  for results in lf.1 lf.4 lf.all floor rowfloor; do row+=" $(wall_median "$work/$picture.$results")"; done
  row+=" $(peak_max "$work/$picture.lf.all") $(peak_max "$work/$picture.floor") $opencv_one $opencv_all $opencv_run"
  echo "$row" >>"$table"

  row="$picture ${width}x$height $pixels"
  for part in "${explain_parts[@]}"; do row+=" $(stage_median "$work/$picture.stages.$all" "$part")"; done
  row+=" $(wall_median "$work/$picture.lf.all") $(wall_median "$work/$picture.explained")"
  row+=" $(peak_max "$work/$picture.lf.all") $(peak_max "$work/$picture.explained")"
  echo "$row" >>"$explain_table"
done

if [[ -n $python ]]; then
  for picture in "${format_pictures[@]}"; do
    input=$work/$picture.bmp
    read -r height width < <("$bin/bench/make_drawing" "$picture" "$input")
    # The same drawing as a PNG and as a JPEG, the files a user brings.
    "$python" -c 'import sys, cv2; p = cv2.imread(sys.argv[1], cv2.IMREAD_GRAYSCALE)
cv2.imwrite(sys.argv[2], p); cv2.imwrite(sys.argv[3], p, [cv2.IMWRITE_JPEG_QUALITY, 95])' \
      "$input" "$work/$picture.png" "$work/$picture.jpg"
    printf '%s\n%s\n' "$input" "$work/$picture.out.bmp" >"$work/$picture.answers"
    printf '%s\n%s\n' "$work/$picture.png" "$work/$picture.out.png" >"$work/$picture.png.answers"
    printf '%s\n%s\n' "$work/$picture.jpg" "$work/$picture.jpg.png" >"$work/$picture.jpg.answers"
    for ((run = 0; run < runs; ++run)); do
      measure all "$work/$picture.answers" "$work/$picture.fmt.bmp" "$bin/linefill"
      measure all "$work/$picture.png.answers" "$work/$picture.fmt.png" "$bin/linefill"
      measure all "$work/$picture.jpg.answers" "$work/$picture.fmt.jpg" "$bin/linefill"
      "$python" bench/opencv_io.py "$work/$picture.png" "$work/$picture.cv.png" >>"$work/$picture.cv.png.s"
      "$python" bench/opencv_io.py "$work/$picture.jpg" "$work/$picture.cv.jpg.png" >>"$work/$picture.cv.jpg.s"
    done
    # The PNG in and out must hold the very grays of the BMP run.
    if ! "$python" -c 'import sys, cv2; sys.exit(not (cv2.imread(sys.argv[1], 0) == cv2.imread(sys.argv[2], 0)).all())' \
         "$work/$picture.out.bmp" "$work/$picture.out.png"; then
      echo "bench: linefill wrote different grays from the PNG and from the BMP of $picture" >&2
      exit 1
    fi
    row="$picture ${width}x$height $((height * width))"
    for results in fmt.bmp fmt.png fmt.jpg; do row+=" $(wall_median "$work/$picture.$results")"; done
    row+=" $(median <"$work/$picture.cv.png.s") $(median <"$work/$picture.cv.jpg.s")"
    row+=" $(peak_max "$work/$picture.fmt.png") $(stat -c %s "$work/$picture.out.png") $(stat -c %s "$work/$picture.cv.png")"
    echo "$row" >>"$formats_table"
    rm -f "$work/$picture".*
  done
fi

if [[ $mode == formats ]]; then
  echo "linefill $(git describe --always --dirty) on $all CPUs; medians of $runs runs."
else
echo "linefill $(git describe --always --dirty) on $all CPUs; medians of $runs runs. ns per pixel: the stages in process" \
     "on all threads (label1: labelling on 1 thread); lf1, lf4, lfN: linefill's wall time on 1, 4 and all CPUs;" \
     "floor: the single-threaded floor, planes from huge-page blocks; rows: the same with a block per row;" \
     "/fl: over the floor; B: peak resident bytes per pixel; cv1, cvN: OpenCV labelling on 1 and all threads;" \
     "cv run: OpenCV's read + connectedComponents + write of the same BMP in one process, seconds; N/cv: lfN s over it."
awk -v all="$all" '
  BEGIN {
    printf "%-9s %-11s %7s %5s %5s %5s %5s %5s %5s %5s %6s %6s %6s %6s %6s %6s %5s %5s %5s %7s %5s %5s %5s %5s %6s %6s %6s %5s\n",
           "picture", "size", "regions", "read", "label", "trace", "select", "fill", "merge", "write", "label1",
           "lf1", "lf4", "lfN", "floor", "rows", "1/fl", "4/fl", "N/fl", "lfN s", "lf B", "fl B", "cv1", "cvN",
           "l1/cv1", "lN/cvN", "cv run", "N/cv"
  }
  {
    pixels = $4
    lf1 = $13 / pixels; lf4 = $14 / pixels; lfn = $15 / pixels; floor_ns = $16 / pixels; rows_ns = $17 / pixels
    cv1 = ($20 == "nan") ? "-" : sprintf("%.2f", $20 * 1e9 / pixels)
    cvn = ($21 == "nan") ? "-" : sprintf("%.2f", $21 * 1e9 / pixels)
    l1cv = ($20 == "nan") ? "-" : sprintf("%.2f", $12 / ($20 * 1e9 / pixels))
    lncv = ($21 == "nan") ? "-" : sprintf("%.2f", $6 / ($21 * 1e9 / pixels))
    cvrun = ($22 == "nan") ? "-" : sprintf("%.2f", $22)
    ncv = ($22 == "nan") ? "-" : sprintf("%.2f", $15 / 1e9 / $22)
    printf "%-9s %-11s %7d %5.2f %5.2f %5.2f %5.2f %5.2f %5.2f %5.2f %6.2f %6.2f %6.2f %6.2f %6.2f %6.2f %5.2f %5.2f %5.2f %7.2f %5.2f %5.2f %5s %5s %6s %6s %6s %5s\n",
           $1, $2, $3, $5, $6, $7, $8, $9, $10, $11, $12, lf1, lf4, lfn, floor_ns, rows_ns,
           lf1 / floor_ns, lf4 / floor_ns, lfn / floor_ns, $15 / 1e9, $18 / pixels, $19 / pixels, cv1, cvn, l1cv, lncv,
           cvrun, ncv
  }' "$table"
echo
echo "Speed targets, each held or missed on this run:"
awk '
  function mark(value, limit) { return value <= limit ? "held" : "missed" }
  {
    pixels = $4
    if ($20 != "nan") {
      ratio = $12 / ($20 * 1e9 / pixels)
      printf "  labelling on 1 thread within 1.0x OpenCV on %s: %.2f, %s\n", $1, ratio, mark(ratio, 1.0)
      ratio = $6 / ($21 * 1e9 / pixels)
      printf "  labelling on all threads within 1.0x OpenCV on %s: %.2f, %s\n", $1, ratio, mark(ratio, 1.0)
    }
    if ($22 != "nan") {
      ratio = $15 / 1e9 / $22
      printf "  whole run on all CPUs within 1.0x OpenCV read + label + write on %s: %.2f, %s\n", $1, ratio, mark(ratio, 1.0)
    }
    if ($1 == "page-100") {
      ratio = $13 / $16
      printf "  one CPU within 2.5x the floor on page-100: %.2f, %s\n", ratio, mark(ratio, 2.5)
      large = $15
    }
    if ($1 == "page-16") medium = $15
  }
  END {
    if (large != "" && medium != "")
      printf "  100 Mpx within 6.5x the time of 16 Mpx (all CPUs): %.2f, %s\n", large / medium, mark(large / medium, 6.5)
  }' "$table"
echo
echo "--explain and --regions, ns per pixel: the parts in process on all threads (tally: the second contour walks;" \
     "scan: extents and pixels left 0; png, csv: colouring and writing), linefill on all CPUs without (lfN) and" \
     "with both options (lfN+ex), from the same turns; ex = lfN+ex - lfN; B: peak resident bytes per pixel."
awk '
  BEGIN {
    printf "%-9s %-11s %6s %6s %6s %6s %7s %7s %6s %6s %8s\n",
           "picture", "size", "tally", "scan", "png", "csv", "lfN", "lfN+ex", "ex", "lf B", "lf+ex B"
  }
  {
    pixels = $3
    printf "%-9s %-11s %6.2f %6.2f %6.2f %6.2f %7.2f %7.2f %6.2f %6.2f %8.2f\n",
           $1, $2, $4, $5, $6, $7, $8 / pixels, $9 / pixels, ($9 - $8) / pixels, $10 / pixels, $11 / pixels
  }' "$explain_table"
fi
if [[ -s $formats_table ]]; then
  echo
  echo "Picture formats, seconds on all CPUs: linefill BMP -> BMP (bmp), PNG -> PNG (png), JPEG -> PNG (jpg);" \
       "OpenCV's cv2.imread + cv2.imwrite of the same files in one process (cv png, cv jpg); png/bmp," \
       "png/cv, jpg/cv the ratios; +png = png - bmp, what reading and writing PNG adds to the run, and" \
       "+png/cv it over cv png; B: peak resident bytes per pixel of PNG -> PNG; MB: the written PNGs."
  awk '
    BEGIN {
      printf "%-9s %-11s %6s %6s %6s %6s %6s %7s %6s %6s %6s %7s %5s %6s %6s\n", "picture", "size", "bmp", "png",
             "jpg", "cv png", "cv jpg", "png/bmp", "png/cv", "jpg/cv", "+png", "+png/cv", "B", "lf MB", "cv MB"
    }
    {
      printf "%-9s %-11s %6.2f %6.2f %6.2f %6.2f %6.2f %7.2f %6.2f %6.2f %6.2f %7.2f %5.2f %6.1f %6.1f\n", $1, $2,
             $4 / 1e9, $5 / 1e9, $6 / 1e9, $7, $8, $5 / $4, $5 / 1e9 / $7, $6 / 1e9 / $8, ($5 - $4) / 1e9,
             ($5 - $4) / 1e9 / $7, $9 / $3, $10 / 1e6, $11 / 1e6
    }' "$formats_table"
fi
[[ -n $python ]] || echo "no python3 with cv2 (Debian python3-opencv) found: no OpenCV comparison, no formats table"

#!/usr/bin/env bash
# Checks the recipes of README.md, each taken from the README as written:
# - the first screen's commands: a PNG drawing gives the result and transcript of the BMP of its
#   grays, an ink scan (JPEG) with --ink the inverse of its inversion's result, and an icon drawn
#   in its alpha channel over white comes out painted;
# - the conversions of "Bring your own picture" turn a WebP and a GIF into a PNG that linefill
#   fills as the BMP of the same grays, without a warning;
# - the thickening recipes dilate a picture once (each pixel the lightest of its 3 x 3
#   neighbourhood), and so keep apart the areas that a 1-pixel diagonal line lets run together;
# - the gap closing of the sample cut with three gaps gives the whole sample's result;
# - the scripting recipes convert a folder of pictures whose names hold blanks, quotes, a newline
#   and a leading '-' exactly as single runs do, and report a file that fails as the README says.
# Exits non-zero when any check fails.
#
#   scripts/check-recipes.sh
#
# Needs Debian's python3-pil, python3-opencv, imagemagick and parallel. The recipes run with
# /usr/bin first on the PATH, so that python3 is the one that sees those packages and convert is
# ImageMagick's; linefill comes from LINEFILL_BINARY (default: build/release/linefill, built when
# missing).
set -euo pipefail
cd "$(dirname "$0")/.."
export PATH=/usr/bin:/bin:$PATH

if ! python3 -c 'import PIL, cv2' 2>/dev/null || ! convert -version 2>/dev/null | grep -q ImageMagick \
   || ! parallel --version 2>/dev/null | grep -q 'GNU parallel'; then
  echo "check-recipes: needs Debian's python3-pil, python3-opencv, imagemagick and parallel" >&2
  exit 1
fi

source scripts/linefill-binary.sh

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The recipes call linefill by name: a folder holding only it goes first on the PATH.
mkdir "$work/bin"
ln -s "$(realpath "$binary")" "$work/bin/linefill"
export PATH=$work/bin:$PATH

# The sources, each with the gray values it holds (one byte a pixel, top row first) beside it in
# NAME.gray. The width of 61 makes every BMP row carry 3 pad bytes.
python3 - "$work" <<'PY'
import struct, sys, zlib
from PIL import Image

work = sys.argv[1]
WIDTH, HEIGHT = 61, 37

def lines_picture(gray_a, gray_b, gray_c):
    # A black ground crossed by a frame, a row, a column and a 1-pixel diagonal: few gray values.
    rows = []
    for y in range(HEIGHT):
        row = []
        for x in range(WIDTH):
            if y in (2, HEIGHT - 3) or x in (2, WIDTH - 3):
                row.append(gray_c)
            elif y == 15:
                row.append(gray_a)
            elif x == 30:
                row.append(gray_b)
            elif x == y + 10:
                row.append(gray_c)
            else:
                row.append(0)
        rows.append(row)
    return rows

def ramp_picture():
    return [[(y * WIDTH + x) % 256 for x in range(WIDTH)] for y in range(HEIGHT)]

def write_bmp(name, rows):
    # linefill's own layout: 40-byte header, gray palette, bottom row first, rows padded to 4.
    row_bytes = (WIDTH + 3) // 4 * 4
    pixels = b''.join(bytes(row) + bytes(row_bytes - WIDTH) for row in reversed(rows))
    header = struct.pack('<2sIHHI', b'BM', 1078 + len(pixels), 0, 0, 1078)
    header += struct.pack('<IiiHHIIiiII', 40, WIDTH, HEIGHT, 1, 8, 0, 0, 0, 0, 0, 0)
    palette = b''.join(bytes((i, i, i, 0)) for i in range(256))
    with open(f'{work}/{name}', 'wb') as out:
        out.write(header + palette + pixels)

def write_expected(name, rows):
    with open(f'{work}/{name}.gray', 'wb') as out:
        out.write(b''.join(bytes(row) for row in rows))

lines = lines_picture(60, 120, 200)
ramp = ramp_picture()
flat_lines = b''.join(bytes(row) for row in lines)

# The first screen's pictures. drawing.png holds the grays of lines.bmp.
Image.frombytes('L', (WIDTH, HEIGHT), flat_lines).save(f'{work}/drawing.png')
# An ink scan of flat 8 x 8 blocks, which a JPEG keeps exactly: two dark boxes on white paper;
# scan-inverted.bmp holds the grays linefill works on.
BLOCKS_WIDTH, BLOCKS_HEIGHT = 64, 48
def scan_at(x, y):
    column, row = x // 8, y // 8
    if column in (1, 3, 6) and 1 <= row <= 4 or row in (1, 4) and 1 <= column <= 6:
        return 40
    return 255
scan = [[scan_at(x, y) for x in range(BLOCKS_WIDTH)] for y in range(BLOCKS_HEIGHT)]
Image.frombytes('L', (BLOCKS_WIDTH, BLOCKS_HEIGHT), b''.join(bytes(row) for row in scan)).save(
    f'{work}/scan.jpg', quality=100)
# An icon drawn in its alpha channel only: white everywhere, opaque along a frame; without its
# transparency it is all white and has no region at all.
icon = Image.new('RGBA', (WIDTH, HEIGHT), (255, 255, 255, 0))
for y in range(HEIGHT):
    for x in range(WIDTH):
        if x in (10, 11, 50, 51) and 5 <= y <= 31 or y in (5, 6, 30, 31) and 10 <= x <= 51:
            icon.putpixel((x, y), (255, 255, 255, 255))
icon.save(f'{work}/icon.png')

# Files linefill does not read, for the conversions: a lossless WebP and a GIF of the same grays.
Image.frombytes('L', (WIDTH, HEIGHT), flat_lines).save(f'{work}/lines.webp', lossless=True)
Image.frombytes('L', (WIDTH, HEIGHT), flat_lines).save(f'{work}/lines.gif')

# The pictures for the thickening recipes are already in linefill's layout. The diamond is a
# closed 1-pixel line of diagonal steps only, through which its inside runs into the ground.
write_bmp('lines.bmp', lines)
write_expected('lines.bmp', lines)
WIDTH, HEIGHT = BLOCKS_WIDTH, BLOCKS_HEIGHT
write_bmp('scan-inverted.bmp', [[255 - v for v in row] for row in scan])
WIDTH, HEIGHT = 61, 37
write_bmp('ramp.bmp', ramp)
write_expected('ramp.bmp', ramp)
diamond = [[150 if abs(x - 30) + abs(y - 18) == 14 else 0 for x in range(WIDTH)] for y in range(HEIGHT)]
write_bmp('diamond.bmp', diamond)
write_expected('diamond.bmp', diamond)

# Pictures of one folder for the scripting recipes, each with other grays so that a result
# cannot pass for another's; broken.bmp is no bitmap at all.
import os
os.mkdir(f'{work}/scans')
names = ['plain.bmp', 'two words.bmp', '-starts with a dash.bmp', 'it\'s "quoted" $HOME `x`.bmp',
         'a new\nline.bmp']
for number, name in enumerate(names):
    write_bmp(f'scans/{name}', lines_picture(10 + number, 100 + number, 200 + number))
with open(f'{work}/scans/broken.bmp', 'w') as out:
    out.write('not a picture\n')
PY

# The code block that follows "<!-- recipe: NAME -->" in README.md, without its fences.
readme_recipe() {
  awk -v marker="<!-- recipe: $1 -->" '
    $0 == marker { found = 1; next }
    found && /^```/ { if (in_block) exit; in_block = 1; next }
    found && in_block { print }' README.md
}

# Empty when the BMP has the layout and the expected gray values, else what is wrong with it. The
# expected values are those of the .gray file (same) or the lightest of each pixel's 3 x 3
# neighbourhood in it (dilated).
bmp_problems() {
  python3 - "$1" "$2" "$3" <<'PY'
import struct, sys
WIDTH, HEIGHT = 61, 37
data = open(sys.argv[1], 'rb').read()
source = open(sys.argv[2], 'rb').read()
mode = sys.argv[3]
def source_at(x, y):
    return source[y * WIDTH + x]
def expected_at(x, y):
    if mode == 'dilated':
        return max(source_at(i, j) for j in range(max(y - 1, 0), min(y + 2, HEIGHT))
                   for i in range(max(x - 1, 0), min(x + 2, WIDTH)))
    return source_at(x, y)
problems = []
if len(data) < 1078 or data[:2] != b'BM':
    problems.append('not a BMP of at least 1078 bytes')
else:
    offset, header_size = struct.unpack_from('<II', data, 10)
    width, height, _, bits, compression = struct.unpack_from('<iiHHI', data, 18)
    for field, value, wanted in (('pixel offset', offset, 1078), ('header size', header_size, 40),
                                 ('bits per pixel', bits, 8), ('compression', compression, 0),
                                 ('width', width, WIDTH), ('height', height, HEIGHT)):
        if value != wanted:
            problems.append(f'{field} {value}, not {wanted}')
    wrong_entries = [i for i in range(256) if data[54 + 4 * i:57 + 4 * i] != bytes((i, i, i))]
    if wrong_entries:
        problems.append(f'palette is not the gray ramp (entry {wrong_entries[0]} first)')
    row_bytes = (WIDTH + 3) // 4 * 4
    if not problems and len(data) < 1078 + row_bytes * HEIGHT:
        problems.append('pixel rows cut short')
    if not problems:
        for y in range(HEIGHT):
            start = 1078 + (HEIGHT - 1 - y) * row_bytes
            stored = data[start:start + WIDTH]
            wrong = [x for x in range(WIDTH) if stored[x] != expected_at(x, y)]
            if wrong:
                x = wrong[0]
                problems.append(f'pixel ({x}, {y}) is {stored[x]}, not {expected_at(x, y)}')
                break
print('; '.join(problems))
PY
}

failures=0
passed=0
pass() {
  echo "ok   $1"
  passed=$((passed + 1))
}
fail() {
  echo "FAIL $1"
  failures=$((failures + 1))
}

# Puts the recipe's block into $command; a failure when the README has none under its marker.
load_recipe() {
  command=$(readme_recipe "$1")
  [ -n "$command" ] && return 0
  fail "$1: README.md has no recipe marked <!-- recipe: $1 -->"
  return 1
}

# Runs a picture recipe with its placeholder names replaced and checks the result; the result
# draws no warning but the one about its content given, if any.
check_picture_recipe() {
  local recipe=$1 command=$2 input_placeholder=$3 output_placeholder=$4 source=$5 mode=$6 expected=${7:-}
  local output converted problems warnings
  output="$recipe-${source/./-}.bmp"
  converted=${command//$output_placeholder/$output}
  converted=${converted//$input_placeholder/$source}
  if ! (cd "$work" && bash -c "$converted") >"$work/log" 2>&1; then
    fail "$recipe $source: the recipe failed: $(tr '\n' ' ' <"$work/log")"
    return
  fi
  problems=$(bmp_problems "$work/$output" "$work/$source.gray" "$mode")
  # A file in linefill's own layout draws no warning about its layout.
  warnings=$("$binary" "$work/$output" "$work/filled-by-check.bmp" 2>&1 >/dev/null) || problems+=" linefill failed"
  [ "$(sed 's/^linefill: [^:]*: //; s/ (see "Bring your own picture".*$//' <<<"$warnings")" = "$expected" ] \
    || problems+=" linefill warns: $warnings"
  if [ -n "$problems" ]; then fail "$recipe $source: $problems"; else pass "$recipe $source"; fi
}

# Runs the README's block in a folder of the work folder with the picture names it uses, and
# puts the transcript into $work/NAME.out and standard error into $work/NAME.err.
run_in_work() {
  local recipe=$1 command=$2
  (cd "$work" && bash -c "$command") >"$work/$recipe.out" 2>"$work/$recipe.err"
}

# The grays of a picture as Pillow reads them, one byte a pixel, for comparing results of
# different formats.
grays() {
  python3 -c "import sys; from PIL import Image; sys.stdout.buffer.write(Image.open(sys.argv[1]).convert('L').tobytes())" "$1"
}

# The reference runs: the BMPs of the grays the first screen's pictures hold.
linefill "$work/lines.bmp" "$work/lines-filled.bmp" >"$work/lines-filled.out"
# The scan's boxes are of one gray, which the run tells.
linefill "$work/scan-inverted.bmp" "$work/scan-inverted-filled.bmp" >"$work/scan-inverted-filled.out" 2>/dev/null
# The transcripts differ only in the names they echo.
same_transcript() {
  cmp -s <(tail -n +2 "$1" | head -n -1) <(tail -n +2 "$2" | head -n -1)
}

if load_recipe drawing; then
  problems=""
  run_in_work drawing "$command" || problems+="status $?; "
  [ -s "$work/drawing.err" ] && problems+="warns: $(tr '\n' ' ' <"$work/drawing.err"); "
  cmp -s <(grays "$work/filled.png") <(grays "$work/lines-filled.bmp") || problems+="filled.png differs from the BMP's result; "
  same_transcript "$work/drawing.out" "$work/lines-filled.out" || problems+="the transcript differs from the BMP's; "
  if [ -n "$problems" ]; then fail "drawing: ${problems%; }"; else pass "drawing: the PNG fills as the BMP of its grays"; fi
fi

if load_recipe ink; then
  problems=""
  run_in_work ink "$command" || problems+="status $?; "
  inverted=$(python3 -c "import sys; from PIL import Image, ImageOps; sys.stdout.buffer.write(ImageOps.invert(Image.open(sys.argv[1]).convert('L')).tobytes())" "$work/scan-inverted-filled.bmp" | od -An -tu1 | tr -s ' \n' ' ')
  [ "$inverted" = "$(grays "$work/filled.png" | od -An -tu1 | tr -s ' \n' ' ')" ] || problems+="filled.png is not the inverse of the inverted scan's result; "
  same_transcript "$work/ink.out" "$work/scan-inverted-filled.out" || problems+="the transcript differs from the inverted scan's; "
  grep -qx 'mf_region\[[0-9]*\]=215' "$work/ink.out" || problems+="no region painted with the inverted ink 40; "
  if [ -n "$problems" ]; then fail "ink: ${problems%; }"; else pass "ink: the scan fills as its inversion, inverted back"; fi
fi

if load_recipe icon; then
  problems=""
  run_in_work icon "$command" || problems+="status $?; "
  grep -qx 'mf_region\[[0-9]*\]=255' "$work/icon.out" || problems+="no region painted from the alpha channel's frame; "
  centre=$(python3 -c "import sys; from PIL import Image; print(Image.open(sys.argv[1]).getpixel((30, 18)))" "$work/out.tif")
  [ "$centre" = 255 ] || problems+="the frame's inside is $centre in out.tif, not 255; "
  if [ -n "$problems" ]; then fail "icon: ${problems%; }"; else pass "icon: the frame drawn in the alpha channel is painted"; fi
fi

# The conversions of files linefill does not read, into a PNG it fills as the BMP of its grays.
for tool in pillow imagemagick; do
  load_recipe "$tool" || continue
  for source in lines.webp lines.gif; do
    output="$tool-${source/./-}.png"
    converted=${command//drawing.png/$output}
    converted=${converted//drawing.webp/$source}
    problems=""
    run_in_work "$tool" "$converted" || problems+="the recipe failed: $(tr '\n' ' ' <"$work/$tool.err"); "
    if [ -z "$problems" ]; then
      warnings=$(linefill "$work/$output" "$work/$output.bmp" 2>&1 >"$work/$output.out") || problems+="linefill failed; "
      [ -z "$warnings" ] || problems+="linefill warns: $warnings; "
      cmp -s "$work/$output.bmp" "$work/lines-filled.bmp" || problems+="the result differs from the BMP's; "
    fi
    if [ -n "$problems" ]; then fail "$tool $source: ${problems%; }"; else pass "$tool $source"; fi
  done
done

for tool in pillow opencv imagemagick; do
  recipe=$tool-thicken
  load_recipe "$recipe" || continue
  check_picture_recipe "$recipe" "$command" drawing.bmp thick.bmp lines.bmp dilated
  # The ramp of every value is no drawing, and the diamond is of one gray: they say so.
  check_picture_recipe "$recipe" "$command" drawing.bmp thick.bmp ramp.bmp dilated \
    "the picture is mostly light with little exact black: if it is dark lines on light paper, try --ink"
  check_picture_recipe "$recipe" "$command" drawing.bmp thick.bmp diamond.bmp dilated \
    "every line is gray 150, so every area takes 150"
done

# The README's reason to thicken: the diamond's inside leaks through its 1-pixel diagonal line
# into the ground around it, and after one dilation the two are areas of their own.
region_count() {
  linefill "$1" "$work/unused.bmp" 2>/dev/null | sed -n 's/^Region No\.=//p'
}
thin_regions=$(region_count "$work/diamond.bmp")
thick_regions=$(region_count "$work/pillow-thicken-diamond-bmp.bmp")
if [ "$thin_regions" = 1 ] && [ "$thick_regions" = 2 ]; then
  pass "thickening closes a 1-pixel diagonal line (1 area before, 2 after)"
else
  fail "thickening: ${thin_regions:-no} areas before, ${thick_regions:-no} after, not 1 and 2"
fi

# The scripting recipes, each in a folder of its own holding scans/ and nothing else. Every
# picture must come out as a single run makes it, with its transcript beside it; broken.bmp must
# be reported the way the README says.
mkdir "$work/single"
for picture in "$work"/scans/*.bmp; do
  name=$(basename "$picture")
  [ "$name" = broken.bmp ] && continue
  linefill -- "$picture" "$work/single/$name" >"$work/single/$name.log"
done

check_scripting_recipe() {
  local recipe=$1 wanted_status=$2 wanted_error=$3 folder status problems=""
  load_recipe "$recipe" || return 0
  folder="$work/run-$recipe"
  mkdir "$folder"
  cp -R "$work/scans" "$folder/"
  status=0
  (cd "$folder" && bash -c "$command") >"$folder.out" 2>"$folder.err" || status=$?
  [ "$status" = "$wanted_status" ] || problems+="status $status, not $wanted_status; "
  if [ -n "$wanted_error" ] && ! grep -qF "$wanted_error" "$folder.err"; then
    problems+="no '$wanted_error' on standard error; "
  fi
  for single in "$work"/single/*; do
    name=$(basename "$single")
    cmp -s "$single" "$folder/filled/$name" || problems+="filled/$name differs from a single run; "
  done
  local made expected
  made=$(find "$folder/filled" -type f | wc -l)
  expected=$(( $(find "$work/single" -type f | wc -l) + 1 ))
  # broken.bmp leaves its transcript and nothing else.
  [ "$made" = "$expected" ] || problems+="$made files in filled/, not $expected; "
  grep -qF 'broken.bmp is not a bitmap file.' "$folder/filled/broken.bmp.log" 2>/dev/null \
    || problems+="filled/broken.bmp.log does not give the failure; "
  if [ -n "$problems" ]; then fail "$recipe: ${problems%; }"; else pass "$recipe"; fi
}
# The gap closing on the sample cut with three gaps gives the whole sample's result.
if load_recipe close-gaps; then
  problems=""
  mkdir -p "$work/examples"
  cp examples/drawing-gaps.bmp examples/drawing.bmp "$work/examples/"
  run_in_work close-gaps "$command" || problems+="status $?; "
  linefill "$work/examples/drawing.bmp" "$work/whole-filled.bmp" >"$work/whole-filled.out"
  cmp -s "$work/filled.bmp" "$work/whole-filled.bmp" || problems+="filled.bmp differs from the whole sample's result; "
  if [ -n "$problems" ]; then fail "close-gaps: ${problems%; }"; else pass "close-gaps: the gapped sample closed fills as the whole one"; fi
fi

check_scripting_recipe loop 0 "failed: scans/broken.bmp"
check_scripting_recipe xargs 123 ""
check_scripting_recipe parallel 1 ""

echo "$passed passed, $failures failed"
[ "$failures" -eq 0 ]

#!/usr/bin/env bash
# Checks the "Bring your own picture" recipes of README.md: each recipe, taken from the README as
# written, converts PNG, PGM and JPEG pictures (gray, 1-bit, palette, RGB and 16-bit), and every
# result must have exactly the layout linefill reads (pixels at byte 1078, 40-byte header, 8 bits,
# no compression, identity gray palette) and the very gray values of its source. Exits non-zero
# when any conversion fails.
#
#   scripts/check-recipes.sh
#
# Needs Debian's python3-pil, python3-opencv and imagemagick. The recipes run with /usr/bin first
# on the PATH, so that python3 is the one that sees those packages and convert is ImageMagick's.
set -euo pipefail
cd "$(dirname "$0")/.."
export PATH=/usr/bin:/bin:$PATH

if ! python3 -c 'import PIL, cv2' 2>/dev/null || ! convert -version 2>/dev/null | grep -q ImageMagick; then
  echo "check-recipes: needs Debian's python3-pil, python3-opencv and imagemagick" >&2
  exit 1
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The sources, each with the gray values it holds (one byte a pixel, top row first) beside it in
# NAME.gray. The width of 61 makes every BMP row carry 3 pad bytes.
python3 - "$work" <<'PY'
import struct, sys, zlib
from PIL import Image

work = sys.argv[1]
WIDTH, HEIGHT = 61, 37

def lines_picture(gray_a, gray_b, gray_c):
    # A black ground crossed by a frame, a row, a column and a diagonal: few gray values.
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

def blocks_picture():
    # Flat 8 x 8 blocks: a JPEG of them decodes to exactly these values.
    return [[((y // 8) * 37 + (x // 8) * 101) % 256 for x in range(WIDTH)] for y in range(HEIGHT)]

def write_png(name, color_type, bit_depth, stored_rows, palette=None):
    def chunk(kind, data):
        return struct.pack('>I', len(data)) + kind + data + struct.pack('>I', zlib.crc32(kind + data))
    header = struct.pack('>IIBBBBB', WIDTH, HEIGHT, bit_depth, color_type, 0, 0, 0)
    body = chunk(b'IHDR', header)
    if palette is not None:
        body += chunk(b'PLTE', b''.join(bytes((g, g, g)) for g in palette))
    body += chunk(b'IDAT', zlib.compress(b''.join(b'\0' + row for row in stored_rows)))
    with open(f'{work}/{name}', 'wb') as out:
        out.write(b'\x89PNG\r\n\x1a\n' + body + chunk(b'IEND', b''))

def pack_bits(row):
    packed = bytearray((len(row) + 7) // 8)
    for x, value in enumerate(row):
        if value:
            packed[x // 8] |= 0x80 >> (x % 8)
    return bytes(packed)

def write_expected(name, rows):
    with open(f'{work}/{name}.gray', 'wb') as out:
        out.write(b''.join(bytes(row) for row in rows))

lines = lines_picture(60, 120, 200)
write_png('gray.png', 0, 8, [bytes(row) for row in lines])
write_expected('gray.png', lines)

two_grays = lines_picture(255, 255, 255)
write_png('one-bit.png', 0, 1, [pack_bits(row) for row in two_grays])
write_expected('one-bit.png', two_grays)

palette = [200, 0, 120, 60]
write_png('palette.png', 3, 8, [bytes(palette.index(v) for v in row) for row in lines], palette)
write_expected('palette.png', lines)

write_png('sixteen-bit.png', 0, 16, [b''.join(struct.pack('>H', v * 257) for v in row) for row in lines])
write_expected('sixteen-bit.png', lines)

ramp = ramp_picture()
write_png('rgb.png', 2, 8, [bytes(v for v in row for _ in range(3)) for row in ramp])
write_expected('rgb.png', ramp)

with open(f'{work}/ramp.pgm', 'wb') as out:
    out.write(f'P5\n{WIDTH} {HEIGHT}\n255\n'.encode() + b''.join(bytes(row) for row in ramp))
write_expected('ramp.pgm', ramp)

with open(f'{work}/sixteen-bit.pgm', 'wb') as out:
    out.write(f'P5\n{WIDTH} {HEIGHT}\n65535\n'.encode() + b''.join(struct.pack('>H', v * 257) for row in lines for v in row))
write_expected('sixteen-bit.pgm', lines)

blocks = blocks_picture()
Image.frombytes('L', (WIDTH, HEIGHT), b''.join(bytes(row) for row in blocks)).save(f'{work}/blocks.jpg', quality=100)
write_expected('blocks.jpg', blocks)
PY

# The first line of the code block that follows "<!-- recipe: NAME -->" in README.md.
readme_recipe() {
  awk -v marker="<!-- recipe: $1 -->" '
    $0 == marker { found = 1; next }
    found && /^```/ { in_block = 1; next }
    found && in_block { print; exit }' README.md
}

# Empty when the BMP has the layout and the gray values, else what is wrong with it.
bmp_problems() {
  python3 - "$1" "$2" <<'PY'
import struct, sys
WIDTH, HEIGHT = 61, 37
data = open(sys.argv[1], 'rb').read()
expected = open(sys.argv[2], 'rb').read()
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
            stored, wanted = data[start:start + WIDTH], expected[y * WIDTH:(y + 1) * WIDTH]
            if stored != wanted:
                x = next(i for i in range(WIDTH) if stored[i] != wanted[i])
                problems.append(f'pixel ({x}, {y}) is {stored[x]}, not {wanted[x]}')
                break
print('; '.join(problems))
PY
}

sources=(gray.png one-bit.png palette.png sixteen-bit.png rgb.png ramp.pgm sixteen-bit.pgm blocks.jpg)
failures=0
passed=0
for recipe in pillow opencv imagemagick; do
  command=$(readme_recipe "$recipe")
  if [ -z "$command" ]; then
    echo "FAIL $recipe: README.md has no recipe marked <!-- recipe: $recipe -->"
    failures=$((failures + 1))
    continue
  fi
  for source in "${sources[@]}"; do
    # The README sends 16-bit pictures to the other recipes: Pillow clips them to white.
    if [ "$recipe" = pillow ] && [ "${source%.*}" = sixteen-bit ]; then continue; fi
    output="$recipe-${source/./-}.bmp"
    converted=${command//drawing.bmp/$output}
    converted=${converted//drawing.png/$source}
    if ! (cd "$work" && bash -c "$converted") >"$work/log" 2>&1; then
      echo "FAIL $recipe $source: the recipe failed: $(tr '\n' ' ' <"$work/log")"
      failures=$((failures + 1))
      continue
    fi
    problems=$(bmp_problems "$work/$output" "$work/$source.gray")
    if [ -n "$problems" ]; then
      echo "FAIL $recipe $source: $problems"
      failures=$((failures + 1))
    else
      echo "ok   $recipe $source"
      passed=$((passed + 1))
    fi
  done
done
echo "$passed passed, $failures failed"
[ "$failures" -eq 0 ]

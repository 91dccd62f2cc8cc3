# The Python module against the console program: the same pictures filled in memory and by the
# built binary must give the same pixels, the same report lines byte for byte and the same
# files, messages and warnings. The console binary is LINEFILL_BINARY, by default the release build.
import ast
import doctest
import importlib.metadata
import os
import pydoc
import re
import resource
import struct
import subprocess
import sys
import textwrap
import typing
from concurrent.futures import ThreadPoolExecutor
from pathlib import Path

import numpy
import pytest
from PIL import Image, ImageDraw

import linefill

ROOT = Path(__file__).resolve().parents[2]
BINARY = Path(os.environ.get("LINEFILL_BINARY", ROOT / "build" / "release" / "linefill"))
SAMPLE = ROOT / "examples" / "drawing.bmp"
OPEN_PROMPT = b"PLEASE ENTER THE OPEN FILENAME::\n"
SAVE_PROMPT = b"PLEASE ENTER THE SAVE FILENAME::\n"
# The console ends each warning with this pointer for its user to the README where the build
# installs it; the module's warnings are the bare sentences.
WARNING_END = re.compile(rb' \(see "Bring your own picture" in /.*/README\.md or man linefill\)$')
PIXEL_OFFSET = 1078
BITS_PER_PIXEL_OFFSET = 28


# BMP files written and read here rather than by the module, so that a fault shared by its reader
# and writer (rows in the wrong order, say) cannot cancel out.
def encode_bmp(picture):
    height, width = picture.shape
    padded_width = (width + 3) // 4 * 4
    rows = numpy.zeros((height, padded_width), numpy.uint8)
    rows[:, :width] = picture[::-1]
    pixel_bytes = rows.tobytes()
    header = struct.pack("<2sIHHI", b"BM", PIXEL_OFFSET + len(pixel_bytes), 0, 0, PIXEL_OFFSET)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 8, 0, len(pixel_bytes), 2835, 2835, 256, 256)
    palette = b"".join(bytes((gray, gray, gray, 0)) for gray in range(256))
    return header + info + palette + pixel_bytes


def decode_bmp(data):
    width, height = struct.unpack_from("<ii", data, 18)
    padded_width = (width + 3) // 4 * 4
    assert len(data) == PIXEL_OFFSET + padded_width * height
    rows = numpy.frombuffer(data, numpy.uint8, count=padded_width * height, offset=PIXEL_OFFSET)
    return rows.reshape(height, padded_width)[::-1, :width]


class ConsoleRun:
    """A run of the console; options go before the two names. Its standard error holds warnings,
    each ending in the pointer to the README, and the lines it tells beside a failure."""

    def __init__(self, input_path, output_path, *options):
        assert BINARY.is_file(), f"no console program at {BINARY}; build it or set LINEFILL_BINARY"
        result = subprocess.run([str(BINARY), *map(str, options), input_path, output_path], capture_output=True,
                                check=False)
        self.status = result.returncode
        self.stdout = result.stdout
        self.warnings = []
        self.told = []
        start = b"linefill: " + os.fsencode(input_path) + b": "
        for line in result.stderr.splitlines():
            assert line.startswith(start), line
            end = WARNING_END.search(line)
            if end is None:
                self.told.append(os.fsdecode(line[len(start) :]))
            else:
                self.warnings.append(os.fsdecode(line[len(start) : end.start()]))

    def transcript(self):
        assert self.status == 0, self.stdout
        assert self.stdout.startswith(OPEN_PROMPT) and self.stdout.endswith(SAVE_PROMPT)
        return self.stdout[len(OPEN_PROMPT) : -len(SAVE_PROMPT)]

    def message(self):
        assert self.status == 1
        return os.fsdecode(self.stdout.splitlines()[-1])


def console_fill(picture, folder):
    """The console's transcript and output file for a picture."""
    input_path = folder / "input.bmp"
    output_path = folder / "output.bmp"
    input_path.write_bytes(encode_bmp(picture))
    return ConsoleRun(input_path, output_path).transcript(), output_path.read_bytes()


def regions_in(transcript):
    """Region tuples from the console's "L_NO=" and "mf_region[" lines."""
    lines = transcript.decode("big5").splitlines()
    walks = [line[len("L_NO=") :].split(" ") for line in lines if line.startswith("L_NO=")]
    values = [int(line.split("]=")[1]) for line in lines if line.startswith("mf_region[")]
    assert len(walks) == len(values)
    return [
        linefill.Region(int(label), int(count), contact == "1", value)
        for (label, count, contact), value in zip(walks, values)
    ]


def assert_same_as_console(picture, folder):
    transcript, output = console_fill(numpy.ascontiguousarray(picture), folder)
    filled, report = linefill.fill(picture)
    assert filled.dtype == numpy.uint8 and filled.shape == picture.shape
    assert filled.tobytes() == decode_bmp(output).tobytes()
    assert report.transcript == transcript
    assert report.regions == regions_in(transcript)
    assert f"\nRegion No.={report.region_count}\n" in report.transcript_text
    return report


def outline(picture, top, left, bottom, right, gray, thickness=2, bottom_right_gray=None):
    """A rectangle's outline; bottom_right_gray, when given, draws its bottom and right sides."""
    picture[top : bottom + 1, left : left + thickness] = gray
    picture[top : top + thickness, left : right + 1] = gray
    far_gray = gray if bottom_right_gray is None else bottom_right_gray
    picture[top : bottom + 1, right + 1 - thickness : right + 1] = far_gray
    picture[bottom + 1 - thickness : bottom + 1, left : right + 1] = far_gray


def nested_outlines():
    picture = numpy.zeros((61, 83), numpy.uint8)
    outline(picture, 2, 2, 58, 80, 200)
    outline(picture, 8, 8, 30, 40, 90)
    outline(picture, 12, 12, 26, 36, 40)
    outline(picture, 8, 46, 52, 74, 120, bottom_right_gray=60)  # two grays: closed from the lines
    outline(picture, 36, 8, 52, 40, 255, thickness=1)
    return picture


def specks():
    """Black specks of one to eight pixels in a gray field, on both sides of the size that counts."""
    picture = numpy.full((40, 70), 150, numpy.uint8)
    shapes = [
        [(0, 0)],
        [(0, 0), (0, 1)],
        [(0, 0), (1, 1)],  # touching at a corner only
        [(0, 0), (1, 0), (1, 1)],
        [(0, 0), (0, 1), (1, 0), (1, 1)],
        [(0, 1), (1, 0), (1, 1), (1, 2), (2, 1)],
        [(0, 0), (0, 1), (0, 2), (0, 3), (0, 4), (0, 5)],
        [(0, 0), (1, 1), (2, 2), (3, 3), (4, 4), (5, 5)],
        [(row, column) for row in range(2) for column in range(4)],
    ]
    for index, shape in enumerate(shapes):
        top, left = 3 + (index % 3) * 12, 3 + (index // 3) * 22
        for row, column in shape:
            picture[top + row, left + column] = 0
    picture[30:34, 60:62] = 90  # a gray island of another value in the field
    return picture


def frame_contacts():
    """Black areas and lines that run into the frame, its corners and its rows and columns."""
    picture = numpy.zeros((33, 47), numpy.uint8)
    picture[:, 15] = 70
    picture[:, 16] = 71
    picture[20, :15] = 180
    picture[0, 30:] = 210
    picture[10:, -1] = 210
    picture[25:28, 25:46] = 33
    picture[-1, 20:30] = 99
    return picture


def random_lines(seed=5, height=120, width=157):
    """Straight strokes of a few grays crossing each other at random, and scattered specks."""
    rng = numpy.random.default_rng(seed)
    picture = numpy.zeros((height, width), numpy.uint8)
    for _ in range(40):
        gray = rng.choice([30, 90, 160, 220])
        if rng.random() < 0.5:
            row, start, length = rng.integers(0, height), rng.integers(0, width), rng.integers(5, width)
            picture[row : row + 2, start : start + length] = gray
        else:
            column, start, length = rng.integers(0, width), rng.integers(0, height), rng.integers(5, height)
            picture[start : start + length, column : column + 2] = gray
    speckled = rng.random((height, width)) < 0.01
    picture[speckled] = rng.integers(1, 256, size=int(speckled.sum()), dtype=numpy.uint8)
    return picture


def separate_rings(ring_rows=30, ring_columns=40):
    """Rings of 7 x 7 pixels, each of its own gray, apart from each other on black ground."""
    pitch = 8
    picture = numpy.zeros((ring_rows * pitch + 1, ring_columns * pitch + 1), numpy.uint8)
    for index in range(ring_rows * ring_columns):
        top, left = 1 + (index // ring_columns) * pitch, 1 + (index % ring_columns) * pitch
        outline(picture, top, left, top + 6, left + 6, 1 + index % 255, thickness=1)
    return picture


def sample_picture():
    return decode_bmp(SAMPLE.read_bytes())


PICTURES = {
    "sample": sample_picture,
    "nested_outlines": nested_outlines,
    "specks": specks,
    "frame_contacts": frame_contacts,
    "random_lines": random_lines,
    "all_black": lambda: numpy.zeros((20, 21), numpy.uint8),
    "all_gray": lambda: numpy.full((9, 9), 77, numpy.uint8),
    "one_pixel": lambda: numpy.zeros((1, 1), numpy.uint8),
    "one_row": lambda: numpy.array([[0, 0, 9, 0, 0, 0, 0, 0, 0, 5, 0]], numpy.uint8),
    "one_column": lambda: numpy.array([[0], [0], [9], [0], [0], [0], [0], [0]], numpy.uint8),
    "no_rows": lambda: numpy.zeros((0, 5), numpy.uint8),
    "no_columns": lambda: numpy.zeros((4, 0), numpy.uint8),
}


@pytest.mark.parametrize("name", PICTURES)
def test_fill_matches_console(name, tmp_path):
    assert_same_as_console(PICTURES[name](), tmp_path)


def test_fill_matches_console_beyond_999_regions(tmp_path):
    report = assert_same_as_console(separate_rings(), tmp_path)
    assert report.region_count > 999
    assert report.regions[-1].label == report.region_count


def test_sample_report_reads_as_text():
    _, report = linefill.fill(sample_picture())
    assert report.transcript_text.startswith("(2).輸出各區域(編號 及 面積)\nRegion No.=7\n(3).圈選物體 並計錄周長 Contour\n")
    assert report.regions[1] == linefill.Region(label=2, boundary_value_count=1, black_contact=False, value=120)


VIEWS = {
    "every_other_row_every_third_column": lambda picture: picture[::2, ::3],
    "inner_rectangle": lambda picture: picture[5:-7, 3:-2],
    "upside_down": lambda picture: picture[::-1],
    "mirrored": lambda picture: picture[:, ::-1],
    "transposed": lambda picture: picture.T,
    "fortran_order": numpy.asfortranarray,
    "read_only": lambda picture: read_only(picture.copy()),
    "every_row_one_row": lambda picture: numpy.broadcast_to(picture[17], picture.shape),
}


def read_only(picture):
    picture.flags.writeable = False
    return picture


@pytest.mark.parametrize("view", VIEWS)
def test_views_fill_as_their_own_pictures(view, tmp_path):
    assert_same_as_console(VIEWS[view](random_lines()), tmp_path)


def test_fill_leaves_its_input_alone_and_returns_an_array_of_its_own():
    picture = nested_outlines()
    before = picture.copy()
    filled, _ = linefill.fill(picture)
    assert numpy.array_equal(picture, before)
    assert not numpy.shares_memory(filled, picture)
    filled[0, 0] = 1  # the result is the caller's to change
    assert filled.flags.c_contiguous


def test_fill_runs_in_threads_at_once():
    pictures = [random_lines(seed) for seed in range(8)]
    alone = [linefill.fill(picture) for picture in pictures]
    with ThreadPoolExecutor(max_workers=4) as pool:
        together = list(pool.map(linefill.fill, pictures))
    for (filled, report), (expected_filled, expected_report) in zip(together, alone):
        assert numpy.array_equal(filled, expected_filled)
        assert report == expected_report


def with_byte(data, offset, value):
    changed = bytearray(data)
    changed[offset] = value
    return bytes(changed)


# Files as the console meets them: its own layout, a header it warns about, and a file that ends
# inside the pixel rows, whose missing pixels the console treats as neither black nor a line.
FILES = {
    "sample": lambda: SAMPLE.read_bytes(),
    "header_of_24_bits": lambda: with_byte(SAMPLE.read_bytes(), BITS_PER_PIXEL_OFFSET, 24),
    "cut_short": lambda: SAMPLE.read_bytes()[:40_050],
}


@pytest.mark.parametrize("name", FILES)
def test_fill_file_matches_console(name, tmp_path):
    input_path = tmp_path / "input.bmp"
    input_path.write_bytes(FILES[name]())
    console = ConsoleRun(input_path, tmp_path / "console.bmp")
    report, warnings = linefill.fill_file(input_path, tmp_path / "module.bmp")
    assert (tmp_path / "module.bmp").read_bytes() == (tmp_path / "console.bmp").read_bytes()
    assert report.transcript == console.transcript()
    assert report.regions == regions_in(report.transcript)
    assert warnings == console.warnings


@pytest.mark.parametrize("name", FILES)
def test_read_bitmap_takes_the_pixels_the_console_takes(name, tmp_path):
    data = FILES[name]()
    path = tmp_path / "input.bmp"
    path.write_bytes(data)
    picture, warnings = linefill.read_bitmap(path)
    assert numpy.array_equal(picture, decode_bmp(data.ljust(SAMPLE.stat().st_size, b"\xff")))
    assert warnings == ConsoleRun(path, tmp_path / "console.bmp").warnings


def test_write_bitmap_writes_the_console_output_file(tmp_path):
    picture = random_lines()
    _, console_output = console_fill(picture, tmp_path)
    filled, _ = linefill.fill(picture)
    linefill.write_bitmap(tmp_path / "module.bmp", filled)
    assert (tmp_path / "module.bmp").read_bytes() == console_output
    linefill.write_bitmap(tmp_path / "view.bmp", filled[::-2, 1::3])
    assert numpy.array_equal(decode_bmp((tmp_path / "view.bmp").read_bytes()), filled[::-2, 1::3])


def test_pillow_gray_image_round_trip(tmp_path):
    picture = sample_picture()
    expected, _ = linefill.fill(picture)
    filled, _ = linefill.fill(Image.fromarray(picture, mode="L"))
    Image.fromarray(filled, mode="L").save(tmp_path / "filled.png")
    assert numpy.array_equal(numpy.asarray(Image.open(tmp_path / "filled.png")), expected)


# Each failure as (what to prepare in the folder, input name, output name): the module must raise
# linefill.Error with the very line the console prints.
FAILURES = {
    "missing_input": ("", "missing.bmp", "out.bmp"),
    "name_not_in_utf8": ("", os.fsdecode(b"caf\xe9.bmp"), "out.bmp"),
    "not_a_bitmap": ("text", "notes.txt", "out.bmp"),
    "input_is_a_folder": ("folder", "folder", "out.bmp"),
    "output_in_a_missing_folder": ("sample", "input.bmp", "nowhere/out.bmp"),
}


@pytest.mark.parametrize("name", FAILURES)
def test_failures_raise_the_console_message(name, tmp_path, monkeypatch):
    prepared, input_name, output_name = FAILURES[name]
    monkeypatch.chdir(tmp_path)
    if prepared == "text":
        Path(input_name).write_text("not a picture\n")
    elif prepared == "folder":
        Path(input_name).mkdir()
    elif prepared == "sample":
        Path(input_name).write_bytes(SAMPLE.read_bytes())
    console = ConsoleRun(os.fsencode(input_name), os.fsencode(output_name))
    message = console.message()
    reason = "".join(console.told)
    with pytest.raises(linefill.Error) as failure:
        linefill.fill_file(input_name, output_name)
    assert (str(failure.value), failure.value.reason) == (message, reason)
    if prepared != "sample":
        with pytest.raises(linefill.Error) as failure:
            linefill.read_bitmap(input_name)
        assert str(failure.value) == message
        with pytest.raises(linefill.Error) as failure:
            linefill.read_picture(input_name)
        assert (str(failure.value), failure.value.reason) == (message, reason)
    if prepared == "text":
        assert reason.startswith("linefill reads BMP, PNG, JPEG, TIFF and PGM/PPM")


def test_write_bitmap_failure_names_the_file(tmp_path):
    target = tmp_path / "nowhere" / "out.bmp"
    with pytest.raises(linefill.Error, match="^" + re.escape(f"Cannot write file...<{target}>") + "$"):
        linefill.write_bitmap(target, numpy.zeros((3, 3), numpy.uint8))


WRONG_PICTURES = {
    "float32": (numpy.zeros((4, 4), numpy.float32), TypeError),
    "int16": (numpy.zeros((4, 4), numpy.int16), TypeError),
    "bool": (numpy.zeros((4, 4), bool), TypeError),
    "array_of_ints": (numpy.array([[0, 1], [2, 3]]), TypeError),  # an array is taken as it is, lists converted
    "list_of_floats": ([[0.0, 1.0], [0.5, 1.0]], ValueError),
    "three_dimensions": (numpy.zeros((4, 4, 3), numpy.uint8), ValueError),
    "one_dimension": (numpy.zeros(16, numpy.uint8), ValueError),
    "scalar": (numpy.uint8(0), ValueError),
    # More columns than the library counts, at no cost: every column is the same byte.
    "too_wide": (numpy.lib.stride_tricks.as_strided(numpy.zeros(1, numpy.uint8), shape=(1, 2**31), strides=(0, 0)),
                 ValueError),
    "taller_than_a_header": (numpy.zeros((65536, 1), numpy.uint8), ValueError),
    "ten_gigabytes_of_one_byte": (numpy.lib.stride_tricks.as_strided(numpy.zeros(1, numpy.uint8),
                                                                     shape=(100000, 100000), strides=(0, 0)), ValueError),
}


@pytest.mark.parametrize("name", WRONG_PICTURES)
def test_wrong_arrays_are_refused(name, tmp_path):
    picture, error = WRONG_PICTURES[name]
    with pytest.raises(error):
        linefill.fill(picture)
    with pytest.raises(error):
        linefill.write_bitmap(tmp_path / "out.bmp", picture)
    assert not (tmp_path / "out.bmp").exists()


def test_a_view_too_large_is_refused_before_it_is_copied(tmp_path):
    bomb = WRONG_PICTURES["ten_gigabytes_of_one_byte"][0]
    largest_before = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss  # kilobytes
    for call in (lambda: linefill.fill(bomb), lambda: linefill.write_bitmap(tmp_path / "out.bmp", bomb)):
        with pytest.raises(ValueError, match="^a picture has at most 65535 rows; this one has 100000$"):
            call()
    assert resource.getrusage(resource.RUSAGE_SELF).ru_maxrss - largest_before < 64 * 1024
    assert list(tmp_path.iterdir()) == []


# Where the address space cannot hold the result array, the library's memory check still refuses
# the picture with its message, rather than NumPy's MemoryError.
@pytest.mark.skipif("libasan" in os.environ.get("LD_PRELOAD", ""),
                    reason="the address sanitizer's allocator ends the process at an address-space limit")
def test_a_picture_beyond_the_address_space_is_the_memory_message():
    script = textwrap.dedent("""
        import resource, numpy, linefill
        picture = numpy.zeros((12000, 12000), numpy.uint8)
        mapped = int(open("/proc/self/statm").read().split()[0]) * resource.getpagesize()
        resource.setrlimit(resource.RLIMIT_AS, (mapped + 64 * 2**20, resource.RLIM_INFINITY))
        try:
            linefill.fill(picture, name="big.bmp")
        except linefill.Error as error:
            print(error)
        """)
    result = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True, timeout=60)
    assert result.returncode == 0, result.stderr
    assert result.stdout == "Not enough memory for a picture of 12000 x 12000 pixels...<big.bmp>\n"


# The system would take each name as keep.bmp; like open(), the module refuses it.
def test_names_holding_a_zero_byte_are_refused_and_touch_nothing(tmp_path):
    keep = tmp_path / "keep.bmp"
    keep.write_bytes(SAMPLE.read_bytes())
    cut = str(keep) + "\0.new"
    with pytest.raises(ValueError) as opened:
        open(cut, "rb")
    calls = {
        "read_bitmap": lambda: linefill.read_bitmap(cut),
        "write_bitmap": lambda: linefill.write_bitmap(cut, numpy.zeros((3, 3), numpy.uint8)),
        "write_bitmap_bytes": lambda: linefill.write_bitmap(os.fsencode(cut), numpy.zeros((3, 3), numpy.uint8)),
        "fill_file_input": lambda: linefill.fill_file(cut, tmp_path / "out.bmp"),
        "fill_file_output": lambda: linefill.fill_file(keep, cut),
        "fill_file_explain": lambda: linefill.fill_file(keep, tmp_path / "out.bmp", explain=cut),
        "fill_file_regions": lambda: linefill.fill_file(keep, tmp_path / "out.bmp", regions=cut),
        "read_picture": lambda: linefill.read_picture(cut),
        "write_picture": lambda: linefill.write_picture(cut, numpy.zeros((3, 3), numpy.uint8)),
    }
    for name, call in calls.items():
        with pytest.raises(ValueError) as refused:
            call()
        assert str(refused.value) == str(opened.value), name
        assert sorted(tmp_path.iterdir()) == [keep], name
        assert keep.read_bytes() == SAMPLE.read_bytes(), name


def test_explanation_is_the_consoles_picture_and_table(tmp_path):
    picture = decode_bmp(SAMPLE.read_bytes())
    filled, report, explanation = linefill.fill(picture, explain=True)
    result = subprocess.run([str(BINARY), "--explain", str(tmp_path / "why.png"), "--regions",
                             str(tmp_path / "why.csv"), str(SAMPLE), str(tmp_path / "out.bmp")],
                            capture_output=True, check=True)
    assert result.stderr == b""
    with Image.open(tmp_path / "why.png") as png:
        assert png.mode == "RGB"
        numpy.testing.assert_array_equal(numpy.asarray(png), explanation.picture)
    assert explanation.picture.shape == picture.shape + (3,)
    assert explanation.labels.shape == picture.shape
    assert numpy.array_equal(decode_bmp((tmp_path / "out.bmp").read_bytes()), filled)
    rows = (tmp_path / "why.csv").read_text().splitlines()[1:]
    assert len(rows) == len(explanation.records) == report.region_count
    for row, record, region in zip(rows, explanation.records, report.regions):
        fields = row.split(",")
        assert (int(fields[0]), int(fields[1]), fields[13], int(fields[15])) == (
            record.label, record.pixel_count, record.outcome, record.unfilled_pixels)
        assert (record.label, record.boundary_value_count, record.black_contact, record.value) == tuple(region)
    # The box round the 200 circle met only its own 120 outline; the outside ground no gray.
    box = explanation.records[explanation.labels[30, 30] - 1]
    assert (box.value, box.outcome, [gray for gray, _ in box.grays]) == (120, "painted", [120])
    assert explanation.records[0].outcome == "none"
    assert tuple(explanation.picture[30, 30]) == (127, 127, 255)


def test_explanation_marks_the_closings_and_tells_fringe_grays(tmp_path):
    # A box of 120 cut in two by a wall that stops 3 pixels short of the bottom side.
    picture = numpy.zeros((30, 46), numpy.uint8)
    picture[4, 4:41] = picture[24, 4:41] = picture[4:25, 4] = picture[4:25, 40] = 120
    picture[4:21, 22] = 120
    filled, report, explanation = linefill.fill(picture, explain=True, close_gaps=3)
    left, right = (explanation.records[explanation.labels[10, column] - 1] for column in (10, 30))
    assert (left.label != right.label, left.closings, right.closings) == (True, 1, 1)
    assert explanation.records[0].closings == 0
    assert tuple(explanation.picture[22, 22]) == (0, 176, 176)
    linefill.write_bitmap(tmp_path / "in.bmp", picture)
    linefill.fill_file(tmp_path / "in.bmp", tmp_path / "out.bmp", close_gaps=3, regions=tmp_path / "why.csv")
    table = (tmp_path / "why.csv").read_text().splitlines()
    assert table[0].endswith(",unfilled_pixels,closings")
    assert [int(row.split(",")[16]) for row in table[1:]] == [record.closings for record in explanation.records]
    # A box of 200 with faint blends of 60, 100, 140 and 180 inside its top side.
    soft = numpy.zeros((20, 30), numpy.uint8)
    soft[4, 4:25] = soft[14, 4:25] = soft[4:15, 4] = soft[4:15, 24] = 200
    soft[5, 5:24] = 60 + 40 * (numpy.arange(5, 24) % 4)
    _, _, soft_explanation = linefill.fill(soft, explain=True)
    assert soft_explanation.records[soft_explanation.labels[10, 10] - 1].outcome == "fringe"
    assert tuple(soft_explanation.picture[10, 10]) == (112, 48, 160)


def test_fill_without_explain_returns_the_picture_and_report_only():
    result = linefill.fill(numpy.zeros((5, 5), numpy.uint8))
    assert len(result) == 2
    filled, report = result
    assert filled.shape == (5, 5) and report.region_count == 1


def test_thread_counts_give_the_same_result():
    # Rings of one gray and strokes across them: painted and unpainted regions on both sides of the
    # borders of every count of strips.
    picture = numpy.maximum(separate_rings(20, 20), random_lines(seed=11, height=161, width=161))
    one_filled, one_report, one_explanation = linefill.fill(picture, explain=True, thread_count=1)
    for thread_count in (2, 3, 7, 16, 0):
        filled, report, explanation = linefill.fill(picture, explain=True, thread_count=thread_count)
        assert filled.tobytes() == one_filled.tobytes()
        assert report == one_report
        assert explanation.picture.tobytes() == one_explanation.picture.tobytes()
        assert explanation.labels.tobytes() == one_explanation.labels.tobytes()
        assert explanation.records == one_explanation.records
    assert {region.value > 0 for region in one_report.regions} == {False, True}


@pytest.mark.parametrize("thread_count", [-1, -(2**31)])
def test_negative_thread_count_is_refused(thread_count):
    with pytest.raises(ValueError, match="thread_count"):
        linefill.fill(nested_outlines(), thread_count=thread_count)


def test_docstring_examples_run():
    failed, attempted = doctest.testmod(linefill)
    assert failed == 0
    assert attempted > 0


DOCUMENTED = {
    linefill.fill: ["Parameters", "Returns", "Raises", "Examples"],
    linefill.fill_file: ["Parameters", "Returns", "Raises", "Examples"],
    linefill.read_bitmap: ["Parameters", "Returns", "Raises", "Examples"],
    linefill.read_picture: ["Parameters", "Returns", "Raises", "Examples"],
    linefill.write_picture: ["Parameters", "Returns", "Raises", "Examples"],
    linefill.write_bitmap: ["Parameters", "Returns", "Raises", "Examples"],
    linefill.Region: ["Attributes", "Examples"],
    linefill.Report: ["Attributes", "Examples"],
    linefill.RegionRecord: ["Attributes", "Examples"],
    linefill.Explanation: ["Attributes", "Examples"],
}


@pytest.mark.parametrize("documented", DOCUMENTED, ids=lambda documented: documented.__name__)
def test_help_shows_every_section_with_examples(documented):
    text = pydoc.render_doc(documented, renderer=pydoc.plaintext)
    for section in DOCUMENTED[documented]:
        assert re.search(rf"^ *\|? *{section}\n *\|? *-{{{len(section)}}}\n", text, re.MULTILINE), section
    examples = doctest.DocTestFinder(recurse=False).find(documented, globs={})
    assert examples and examples[0].examples


@pytest.mark.parametrize("tuple_type", [linefill.Region, linefill.Report, linefill.RegionRecord,
                                        linefill.Explanation], ids=lambda tuple_type: tuple_type.__name__)
def test_help_describes_every_field(tuple_type):
    text = pydoc.render_doc(tuple_type, renderer=pydoc.plaintext)
    attributes = tuple_type.__doc__.split("Attributes\n----------\n")[1]
    for field in tuple_type._fields:
        description = getattr(tuple_type, field).__doc__
        assert description and not description.startswith("Alias for field number")
        assert f"|  {field}\n |      {description}\n" in text
        assert re.search(rf"^{field} : \S", attributes, re.MULTILINE)


@pytest.mark.skipif(not hasattr(typing, "get_overloads"), reason="typing.get_overloads came with Python 3.11")
def test_fill_overloads_give_the_return_type_of_each_explain():
    overloads = typing.get_overloads(linefill.fill)
    return_types = {}
    for variant in overloads:
        hints = typing.get_type_hints(variant)
        return_types[hints["explain"]] = hints["return"]
    picture = nested_outlines()
    for explain in (False, True):
        result = linefill.fill(picture, explain=explain)
        item_types = typing.get_args(return_types[typing.Literal[explain]])
        assert [typing.get_origin(item) or item for item in item_types] == [type(item) for item in result]
    assert set(typing.get_args(return_types[bool])) == {return_types[typing.Literal[False]],
                                                        return_types[typing.Literal[True]]}


def test_version_is_the_projects():
    project = re.search(r"project\(linefill VERSION ([0-9.]+)", (ROOT / "CMakeLists.txt").read_text()).group(1)
    assert linefill.__version__ == project
    assert importlib.metadata.version("linefill") == project


def test_package_carries_its_types_and_the_stub_matches_the_extension():
    package = Path(linefill.__file__).parent
    assert (package / "py.typed").is_file()
    stub = ast.parse((package / "_linefill.pyi").read_text())
    stubbed = {node.name: node for node in stub.body if isinstance(node, (ast.FunctionDef, ast.ClassDef))}
    extension = linefill._linefill
    assert set(stubbed) == {name for name in dir(extension) if not name.startswith("_")}
    for name, node in stubbed.items():
        if isinstance(node, ast.FunctionDef):
            # pybind11 opens each docstring with the call's signature: "fill(picture: numpy.ndarray, ...) -> tuple".
            signature = getattr(extension, name).__doc__.splitlines()[0]
            assert re.findall(r"(\w+):", signature.split(" -> ")[0]) == [argument.arg for argument in node.args.args]


# ---- picture files of every format, made by Pillow ----------------------------------------------

def colours_of(grays):
    """A colour for each gray of a drawing, not all gray, so that luma has work to do."""
    return numpy.stack([grays, (grays.astype(numpy.int32) * 7 % 256).astype(numpy.uint8), 255 - grays], axis=-1)


def over_ground(gray, alpha, ground):
    """Compositing of the reading: a fully transparent pixel is the ground."""
    return ((gray.astype(numpy.int32) * alpha + ground * (255 - alpha.astype(numpy.int32)) + 127) // 255).astype(
        numpy.uint8)


def alpha_of(picture):
    """Opaque lines, transparent ground and a band of partial transparency across them."""
    alpha = numpy.where(picture > 0, 255, 0).astype(numpy.uint8)
    alpha[20:30] = numpy.linspace(0, 255, alpha.shape[1]).astype(numpy.uint8)
    return alpha


def gray_of(image):
    return numpy.asarray(image.convert("L"))


def palette_image(picture):
    image = Image.fromarray(picture, mode="P")
    image.putpalette(colours_of(numpy.arange(256, dtype=numpy.uint8)).tobytes())
    return image


def sixteen_bit(picture):
    # Each gray spread over 16 bits, with a few values of one gray 8 apart (a warning).
    wide = picture.astype(numpy.uint16) * 257
    wide[5, :20] ^= 8
    return wide


# Each kind as (file name, Pillow image to save, save options, the grays linefill must read). The
# expected grays come from Pillow's own conversion where it has the rules, numpy's otherwise.
def picture_files(picture):
    rgb = Image.fromarray(colours_of(picture), mode="RGB")
    alpha = alpha_of(picture)
    rgba = rgb.copy()
    rgba.putalpha(Image.fromarray(alpha, mode="L"))
    gray_alpha = Image.merge("LA", (Image.fromarray(picture, mode="L"), Image.fromarray(alpha, mode="L")))
    wide = sixteen_bit(picture)
    gray = Image.fromarray(picture, mode="L")
    return {
        "png_gray": ("in.png", gray, {}, picture),
        "png_rgb": ("in.png", rgb, {}, gray_of(rgb)),
        "png_palette": ("in.png", palette_image(picture), {}, gray_of(palette_image(picture))),
        "png_gray_alpha": ("in.png", gray_alpha, {}, over_ground(picture, alpha, 0)),
        "png_rgba": ("in.png", rgba, {}, over_ground(gray_of(rgb), alpha, 0)),
        "png_16_bit": ("in.png", Image.fromarray(wide), {}, ((wide.astype(numpy.int32) + 128) // 257).astype(
            numpy.uint8)),
        "tiff_gray": ("in.tif", gray, {"compression": "tiff_deflate"}, picture),
        "tiff_rgb": ("in.tif", rgb, {}, gray_of(rgb)),
        "pgm": ("in.pgm", gray, {}, picture),
        "ppm": ("in.ppm", rgb, {}, gray_of(rgb)),
        "jpeg_gray": ("in.jpg", gray, {"quality": 90}, None),
        "jpeg_rgb": ("in.jpg", rgb, {"quality": 90}, None),
    }


FILE_KINDS = list(picture_files(nested_outlines()))


def saved_picture(kind, folder, picture=None):
    """The file of that kind and the grays linefill must read from it: for JPEG, Pillow's reading."""
    name, image, options, expected = picture_files(nested_outlines() if picture is None else picture)[kind]
    path = folder / name
    image.save(path, **options)
    if expected is None:
        with Image.open(path) as saved:
            expected = gray_of(saved)
    return path, expected


@pytest.mark.parametrize("kind", FILE_KINDS)
def test_read_picture_gives_pillows_grays_and_fill_file_the_consoles_conversion(kind, tmp_path):
    path, expected = saved_picture(kind, tmp_path)
    picture, warnings = linefill.read_picture(path)
    numpy.testing.assert_array_equal(picture, expected)
    console = ConsoleRun(path, tmp_path / "console.png")
    # The file's warnings come first; the conversion's about the picture's content after them.
    assert console.warnings[: len(warnings)] == warnings
    report, file_warnings = linefill.fill_file(path, tmp_path / "module.png")
    assert (tmp_path / "module.png").read_bytes() == (tmp_path / "console.png").read_bytes()
    assert (report.transcript, file_warnings) == (console.transcript(), console.warnings)
    # The file's conversion is the fill of the grays read from it.
    filled, filled_report = linefill.fill(picture)
    with Image.open(tmp_path / "module.png") as written:
        numpy.testing.assert_array_equal(numpy.asarray(written), filled)
    assert filled_report == report


def test_colour_and_sixteen_bit_losses_are_warned(tmp_path):
    merged = {}
    for kind in ("png_gray", "png_rgb", "png_16_bit"):
        merged[kind] = linefill.read_picture(saved_picture(kind, tmp_path)[0])[1]
    assert merged["png_gray"] == []
    assert any("luma" in warning for warning in merged["png_rgb"])
    assert len(merged["png_16_bit"]) == 1


def icon_in_alpha():
    """An icon drawn in its alpha channel alone: white everywhere, opaque only along its lines."""
    lines = nested_outlines()
    icon = numpy.full(lines.shape + (4,), 255, numpy.uint8)
    icon[..., 3] = numpy.where(lines > 0, 255, 0)
    return Image.fromarray(icon, mode="RGBA")


def test_transparency_becomes_ground_so_a_drawing_in_alpha_fills(tmp_path):
    path = tmp_path / "icon.png"
    icon_in_alpha().save(path)
    report, _ = linefill.fill_file(path, tmp_path / "out.png")
    assert report.region_count > 0 and any(region.value == 255 for region in report.regions)
    assert report.transcript == ConsoleRun(path, tmp_path / "console.png").transcript()
    # Pillow's convert('L') drops the alpha channel: all white, no region.
    _, dropped = linefill.fill(icon_in_alpha().convert("L"))
    assert dropped.region_count == 0


INK_KINDS = ["png_gray", "png_rgb", "tiff_gray", "pgm", "png_16_bit"]


@pytest.mark.parametrize("kind", INK_KINDS)
def test_ink_conversion_is_the_inverted_conversion_of_the_inverted_drawing(kind, tmp_path):
    ink_drawing = 255 - nested_outlines()  # dark lines on white paper
    path, expected = saved_picture(kind, tmp_path, ink_drawing)
    picture, _ = linefill.read_picture(path, ink=True)
    numpy.testing.assert_array_equal(picture, 255 - expected)
    report, _ = linefill.fill_file(path, tmp_path / "module.png", ink=True)
    filled, filled_report = linefill.fill(255 - expected)
    with Image.open(tmp_path / "module.png") as written:
        numpy.testing.assert_array_equal(numpy.asarray(written), 255 - filled)
    assert report == filled_report
    console = ConsoleRun(path, tmp_path / "console.png", "--ink")
    assert report.transcript == console.transcript()
    assert (tmp_path / "module.png").read_bytes() == (tmp_path / "console.png").read_bytes()


def test_ink_composites_transparency_over_white(tmp_path):
    # Black strokes on transparency: over white paper, the strokes are the ink.
    strokes = numpy.zeros(nested_outlines().shape + (4,), numpy.uint8)
    strokes[..., 3] = alpha_of(nested_outlines())
    path = tmp_path / "strokes.png"
    Image.fromarray(strokes, mode="RGBA").save(path)
    picture, _ = linefill.read_picture(path, ink=True)
    numpy.testing.assert_array_equal(picture, 255 - over_ground(strokes[..., 0], strokes[..., 3], 255))
    assert linefill.fill(picture)[1].region_count > 0


def test_fill_file_options_are_the_consoles(tmp_path):
    path, _ = saved_picture("png_rgba", tmp_path)
    console = ConsoleRun(path, tmp_path / "console.tif", "--explain", tmp_path / "console.png", "--regions",
                         tmp_path / "console.csv")
    report, _ = linefill.fill_file(path, tmp_path / "module.tif", explain=tmp_path / "module.png",
                                   regions=tmp_path / "module.csv")
    assert report.transcript == console.transcript()
    for ending in ("tif", "png", "csv"):
        assert (tmp_path / f"module.{ending}").read_bytes() == (tmp_path / f"console.{ending}").read_bytes(), ending


def test_strict_converts_nothing_from_a_picture_that_draws_a_warning(tmp_path):
    path, _ = saved_picture("png_rgb", tmp_path)
    assert linefill.read_picture(path)[1]
    console = ConsoleRun(path, tmp_path / "console.png", "--strict")
    assert console.status == 3
    with pytest.raises(linefill.Error, match="strict"):
        linefill.fill_file(path, tmp_path / "module.png", explain=tmp_path / "why.png", strict=True)
    assert sorted(entry.name for entry in tmp_path.iterdir()) == ["in.png"]
    clean, _ = saved_picture("png_gray", tmp_path)
    assert linefill.fill_file(clean, tmp_path / "module.png", strict=True)[1] == []


def soft_rings():
    """Two rings of two grays drawn at 4 samples a pixel each way and averaged, as tools smooth them."""
    image = Image.new("L", (400, 320))
    draw = ImageDraw.Draw(image)
    draw.ellipse((20, 20, 380, 300), outline=200, width=10)
    draw.ellipse((120, 100, 280, 220), outline=120, width=10)
    return numpy.asarray(image.resize((100, 80), Image.BOX))


def one_gray_ring():
    picture = numpy.zeros((40, 50), numpy.uint8)
    outline(picture, 5, 5, 34, 44, 90)
    return picture


CONTENT_PICTURES = {
    "one_gray": one_gray_ring,
    "soft": soft_rings,
}


@pytest.mark.parametrize("name", CONTENT_PICTURES)
def test_fill_file_returns_the_content_warnings_and_strict_refuses_them(name, tmp_path):
    path = tmp_path / "in.bmp"
    path.write_bytes(encode_bmp(CONTENT_PICTURES[name]()))
    console = ConsoleRun(path, tmp_path / "console.bmp")
    report, warnings = linefill.fill_file(path, tmp_path / "module.bmp")
    assert report.transcript == console.transcript()
    assert len(warnings) == 1 and warnings == console.warnings
    assert warnings[0].endswith("every area takes 90" if name == "one_gray" else "try --clean")
    with pytest.raises(linefill.Error, match="strict"):
        linefill.fill_file(path, tmp_path / "strict.bmp", strict=True)
    assert not (tmp_path / "strict.bmp").exists()
    assert linefill.fill_file(path, tmp_path / "cleaned.bmp", clean=True)[1] == (
        warnings if name == "one_gray" else [])


@pytest.mark.parametrize("name", ["out.png", "OUT.PNG", "out.tif", "out.tiff", "out.pgm", "out.bmp", "out"])
def test_write_picture_writes_the_consoles_output_and_pillow_reads_it_back(name, tmp_path):
    (tmp_path / "in.bmp").write_bytes(SAMPLE.read_bytes())
    (tmp_path / "console").mkdir()
    ConsoleRun(tmp_path / "in.bmp", tmp_path / "console" / name).transcript()
    filled, _ = linefill.fill(sample_picture())
    linefill.write_picture(tmp_path / name, filled[:, :])
    assert (tmp_path / name).read_bytes() == (tmp_path / "console" / name).read_bytes()
    with Image.open(tmp_path / name) as written:
        assert written.mode == "L"
        numpy.testing.assert_array_equal(numpy.asarray(written), filled)
    linefill.write_picture(tmp_path / name, filled[::-2, 1::3])
    numpy.testing.assert_array_equal(linefill.read_picture(tmp_path / name)[0], filled[::-2, 1::3])


@pytest.mark.parametrize("name", ["out.jpg", "out.jpeg", "OUT.JPG"])
def test_write_picture_refuses_jpeg_and_touches_nothing(name, tmp_path):
    with pytest.raises(linefill.Error, match="lossy") as refused:
        linefill.write_picture(tmp_path / name, numpy.zeros((3, 3), numpy.uint8))
    assert refused.value.reason == ""
    with pytest.raises(linefill.Error, match="lossy"):
        linefill.fill_file(SAMPLE, tmp_path / name)
    assert list(tmp_path.iterdir()) == []


def mode_image(mode):
    return Image.fromarray(nested_outlines(), mode="L").convert(mode)


CONVERT_OR_READ = "convert it with .convert('L') or read it with linefill.read_picture"
# Each picture fill must refuse, with the error and the words that name the fix.
REFUSED_PICTURES = {
    "pil_palette": (lambda: mode_image("P"), ValueError, CONVERT_OR_READ),
    "pil_rgb": (lambda: mode_image("RGB"), ValueError, CONVERT_OR_READ),
    "pil_rgba": (lambda: mode_image("RGBA"), ValueError, CONVERT_OR_READ),
    "pil_gray_alpha": (lambda: mode_image("LA"), ValueError, CONVERT_OR_READ),
    "pil_one_bit": (lambda: mode_image("1"), ValueError, CONVERT_OR_READ),
    "pil_16_bit": (lambda: Image.fromarray(sixteen_bit(nested_outlines())), ValueError, "linefill.read_picture"),
    "pil_float": (lambda: mode_image("F"), ValueError, "linefill.read_picture"),
    "rgb_array": (lambda: numpy.zeros((4, 4, 3), numpy.uint8), ValueError, CONVERT_OR_READ),
    "rgb_list": (lambda: [[[0, 0, 0]] * 4] * 4, ValueError, CONVERT_OR_READ),
    "str_path": (lambda: "drawing.png", TypeError, "fill takes the pixels"),
    "bytes_path": (lambda: b"drawing.png", TypeError, "fill takes the pixels"),
    "path_like": (lambda: Path("drawing.png"), TypeError, "for a file use fill_file or read_picture"),
    "list_above_255": (lambda: [[0, 256], [0, 0]], ValueError, "256 at (0, 1)"),
    "list_below_0": (lambda: [[0, 0], [-1, 0]], ValueError, "-1 at (1, 0)"),
    "list_of_fractions": (lambda: [[0, 0.5]], ValueError, "whole numbers 0 to 255"),
    "list_of_whole_floats": (lambda: [[0.0, 1.0]], ValueError, "whole numbers 0 to 255"),
    "list_of_bools": (lambda: [[True, False]], ValueError, "whole numbers 0 to 255"),
    "list_of_text": (lambda: [["0", "1"]], ValueError, "whole numbers 0 to 255"),
    "ragged_list": (lambda: [[0, 1], [2]], ValueError, ""),
}


@pytest.mark.parametrize("name", REFUSED_PICTURES)
def test_fill_refuses_what_is_no_gray_picture_and_names_the_fix(name):
    make, error, fix = REFUSED_PICTURES[name]
    with pytest.raises(error) as refused:
        linefill.fill(make())
    assert fix in str(refused.value)


@pytest.mark.parametrize("explain", ["why.png", 1, None, numpy.array([True])])
def test_fill_takes_explain_as_a_bool_only(explain):
    with pytest.raises(TypeError, match="explain is True or False"):
        linefill.fill(nested_outlines(), explain=explain)
    assert len(linefill.fill(nested_outlines(), explain=numpy.bool_(True))) == 3


@pytest.mark.parametrize("rows", [nested_outlines().tolist(), tuple(map(tuple, nested_outlines().tolist())),
                                  list(nested_outlines())], ids=["list_of_lists", "tuple_of_tuples", "list_of_arrays"])
def test_fill_and_writes_take_rows_of_grays(rows, tmp_path):
    expected_filled, expected_report = linefill.fill(nested_outlines())
    filled, report = linefill.fill(rows)
    numpy.testing.assert_array_equal(filled, expected_filled)
    assert report == expected_report
    linefill.write_picture(tmp_path / "rows.png", rows)
    numpy.testing.assert_array_equal(linefill.read_picture(tmp_path / "rows.png")[0], nested_outlines())


def test_a_gray_pillow_image_is_taken_by_every_call(tmp_path):
    image = Image.fromarray(nested_outlines(), mode="L")
    numpy.testing.assert_array_equal(linefill.fill(image)[0], linefill.fill(nested_outlines())[0])
    linefill.write_picture(tmp_path / "image.pgm", image)
    numpy.testing.assert_array_equal(linefill.read_picture(tmp_path / "image.pgm")[0], nested_outlines())
    with pytest.raises(ValueError, match=re.escape(CONVERT_OR_READ)):
        linefill.write_bitmap(tmp_path / "palette.bmp", mode_image("P"))
    assert not (tmp_path / "palette.bmp").exists()


@pytest.mark.parametrize("arguments", [{"explain": True}, {"regions": False}, {"ink": "yes"}, {"strict": 1}])
def test_fill_file_checks_its_options(arguments, tmp_path):
    with pytest.raises(TypeError):
        linefill.fill_file(SAMPLE, tmp_path / "out.bmp", **arguments)
    assert list(tmp_path.iterdir()) == []


def test_error_reason_is_empty_unless_the_console_tells_one():
    assert linefill.Error("a message").reason == ""
    with pytest.raises(linefill.Error) as failure:
        linefill.read_picture("missing.png")
    assert failure.value.reason == "" and str(failure.value) == "Cannot open file...<missing.png>"


def soft_rings():
    """Rings of three grays drawn by Pillow at 4 samples a side and averaged, as tools draw smooth
    lines, with the aliased drawing they stand for."""
    from PIL import ImageDraw

    sharp = Image.new("L", (480, 320), 0)
    draw = ImageDraw.Draw(sharp)
    for box, gray in (((20, 20, 200, 180), 90), ((60, 60, 160, 140), 200), ((240, 40, 460, 300), 150)):
        draw.ellipse(box, outline=gray, width=3)
    large = Image.new("L", (480 * 4, 320 * 4), 0)
    draw = ImageDraw.Draw(large)
    for box, gray in (((20, 20, 200, 180), 90), ((60, 60, 160, 140), 200), ((240, 40, 460, 300), 150)):
        draw.ellipse(tuple(4 * side for side in box), outline=gray, width=12)
    return numpy.asarray(large.resize((480, 320), Image.BOX)), numpy.asarray(sharp)


def test_clean_paints_a_soft_drawing_as_the_console_does(tmp_path):
    soft, sharp = soft_rings()
    painted = lambda report: sum(region.value > 0 for region in report.regions)
    _, plain = linefill.fill(soft)
    cleaned, report = linefill.fill(soft, clean=True)
    _, truth = linefill.fill(sharp)
    assert painted(plain) < painted(truth) == painted(report)
    Image.fromarray(soft, mode="L").save(tmp_path / "soft.png")
    result = subprocess.run([str(BINARY), "--clean", "soft.png", "console.png"], cwd=tmp_path, capture_output=True,
                            check=True)
    assert result.stdout == OPEN_PROMPT + report.transcript + SAVE_PROMPT
    linefill.fill_file(tmp_path / "soft.png", tmp_path / "library.png", clean=True)
    for name in ("console.png", "library.png"):
        assert numpy.array_equal(linefill.read_picture(tmp_path / name)[0], cleaned), name
    with pytest.raises(TypeError):
        linefill.fill(soft, clean="yes")


def test_whole_borders_meet_the_far_gray_of_a_long_corridor_as_the_console_does(tmp_path):
    # A corridor one pixel high whose border takes some 9400 steps; its bottom wall turns to 90
    # near the right end, where its walk comes last.
    corridor = numpy.full((3, 4700), 200, numpy.uint8)
    corridor[1, 1:4699] = 0
    corridor[2, 4600:4680] = 90
    limited, limited_report = linefill.fill(corridor)
    whole, report = linefill.fill(corridor, whole_borders=True)
    assert [region.boundary_value_count for region in limited_report.regions] == [1]
    assert [region.boundary_value_count for region in report.regions] == [2]
    assert limited[1, 100] == 200 and not numpy.array_equal(whole, limited)
    for thread_count in (1, 2, 3):
        assert numpy.array_equal(linefill.fill(corridor, whole_borders=True, thread_count=thread_count)[0], whole)
    _, _, explanation = linefill.fill(corridor, explain=True, whole_borders=True)
    assert not explanation.records[0].step_limit
    linefill.write_bitmap(tmp_path / "corridor.bmp", corridor)
    result = subprocess.run([str(BINARY), "--whole-borders", "corridor.bmp", "console.png"], cwd=tmp_path,
                            capture_output=True, check=True)
    assert result.stdout == OPEN_PROMPT + report.transcript + SAVE_PROMPT
    linefill.fill_file(tmp_path / "corridor.bmp", tmp_path / "library.png", whole_borders=True)
    for name in ("console.png", "library.png"):
        assert numpy.array_equal(linefill.read_picture(tmp_path / name)[0], whole), name
    with pytest.raises(TypeError):
        linefill.fill(corridor, whole_borders="yes")


def test_close_gaps_closes_a_box_whose_line_stops_short(tmp_path):
    closed = numpy.zeros((40, 60), numpy.uint8)
    closed[2:30, 2:40] = 90
    closed[3:29, 3:39] = 0
    closed[8:20, 8:25] = 200
    closed[9:19, 9:24] = 0
    cut = closed.copy()
    cut[19, 12:15] = 0  # the inner box's bottom line stops 3 pixels short
    truth, _ = linefill.fill(closed)
    assert linefill.fill(cut)[0][12, 12] != 200
    mended, report = linefill.fill(cut, close_gaps=4)
    assert mended[12, 12] == truth[12, 12] == 200 and mended[25, 10] == truth[25, 10] == 90
    linefill.write_picture(tmp_path / "cut.png", cut)
    linefill.fill_file(tmp_path / "cut.png", tmp_path / "out.png", close_gaps=4)
    assert numpy.array_equal(linefill.read_picture(tmp_path / "out.png")[0], mended)
    with pytest.raises(linefill.Error, match="close_gaps is 1 to 16"):
        linefill.fill(cut, close_gaps=17)

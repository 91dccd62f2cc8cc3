"""Fills the black areas of a gray line drawing, held in a NumPy array or in an 8-bit BMP file,
with exactly the picture and the report lines of the linefill console program. The work is done
by the C++ library in linefill._linefill, without the GIL; this module gives it named results.
"""
import os
from typing import List, NamedTuple, Tuple

import numpy

from . import _linefill
from ._linefill import Error

__all__ = ["Error", "Explanation", "Region", "RegionRecord", "Report", "fill", "fill_file", "read_bitmap",
           "write_bitmap"]


class Region(NamedTuple):
    """One black area, with the numbers of its "L_NO=" and "mf_region[" report lines."""

    label: int  # 1, 2, ... in the order of the areas' first pixels, row by row
    boundary_value_count: int  # how many of the grays 1 to 255 its contour walk met
    black_contact: bool  # whether the walk met black beside the contour
    value: int  # the gray it is painted with; 0: closed from the nearest lines instead


class Report(NamedTuple):
    """What a conversion reports: the areas found and the console's report lines."""

    region_count: int
    regions: List[Region]  # regions[i] has label i + 1
    transcript: bytes  # the lines between the console's two prompts; the two headings are Big5

    @property
    def transcript_text(self) -> str:
        return self.transcript.decode("big5")


class RegionRecord(NamedTuple):
    """One region as the explanation sees it: the columns of the console's --regions table."""

    label: int
    pixel_count: int
    bounding_box: Tuple[int, int, int, int]  # top, left, bottom, right, inclusive
    start: Tuple[int, int]  # the contour's start pixel, row and column
    grays: List[Tuple[int, int]]  # (gray, steps) for the grays 1 to 255 its contour walk met
    black_steps: int
    boundary_value_count: int
    black_contact: bool
    value: int
    outcome: str  # "painted", "several", "none" or "unfilled"
    step_limit: bool  # the walk stopped after 9000 steps, short of its start
    unfilled_pixels: int  # its pixels that stay 0


class Explanation(NamedTuple):
    """Why every pixel came out as it did: the picture in the colours of the README's "See why"
    (rows by columns by red, green, blue), each pixel's region label (0: no region) and a record
    per region, records[i] for label i + 1."""

    picture: numpy.ndarray
    labels: numpy.ndarray
    records: List[RegionRecord]


def _report(raw) -> Report:
    region_count, regions, transcript = raw
    return Report(region_count, [Region._make(region) for region in regions], transcript)


def fill(picture, *, name: str = "", explain: bool = False):
    """Fills a 2-D uint8 picture, row 0 at the top (an array, or anything numpy.asarray turns into
    one, such as a Pillow "L" image) and returns a new array of the same shape with the report;
    with explain=True also the Explanation, as a third item. name stands for the picture in the
    messages of a linefill.Error."""
    filled, raw, explanation = _linefill.fill(numpy.asarray(picture), name, explain)
    if not explain:
        return filled, _report(raw)
    rgb, labels, records = explanation
    return filled, _report(raw), Explanation(rgb, labels, [RegionRecord._make(record) for record in records])


def fill_file(input_path, output_path) -> Tuple[Report, List[str]]:
    """Converts a BMP file like the console program given the two names, and returns the report
    and the warnings about the input: the sentences the console writes on standard error."""
    raw, warnings = _linefill.fill_file(os.fsencode(input_path), os.fsencode(output_path))
    return _report(raw), warnings


def read_bitmap(path) -> Tuple[numpy.ndarray, List[str]]:
    """Reads a BMP file the way the console program does: the picture as a 2-D uint8 array, row 0
    at the top, and the warnings about its header. Pixels missing from a short file read as 255."""
    return _linefill.read_bitmap(os.fsencode(path))


def write_bitmap(path, picture) -> None:
    """Writes a 2-D uint8 picture as an 8-bit BMP with the 256-level gray palette, replacing an
    earlier file of that name only once the new one is complete."""
    _linefill.write_bitmap(os.fsencode(path), numpy.asarray(picture))

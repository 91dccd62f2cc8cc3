# The types of the extension linefill._linefill, which type checkers cannot read from the compiled
# module: its calls take and give plain tuples, which the package's __init__.py names.
from typing import List, Optional, Tuple

import numpy

# (label, boundary_value_count, black_contact, value)
_RegionTuple = Tuple[int, int, bool, int]
# (region_count, regions, transcript)
_ReportTuple = Tuple[int, List[_RegionTuple], bytes]
# (label, pixel_count, (top, left, bottom, right), (start_row, start_column), [(gray, steps), ...],
#  black_steps, boundary_value_count, black_contact, value, outcome, step_limit, unfilled_pixels)
_RecordTuple = Tuple[int, int, Tuple[int, int, int, int], Tuple[int, int], List[Tuple[int, int]], int, int, bool,
                     int, str, bool, int]
# (picture, labels, records)
_ExplanationTuple = Tuple[numpy.ndarray, numpy.ndarray, List[_RecordTuple]]

class Error(Exception):
    reason: str

def version() -> str: ...
def fill(picture: numpy.ndarray, name: str, explain: bool, thread_count: int, clean: bool,
         close_gaps: int, whole_borders: bool) -> Tuple[numpy.ndarray, _ReportTuple, Optional[_ExplanationTuple]]: ...
def clean(picture: numpy.ndarray, name: str, thread_count: int, ink: bool) -> numpy.ndarray: ...
def read_bitmap(path: bytes) -> Tuple[numpy.ndarray, List[str]]: ...
def write_bitmap(path: bytes, picture: numpy.ndarray) -> None: ...
def read_picture(path: bytes, ink: bool) -> Tuple[numpy.ndarray, List[str]]: ...
def write_picture(path: bytes, picture: numpy.ndarray) -> None: ...
def fill_file(input: bytes, output: bytes, explanation_picture: bytes, region_table: bytes, ink: bool,
              strict: bool, clean: bool, close_gaps: int, whole_borders: bool) -> Tuple[_ReportTuple, List[str]]: ...

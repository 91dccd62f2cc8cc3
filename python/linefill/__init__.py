"""Fills the black areas of a gray line drawing, held in a NumPy array or in a picture file (BMP,
PNG, JPEG, TIFF, PGM/PPM), with exactly the picture and the report lines of the linefill console
program. The work is done
by the C++ library in linefill._linefill, without the GIL; this module gives it named results.

A region is a black area of more than 5 pixels, which the labelling numbers 1, 2, ...; smaller
specks and the black pixels on the picture's outermost rows and columns belong to none.
"""
import inspect
import itertools
import os
import textwrap
import typing
from typing import Dict, List, Literal, NamedTuple, Tuple, Union, overload

import numpy
import numpy.typing

from . import _linefill
from ._linefill import Error

__all__ = ["Error", "Explanation", "Region", "RegionRecord", "Report", "clean", "fill", "fill_file", "read_bitmap",
           "read_picture", "write_bitmap", "write_picture"]

__version__ = _linefill.version()


def _fields_described(descriptions: Dict[str, str]):
    """A class decorator that gives a named tuple's fields their descriptions from one table: each
    field's own docstring, which help() shows instead of "Alias for field number 0", and the
    numpydoc Attributes section of the class's docstring, ahead of its Examples."""

    def describe(cls):
        if tuple(descriptions) != cls._fields:
            raise TypeError(f"{cls.__name__} has the fields {cls._fields}, described are {tuple(descriptions)}")
        types = typing.get_type_hints(cls)
        attributes = "Attributes\n----------\n"
        for field, description in descriptions.items():
            getattr(cls, field).__doc__ = description
            attributes += f"{field} : {inspect.formatannotation(types[field], __name__)}\n"
            attributes += textwrap.fill(description, 96, initial_indent="    ", subsequent_indent="    ") + "\n"
        summary, examples_heading, examples = inspect.cleandoc(cls.__doc__).partition("Examples\n--------\n")
        cls.__doc__ = f"{summary.rstrip()}\n\n{attributes}\n{examples_heading}{examples}"
        return cls

    return describe


@_fields_described({
    "label": "1, 2, ... in the order of the regions' first pixels, row by row",
    "boundary_value_count": "how many of the grays 1 to 255 its contour walk met",
    "black_contact": "whether the walk met black (0) beside the contour",
    "value": "the gray it is painted with; 0: closed from the nearest lines instead",
})
class Region(NamedTuple):
    """One region of a Report, with the numbers of its "L_NO=" and "mf_region[" report lines.

    Examples
    --------
    >>> import numpy
    >>> import linefill
    >>> picture = numpy.zeros((7, 7), numpy.uint8)
    >>> picture[1:6, 1:6] = 120
    >>> picture[2:5, 2:5] = 0
    >>> filled, report = linefill.fill(picture)
    >>> report.regions[0]
    Region(label=1, boundary_value_count=1, black_contact=False, value=120)
    """

    label: int
    boundary_value_count: int
    black_contact: bool
    value: int


@_fields_described({
    "region_count": "how many regions the picture holds, as the report line \"Region No.=\" says",
    "regions": "a Region per region, regions[i] for label i + 1",
    "transcript": "the console's report lines between its two prompts, each ending in a line end; "
                  "the two headings are Big5 bytes",
})
class Report(NamedTuple):
    """What a conversion reports: the regions found and the console's report lines.

    Examples
    --------
    >>> import numpy
    >>> import linefill
    >>> picture = numpy.zeros((7, 7), numpy.uint8)
    >>> picture[1:6, 1:6] = 120
    >>> picture[2:5, 2:5] = 0
    >>> filled, report = linefill.fill(picture)
    >>> report.region_count
    1
    >>> print(report.transcript_text.splitlines()[1])
    Region No.=1
    """

    region_count: int
    regions: List[Region]
    transcript: bytes

    @property
    def transcript_text(self) -> str:
        """The transcript decoded from Big5, as the console's terminal shows it."""
        return self.transcript.decode("big5")


@_fields_described({
    "label": "its label, 1, 2, ...: the same as its Region's",
    "pixel_count": "how many pixels it has",
    "bounding_box": "the rows and columns it spans: top, left, bottom, right, inclusive",
    "start": "where its contour walk starts, row and column: the rightmost pixel of its top row",
    "grays": "(gray, steps) for each of the grays 1 to 255 its contour walk met, in ascending order",
    "black_steps": "how many steps of the walk recorded black (0)",
    "boundary_value_count": "how many grays the walk met, as in its Region",
    "black_contact": "whether the walk met black, as in its Region",
    "value": "the gray it is painted with, as in its Region; 0: closed from the nearest lines",
    "outcome": "\"painted\" (one gray met), \"several\" (lines of several grays touch or leak), "
               "\"fringe\" (several grays, but one line's and its faint blends: try clean=True), \"none\" "
               "(no gray met) or \"unfilled\" (no pixel of it found a line near enough)",
    "step_limit": "whether the walk stopped after 9000 steps, short of its start",
    "unfilled_pixels": "how many of its pixels stay 0 in the filled picture",
    "closings": "how many closings of close_gaps touch it (each segment once, each corner pixel once); "
                "0 without close_gaps",
})
class RegionRecord(NamedTuple):
    """One region as the explanation sees it: the columns of the console's --regions table.

    Examples
    --------
    >>> import numpy
    >>> import linefill
    >>> picture = numpy.zeros((7, 7), numpy.uint8)
    >>> picture[1:6, 1:6] = 120
    >>> picture[2:5, 2:5] = 0
    >>> filled, report, explanation = linefill.fill(picture, explain=True)
    >>> record = explanation.records[0]
    >>> record.pixel_count, record.bounding_box, record.grays, record.outcome
    (9, (2, 2, 4, 4), [(120, 7)], 'painted')
    """

    label: int
    pixel_count: int
    bounding_box: Tuple[int, int, int, int]
    start: Tuple[int, int]
    grays: List[Tuple[int, int]]
    black_steps: int
    boundary_value_count: int
    black_contact: bool
    value: int
    outcome: str
    step_limit: bool
    unfilled_pixels: int
    closings: int


@_fields_described({
    "picture": "the picture in the colours of the README's \"See why\", rows by columns by red, green, "
               "blue (uint8), as the console's --explain writes it",
    "labels": "each pixel's region label, rows by columns; 0: the pixel belongs to no region",
    "records": "a RegionRecord per region, records[i] for label i + 1",
})
class Explanation(NamedTuple):
    """Why every pixel of a filled picture came out as it did.

    Examples
    --------
    >>> import numpy
    >>> import linefill
    >>> picture = numpy.zeros((7, 7), numpy.uint8)
    >>> picture[1:6, 1:6] = 120
    >>> picture[2:5, 2:5] = 0
    >>> filled, report, explanation = linefill.fill(picture, explain=True)
    >>> explanation.picture.shape
    (7, 7, 3)
    >>> explanation.labels[3]
    array([0, 0, 1, 1, 1, 0, 0], dtype=int32)
    """

    picture: numpy.ndarray
    labels: numpy.ndarray
    records: List[RegionRecord]


def _report(raw) -> Report:
    region_count, regions, transcript = raw
    # A page holds a hundred thousand regions: starmap makes them at about a third less cost a
    # region than Region._make.
    return Report(region_count, list(itertools.starmap(Region, regions)), transcript)


# Modes in which a Pillow image has samples wider than 8 bits, which convert('L') clips.
_WIDE_IMAGE_MODES = ("I", "F")
_CONVERT_OR_READ = "convert it with .convert('L') or read it with linefill.read_picture"


def _gray_array(picture) -> numpy.ndarray:
    """The picture as an array for the extension, which checks its shape and type, refusing first
    what numpy.asarray would turn into an array of some other meaning: a Pillow image in any mode
    but "L" (a palette image's array holds its palette indices, not its grays), colour or alpha
    channels, and lists holding what is no gray."""
    mode = getattr(picture, "mode", None)
    if isinstance(mode, str) and hasattr(picture, "convert"):
        if mode.startswith(_WIDE_IMAGE_MODES):
            raise ValueError(f"a picture is gray, 8 bits a sample; this is a PIL image in mode {mode!r}, whose "
                             "samples .convert('L') clips: read its file with linefill.read_picture, which takes "
                             "16-bit samples to 8 bits as round(v / 257)")
        if mode != "L":
            raise ValueError(f"a picture is gray; this is a PIL image in mode {mode!r}: {_CONVERT_OR_READ}")
    array = _list_of_grays(picture) if isinstance(picture, (list, tuple)) else numpy.asarray(picture)
    if array.ndim == 3:
        raise ValueError(f"a picture is a 2-D array of grays, rows by columns; this one has 3 dimensions "
                         f"{array.shape}, colour or alpha channels: {_CONVERT_OR_READ}")
    return array


def _list_of_grays(rows) -> numpy.ndarray:
    """A list of rows of grays as a uint8 array, when every value is a whole number 0 to 255; a
    list of floats is refused, since 1.0 means white to some and gray 1 to others."""
    array = numpy.asarray(rows)
    if array.size == 0:
        return array.astype(numpy.uint8)
    if array.dtype.kind not in "iu":
        raise ValueError(f"a list of rows holds whole numbers 0 to 255; this one holds {array.dtype} values "
                         f"such as {array.flat[0]!r}")
    outside = (array < 0) | (array > 255)
    if outside.any():
        at = tuple(int(index[0]) for index in numpy.nonzero(outside))
        raise ValueError(f"a list of rows holds whole numbers 0 to 255; this one holds {array[at]} at {at}")
    return array.astype(numpy.uint8)


@overload
def fill(picture: numpy.typing.ArrayLike, *, name: str = "", explain: Literal[False] = False,
         thread_count: int = 0, clean: bool = False, close_gaps: int = 0,
         whole_borders: bool = False) -> Tuple[numpy.ndarray, Report]: ...


@overload
def fill(picture: numpy.typing.ArrayLike, *, name: str = "", explain: Literal[True],
         thread_count: int = 0, clean: bool = False,
         close_gaps: int = 0, whole_borders: bool = False) -> Tuple[numpy.ndarray, Report, Explanation]: ...


@overload
def fill(picture: numpy.typing.ArrayLike, *, name: str = "", explain: bool,
         thread_count: int = 0,
         clean: bool = False, close_gaps: int = 0,
         whole_borders: bool = False) -> Union[Tuple[numpy.ndarray, Report], Tuple[numpy.ndarray, Report, Explanation]]: ...


def fill(picture, *, name="", explain=False, thread_count=0, clean=False, close_gaps=0, whole_borders=False):
    """Fills the regions of a gray line drawing in memory, as the console program fills a file.

    Returns the 2-tuple (filled, report), or with explain=True the 3-tuple (filled, report,
    explanation).

    Parameters
    ----------
    picture : array_like
        A 2-D array of uint8 grays, rows by columns, row 0 at the top: 0 is black ground, 1 to 255
        the lines. Views with any strides (slices, transposes) will do, and so will a Pillow image
        in mode "L", a list of rows of whole numbers 0 to 255, or anything numpy.asarray turns into
        a uint8 array of 2 dimensions. For a file, read_picture gives such an array. An array
        whose rows each lie side by side in memory (C order, or a slice of whole rows) is read
        where it lies, others are copied first.
    name : str, optional
        Stands for the picture in the messages of a linefill.Error, as the file name does in the
        console's.
    explain : bool, optional
        Whether to return the Explanation too (True or False; fill_file writes it to files).
    thread_count : int, optional
        The threads the work may use; 0, the default, is as many as the process may use (its
        affinity mask and CPU quota). The result is the same whatever the count.
    clean : bool, optional
        For soft and noisy drawings (anti-aliased lines, JPEG noise, a scan's paper), as the
        console's --clean: every pixel is put back to the ground (0) or to the gray of the line it
        belongs to before the fill, the line grays found from the drawing itself.
    close_gaps : int, optional
        For hand-drawn lines that do not quite meet, as the console's --close-gaps N: every gap
        of up to close_gaps pixels (1 to 16; 0, the default, none) between a line's end and a
        line is closed in the gray of the line it continues; the closings become part of the lines.
    whole_borders : bool, optional
        As the console's --whole-borders: every area is judged by the grays beside its whole
        outer border instead of the first 9000 steps of its walk round it, so that a long
        border's later grays are not missed. Only areas whose walk stopped there can differ.

    Returns
    -------
    filled : numpy.ndarray
        A new C-contiguous uint8 array of the picture's shape: the filled picture.
    report : Report
        The regions found and the console's report lines.
    explanation : Explanation
        Only with explain=True: why every pixel came out as it did.

    Raises
    ------
    TypeError
        If the picture is a file name (str, bytes or os.PathLike: fill_file and read_picture take
        files), an array that does not hold uint8 (an array is taken as it is; only lists are
        converted), explain, clean or whole_borders is not a bool, or thread_count is no int of 32
        bits.
    ValueError
        If the picture is a Pillow image in a mode other than "L" (its array would hold palette
        indices, colour or 16-bit samples), has colour or alpha channels (3 dimensions), does not
        have 2 dimensions or has 2**31 rows or columns or more, or is a list holding anything but
        whole numbers 0 to 255; or thread_count is negative.
    linefill.Error
        If the picture has more than 65535 rows or columns, the memory for the work cannot be had,
        or the picture holds more regions than can be numbered exactly.

    Examples
    --------
    >>> import numpy
    >>> import linefill
    >>> picture = numpy.zeros((7, 7), numpy.uint8)
    >>> picture[1:6, 1:6] = 120
    >>> picture[2:5, 2:5] = 0
    >>> filled, report = linefill.fill(picture)
    >>> filled[3]
    array([120, 120, 120, 120, 120, 120, 120], dtype=uint8)
    >>> report.region_count, report.regions[0].value
    (1, 120)
    >>> filled, report, explanation = linefill.fill(picture, explain=True, thread_count=1)
    >>> explanation.records[0].outcome
    'painted'
    >>> linefill.fill(picture.tolist())[0][3]  # a list of rows of grays will do too
    array([120, 120, 120, 120, 120, 120, 120], dtype=uint8)
    >>> linefill.fill("drawing.png")
    Traceback (most recent call last):
    TypeError: fill takes the pixels, not the file name 'drawing.png'; for a file use fill_file or read_picture
    """
    if isinstance(picture, (str, bytes, os.PathLike)):
        raise TypeError(f"fill takes the pixels, not the file name {picture!r}; for a file use fill_file or "
                        "read_picture")
    if not isinstance(explain, (bool, numpy.bool_)):
        raise TypeError(f"explain is True or False; this one is {explain!r}: to write the explanation picture "
                        "to a file, use fill_file(input, output, explain=name)")
    filled, raw, explanation = _linefill.fill(_gray_array(picture), name, bool(explain), thread_count,
                                              _flag(clean, "clean"), close_gaps,
                                              _flag(whole_borders, "whole_borders"))
    if not explain:
        return filled, _report(raw)
    rgb, labels, records = explanation
    return filled, _report(raw), Explanation(rgb, labels, [RegionRecord._make(record) for record in records])


def clean(picture: numpy.typing.ArrayLike, *, name: str = "", thread_count: int = 0, ink: bool = False) -> numpy.ndarray:
    """The picture as fill(picture, clean=True) cleans it before the fill, to look at.

    Every pixel becomes ground (0) or the gray of the line it belongs to: the line grays are found
    from the drawing itself (the middles of its lines), a blend of a line and the ground goes to
    the nearer, a blend of two lines to one of them, and near-black noise to 0.

    Parameters
    ----------
    picture : array_like
        A 2-D array of uint8 grays, rows by columns, taken as fill takes it (views with any
        strides, a Pillow image in mode "L", a list of rows of whole numbers 0 to 255).
    name : str, optional
        Stands for the picture in the messages of a linefill.Error.
    thread_count : int, optional
        The threads the work may use; 0, the default, is as many as the process may use. The
        result is the same whatever the count.
    ink : bool, optional
        Dark lines on light paper, as fill_file's ink: the picture is cleaned as 255 - v and
        returned inverted again, so that it looks like the input, its paper 255.

    Returns
    -------
    numpy.ndarray
        A new C-contiguous uint8 array of the picture's shape: the cleaned picture.

    Raises
    ------
    TypeError
        If the picture is a file name (read_picture reads files), an array that does not hold
        uint8, ink is not a bool, or thread_count is no int of 32 bits.
    ValueError
        As fill: a Pillow image in a mode other than "L", colour or alpha channels, not 2
        dimensions, a list holding anything but whole numbers 0 to 255; or a negative thread_count.
    linefill.Error
        If the picture has more than 65535 rows or columns or the memory for the work cannot be had.

    Examples
    --------
    >>> import numpy
    >>> import linefill
    >>> picture = numpy.zeros((9, 9), numpy.uint8)
    >>> picture[1:8, 1:8] = 120
    >>> picture[2:7, 2:7] = 0
    >>> picture[0, 1:8] = 30  # a soft fringe beside the line, nearer the ground
    >>> picture[3, 3] = 2  # noise on the ground
    >>> cleaned = linefill.clean(picture)
    >>> cleaned[0].max(), cleaned[1, 4], cleaned[3, 3]
    (0, 120, 0)
    >>> linefill.clean(255 - picture, ink=True)[1, 4]  # the same drawing in ink on white paper
    135
    """
    if isinstance(picture, (str, bytes, os.PathLike)):
        raise TypeError(f"clean takes the pixels, not the file name {picture!r}; for a file use read_picture")
    return _linefill.clean(_gray_array(picture), name, thread_count, _flag(ink, "ink"))


def _file_name(name, what: str) -> bytes:
    """A file name as the extension takes it; None names no file."""
    if name is None:
        return b""
    if isinstance(name, (bool, numpy.bool_)):
        raise TypeError(f"{what} is the name of the file to write, as the console's --{what} takes it; "
                        f"this one is {name!r}")
    return os.fsencode(name)


def _flag(value, what: str) -> bool:
    if not isinstance(value, (bool, numpy.bool_)):
        raise TypeError(f"{what} is True or False; this one is {value!r}")
    return bool(value)


def fill_file(input_path, output_path, *, explain=None, regions=None, ink=False, strict=False,
              clean=False, close_gaps=0, whole_borders=False) -> Tuple[Report, List[str]]:
    """Converts a picture file exactly as the console program given the same names and options.

    Parameters
    ----------
    input_path : str, bytes or os.PathLike
        The picture to read: BMP (8-bit gray pixels from byte 1078, the console's layout), PNG,
        JPEG, TIFF or PGM/PPM, told by its content, its samples made gray as read_picture does.
    output_path : str, bytes or os.PathLike
        The file to write, in the format its ending asks for: .png, .tif or .tiff, .pgm, and an
        8-bit BMP under any other name (.jpg and .jpeg are refused); an earlier file of that name
        is replaced only once the new one is complete.
    explain : str, bytes or os.PathLike, optional
        Where to write the explanation picture, a PNG, as the console's --explain.
    regions : str, bytes or os.PathLike, optional
        Where to write the region table, a CSV, as the console's --regions.
    ink : bool, optional
        Dark lines on light paper, as the console's --ink: the picture is inverted on the way in
        and the result on the way out, so the output keeps the input's look.
    strict : bool, optional
        As the console's --strict: an input that draws any warning is not converted, and nothing
        is written.
    clean : bool, optional
        As the console's --clean: soft and noisy pixels are put back to their line's gray or to
        the ground before the fill.
    close_gaps : int, optional
        As the console's --close-gaps N: gaps of up to this many pixels (1 to 16; 0: none) closed.
    whole_borders : bool, optional
        As the console's --whole-borders: every area is judged by its whole outer border, not
        only by the first 9000 steps of its walk round it.

    Returns
    -------
    report : Report
        The regions found and the console's report lines.
    warnings : list of str
        The warnings about the input: the sentences the console writes on standard error, for
        each way a BMP differs from its layout, for what making the samples gray lost, and for
        what the picture's content calls for (no exact-0 ground, an ink drawing, soft lines, one
        gray only, areas judged by the first 9000 steps of their border).

    Raises
    ------
    TypeError
        If a path is no str, bytes or os.PathLike (or explain or regions is a bool: fill's
        explain=True gives the Explanation in memory), or ink, strict, clean or whole_borders is
        not a bool.
    linefill.Error
        With the console's message, such as "Cannot open file...<missing.bmp>", at the first step
        that fails, and its reason where the console writes one; with strict, when the input drew
        a warning. The output and the explanation files are put in place together, and only when
        all are complete.

    Examples
    --------
    >>> import os
    >>> import tempfile
    >>> import numpy
    >>> import linefill
    >>> picture = numpy.zeros((7, 7), numpy.uint8)
    >>> picture[1:6, 1:6] = 120
    >>> picture[2:5, 2:5] = 0
    >>> folder = tempfile.TemporaryDirectory()
    >>> drawing = os.path.join(folder.name, "drawing.bmp")
    >>> linefill.write_bitmap(drawing, picture)
    >>> report, warnings = linefill.fill_file(drawing, os.path.join(folder.name, "filled.bmp"))
    >>> report.region_count, warnings
    (1, ['every line is gray 120, so every area takes 120'])
    >>> report, warnings = linefill.fill_file(drawing, os.path.join(folder.name, "filled.png"),
    ...                                       regions=os.path.join(folder.name, "regions.csv"))
    >>> linefill.read_picture(os.path.join(folder.name, "filled.png"))[0][3]
    array([120, 120, 120, 120, 120, 120, 120], dtype=uint8)
    >>> folder.cleanup()
    """
    raw, warnings = _linefill.fill_file(os.fsencode(input_path), os.fsencode(output_path),
                                        _file_name(explain, "explain"), _file_name(regions, "regions"),
                                        _flag(ink, "ink"), _flag(strict, "strict"), _flag(clean, "clean"),
                                        close_gaps, _flag(whole_borders, "whole_borders"))
    return _report(raw), warnings


def read_bitmap(path) -> Tuple[numpy.ndarray, List[str]]:
    """Reads a BMP file the way the console program does.

    Parameters
    ----------
    path : str, bytes or os.PathLike
        The file to read. Its pixel bytes are taken as grays from byte 1078, whatever its header
        says; pixels missing from a file cut short read as 255.

    Returns
    -------
    picture : numpy.ndarray
        The picture as a 2-D uint8 array, rows by columns, row 0 at the top.
    warnings : list of str
        The warnings about its header, as in fill_file.

    Raises
    ------
    TypeError
        If the path is no str, bytes or os.PathLike.
    linefill.Error
        With the console's message when the file cannot be read as a picture.

    Examples
    --------
    >>> import os
    >>> import tempfile
    >>> import numpy
    >>> import linefill
    >>> folder = tempfile.TemporaryDirectory()
    >>> path = os.path.join(folder.name, "ramp.bmp")
    >>> linefill.write_bitmap(path, numpy.arange(6, dtype=numpy.uint8).reshape(2, 3))
    >>> linefill.read_bitmap(path)
    (array([[0, 1, 2],
           [3, 4, 5]], dtype=uint8), [])
    >>> folder.cleanup()
    """
    return _linefill.read_bitmap(os.fsencode(path))


def read_picture(path, ink=False) -> Tuple[numpy.ndarray, List[str]]:
    """Reads a picture file of any format the console program reads, as the grays it works on.

    Parameters
    ----------
    path : str, bytes or os.PathLike
        The file to read, told by its content: BMP (as read_bitmap reads it), PNG, JPEG, TIFF (its
        first page) or PGM/PPM. Colour becomes gray as Pillow's convert('L') makes it (ITU-R
        601-2 luma), 16-bit samples round(v / 257), and transparency is composited over the
        ground, black, so that a fully transparent pixel is ground.
    ink : bool, optional
        Dark lines on light paper, as the console's --ink: transparency is composited over white
        and then every gray v taken as 255 - v, so that the lines carry the grays fill paints with.

    Returns
    -------
    picture : numpy.ndarray
        The picture as a 2-D uint8 array, rows by columns, row 0 at the top, as fill takes it.
    warnings : list of str
        The sentences the console writes on standard error about the file: for each way a BMP
        differs from its layout, and for what making the samples gray lost (colours of one luma,
        16-bit values that became one gray).

    Raises
    ------
    TypeError
        If the path is no str, bytes or os.PathLike, or ink is not a bool.
    linefill.Error
        With the console's message when the file cannot be read as a picture, such as
        "notes.txt is not a bitmap file.", and its reason: why a decoder refused it, or the
        formats linefill reads.

    Examples
    --------
    >>> import os
    >>> import tempfile
    >>> import numpy
    >>> import linefill
    >>> folder = tempfile.TemporaryDirectory()
    >>> path = os.path.join(folder.name, "ramp.png")
    >>> linefill.write_picture(path, numpy.array([[0, 1, 2], [3, 4, 255]], numpy.uint8))
    >>> linefill.read_picture(path)
    (array([[  0,   1,   2],
           [  3,   4, 255]], dtype=uint8), [])
    >>> linefill.read_picture(path, ink=True)[0]
    array([[255, 254, 253],
           [252, 251,   0]], dtype=uint8)
    >>> folder.cleanup()
    """
    return _linefill.read_picture(os.fsencode(path), _flag(ink, "ink"))


def write_picture(path, picture) -> None:
    """Writes a gray picture in the format its name's ending asks for, as the console writes its
    output file.

    Parameters
    ----------
    path : str, bytes or os.PathLike
        The file to write, by its ending, in any case: .png an 8-bit gray PNG, .tif or .tiff an
        8-bit gray TIFF, .pgm a binary PGM, and under any other name the BMP write_bitmap writes.
        An earlier file of that name is replaced only once the new one is complete.
    picture : array_like
        A 2-D array of uint8 grays, rows by columns, row 0 at the top, as fill takes it.

    Returns
    -------
    None

    Raises
    ------
    TypeError
        As write_bitmap.
    ValueError
        As write_bitmap.
    linefill.Error
        As write_bitmap, and for a name ending in .jpg or .jpeg, before any file is touched: a
        lossy file would change the grays it stores.

    Examples
    --------
    >>> import os
    >>> import tempfile
    >>> import numpy
    >>> import linefill
    >>> folder = tempfile.TemporaryDirectory()
    >>> path = os.path.join(folder.name, "gray.pgm")
    >>> linefill.write_picture(path, numpy.full((2, 3), 120, numpy.uint8))
    >>> open(path, "rb").read()
    b'P5\\n3 2\\n255\\nxxxxxx'
    >>> folder.cleanup()
    """
    _linefill.write_picture(os.fsencode(path), _gray_array(picture))


def write_bitmap(path, picture) -> None:
    """Writes a picture as the console program writes its output file.

    Parameters
    ----------
    path : str, bytes or os.PathLike
        The file to write; an earlier file of that name is replaced only once the new one is
        complete.
    picture : array_like
        A 2-D array of uint8 grays, rows by columns, row 0 at the top, as fill takes it.

    Returns
    -------
    None
        The file holds an 8-bit BMP with the 256-level gray palette, its pixels from byte 1078.

    Raises
    ------
    TypeError
        As fill, if the picture is an array that does not hold uint8, or if the path is no str,
        bytes or os.PathLike.
    ValueError
        As fill, if the picture is a Pillow image in a mode other than "L", has colour or alpha
        channels or does not have 2 dimensions, has 2**31 rows or columns or more, or is a list
        holding anything but whole numbers 0 to 255.
    linefill.Error
        If the picture has more than 65535 rows or columns, or with the console's message, such as
        "Cannot write file...<out.bmp>", when the file cannot be written.

    Examples
    --------
    >>> import os
    >>> import tempfile
    >>> import numpy
    >>> import linefill
    >>> folder = tempfile.TemporaryDirectory()
    >>> path = os.path.join(folder.name, "gray.bmp")
    >>> linefill.write_bitmap(path, numpy.full((7, 7), 120, numpy.uint8))
    >>> os.path.getsize(path)  # the header and palette, then 7 rows padded to 8 bytes
    1134
    >>> folder.cleanup()
    """
    _linefill.write_bitmap(os.fsencode(path), _gray_array(picture))

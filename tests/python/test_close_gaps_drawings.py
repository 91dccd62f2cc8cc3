# The gap closing on drawings made by the tools people draw with: outlines drawn as pieces with
# gaps of ground between them (the stroke stops short), anti-aliased by OpenCV or by Pillow at 4
# times the size scaled down by averaging, saved as PNG and filled from the file with clean=True
# and close_gaps=N; each area compared with the same outlines drawn whole and aliased (what the
# user meant) and drawn whole, soft and cleaned alike.

import cv2
import numpy
import pytest
from PIL import Image

import linefill
from tool_drawings import HEIGHT, WIDTH, contour_map, ellipse_points, saved, shapes_apart, with_opencv, with_pillow

SPACING = 90  # pixels of outline between one gap and the next, about


def outlines(drawn):
    """Each outline as the corners of a closed polygon (an ellipse as 90 points round it)."""
    return [(ellipse_points(geometry)[:-1] if kind == "ellipse" else numpy.asarray(geometry, float), gray, width)
            for kind, geometry, gray, width in drawn]


def along(corners, lengths, at):
    """The point at arc length at (taken round the closed polygon) from its first corner."""
    at %= lengths[-1]
    edge = min(int(numpy.searchsorted(lengths, at, side="right")) - 1, len(corners) - 1)
    share = (at - lengths[edge]) / max(lengths[edge + 1] - lengths[edge], 1e-9)
    return corners[edge] + share * (corners[(edge + 1) % len(corners)] - corners[edge])


def piece(corners, lengths, start, end):
    """The polyline from arc length start to end (end > start, perhaps round past the first
    corner): its two ends and the corners between."""
    perimeter = lengths[-1]
    points = [along(corners, lengths, start)]
    for lap in (0, perimeter):
        points += [corners[k % len(corners)] for k in range(len(corners)) if start < lengths[k] + lap < end]
    return numpy.array(points + [along(corners, lengths, end)])


def cut(drawn, largest_closed, random, reach):
    """The outlines as closed polygons, and as pieces with gaps between them: one gap about every
    SPACING pixels, one in three outlines with one gap of largest_closed + 1 to + 3 pixels of
    ground and the others 1 to largest_closed, a polygon's gaps at a corner by turns. Gaps closer
    to each other than four times the widest are left out, so that each is measured on its own,
    and so are those on the picture's edge (where a contour runs along it: no stroke there).
    A piece's stroke reaches reach(width) beyond its end (a round end's half width) and covers a
    pixel by half only a pixel further on. Returns the whole outlines, the pieces and the gaps as
    (middle x, y, ground pixels wanted, stroke width)."""
    whole, pieces, gaps = [], [], []
    for corners, gray, width in outlines(drawn):
        closed = numpy.vstack([corners, corners[:1]])
        lengths = numpy.concatenate([[0], numpy.cumsum(numpy.hypot(*numpy.diff(closed, axis=0).T))])
        whole.append(("polygon", corners, gray, width))
        count = max(1, int(lengths[-1] // SPACING))
        middles = (random.uniform(0, lengths[-1]) + lengths[-1] * numpy.arange(count) / count) % lengths[-1]
        if len(corners) <= 6 and random.random() < 0.5:
            middles[0] = lengths[int(random.integers(len(corners)))]
        wide = int(random.integers(count)) if random.random() < 1 / 3 else -1
        kept = []
        for index, middle in enumerate(numpy.sort(middles)):
            ground = int(random.integers(largest_closed + 1, largest_closed + 4) if index == wide
                         else random.integers(1, largest_closed + 1))
            x, y = along(corners, lengths, middle)
            too_near = any(numpy.hypot(x - gx, y - gy) < 4 * (largest_closed + 3) for gx, gy, _, _ in gaps)
            if too_near or min(x, y, WIDTH - x, HEIGHT - y) < 4:
                continue
            gaps.append((x, y, ground, width))
            kept.append((middle, ground))
        if not kept:
            pieces.append(("polygon", corners, gray, width))
        for (middle, ground), (next_middle, next_ground) in zip(kept, kept[1:] + kept[:1]):
            end = next_middle + (lengths[-1] if next_middle <= middle else 0)
            start, stop = middle + (ground + 1) / 2 + reach(width), end - (next_ground + 1) / 2 - reach(width)
            pieces.append(("polyline", piece(corners, lengths, start, stop), gray, width))
    return whole, pieces, gaps


def gap_across(closed, open_, row, column, radius):
    """The ground pixels across a gap, from the 8-connected pieces of line within radius of
    (row, column) in open_ (a soft 1-pixel line covers its pixels by half only corner to corner):
    each piece beside a pixel that is line in closed and ground in open_ is a side of the gap,
    measured to its nearest other piece; the widest of those, rounded, less one. None where one
    piece borders the whole gap (it holds together there)."""
    top, left = max(0, int(row - radius)), max(0, int(column - radius))
    window = (slice(top, int(row + radius) + 2), slice(left, int(column + radius) + 2))
    lines = (open_[window] != 0).astype(numpy.uint8)
    taken = ((closed[window] != 0) & (lines == 0)).astype(numpy.uint8)
    count, pieces = cv2.connectedComponents(lines, connectivity=8)
    beside = cv2.dilate(taken, numpy.ones((3, 3), numpy.uint8)) & lines
    sides = set(numpy.unique(pieces[beside != 0]))
    if len(sides) < 2:
        return None
    places = [numpy.argwhere(pieces == label) for label in range(count)]
    widest = 0.0
    for side in sides:
        others = numpy.vstack([places[label] for label in range(1, count) if label != side])
        distances = numpy.hypot(*(places[side][:, None, :] - others[None, :, :]).transpose(2, 0, 1))
        widest = max(widest, distances.min())
    return int(round(widest)) - 1


def inner_pixels(picture):
    """The pixels more than 2 from every line pixel."""
    near = cv2.dilate((picture != 0).astype(numpy.uint8), numpy.ones((5, 5), numpy.uint8))
    return near == 0


def joins(labels, truth_labels, inner, row, column, radius):
    """Whether a region of labels holds inner pixels of two areas of the truth within radius (the
    soft lines lie a fraction of a pixel off the aliased ones)."""
    top, left = max(0, int(row - radius)), max(0, int(column - radius))
    window = (slice(top, int(row + radius) + 2), slice(left, int(column + radius) + 2))
    at = inner[window]
    pairs = {(a, b) for a, b in zip(labels[window][at], truth_labels[window][at]) if a and b}
    regions = [a for a, _ in pairs]
    return len(regions) != len(set(regions))


def pieces_of(labels, at):
    """How many regions hold at least max(10, 1 %) of the pixels at."""
    _, counts = numpy.unique(labels[at][labels[at] != 0], return_counts=True)
    return int((counts >= max(10, at.sum() // 100)).sum())


def measure(truth, soft, soft_cut, drawn, drawn_cut, gaps, largest_closed, folder):
    """One drawing's figures, the cut soft drawing filled from its file. A gap's width is the one
    drawn: where the soft strokes cover at least half a pixel (drawn, drawn_cut)."""
    figures = dict.fromkeys(("areas", "closable", "right", "soft_closable", "soft_right", "false_closings",
                             "wide", "wide_open", "wide_cleaned", "wide_cleaned_open"), 0)
    linefill.fill_file(saved(soft_cut, folder / "cut.png"), folder / "out.png", clean=True, close_gaps=largest_closed)
    result, _ = linefill.read_picture(folder / "out.png")
    closed_labels = linefill.fill(soft_cut, clean=True, close_gaps=largest_closed, explain=True)[2].labels
    open_labels = linefill.fill(soft_cut, clean=True, explain=True)[2].labels
    cleaned = linefill.clean(soft_cut)
    truth_filled, _, truth_explanation = linefill.fill(truth, explain=True)
    soft_filled, _, soft_explanation = linefill.fill(soft, clean=True, explain=True)
    labels = truth_explanation.labels
    inner = inner_pixels(truth)
    widest = numpy.full(len(truth_explanation.records) + 1, -1)
    for x, y, _, width in gaps:
        row, column = y - 0.5, x - 0.5
        across = gap_across(drawn, drawn_cut, row, column, largest_closed + width + 5)
        if across is None:
            continue
        near = labels[max(0, int(row - across / 2 - 8)) : int(row + across / 2 + 9),
                      max(0, int(column - across / 2 - 8)) : int(column + across / 2 + 9)]
        touched = numpy.unique(near[near != 0])
        widest[touched] = numpy.maximum(widest[touched], across)
        reach = across / 2 + 8
        if across <= largest_closed or not joins(open_labels, labels, inner, row, column, reach):
            continue
        figures["wide"] += 1
        still_open = joins(closed_labels, labels, inner, row, column, reach)
        figures["wide_open"] += still_open
        once_cleaned = gap_across(drawn, cleaned, row, column, largest_closed + width + 5)
        if once_cleaned is not None and once_cleaned > largest_closed:
            figures["wide_cleaned"] += 1
            figures["wide_cleaned_open"] += still_open
    for record in truth_explanation.records:
        at = inner & (labels == record.label)
        if at.sum() < 20:
            continue
        crossed = ((closed_labels == 0) & (open_labels != 0) & at).any()
        figures["false_closings"] += crossed or pieces_of(closed_labels, at) > pieces_of(open_labels, at)
        if record.outcome != "painted":
            continue
        figures["areas"] += 1
        if widest[record.label] > largest_closed:
            continue
        figures["closable"] += 1
        figures["right"] += (result[at] == truth_filled[at]).mean() >= 0.98
        soft_labels, counts = numpy.unique(soft_explanation.labels[at], return_counts=True)
        soft_label = soft_labels[counts.argmax()]
        if soft_label == 0 or soft_explanation.records[soft_label - 1].outcome != "painted":
            continue
        figures["soft_closable"] += 1
        figures["soft_right"] += (result[at] == soft_filled[at]).mean() >= 0.98
    return figures


# Each tool: how it draws soft, and how far its stroke reaches beyond its end: OpenCV rounds the
# ends of strokes wider than a pixel, Pillow cuts them square. The truth is the whole outlines
# drawn aliased by OpenCV with 4-connected steps (Pillow's and OpenCV's 8-connected 1-pixel lines
# let black through at every step).
TOOLS = {
    "opencv_aa": (lambda d: with_opencv(d, True), lambda width: width / 2),
    "pillow_4x_box": (lambda d: with_pillow(d, 4, Image.BOX), lambda width: 0),
}
# Each family and its seeds: a contour map paints only the areas inside its innermost rings (each
# band between two levels meets two grays), so it is drawn more often.
FAMILIES = {"shapes": (shapes_apart, range(1, 5)), "contours": (contour_map, range(1, 9))}
# The shares that must come out right, of the areas whose gaps are all at most N: as the aliased
# whole drawing paints them, and as the whole drawing drawn soft and cleaned alike does. The aim
# is 99 %; where a case falls short of it the figure is the one measured, so that the test still
# catches it getting worse. Short of it against the aliased drawing, for the cleaning's sake: the
# whole drawing cleaned alike paints those areas no better (1-pixel lines whose brightest places
# fall a level or a few short of their gray: OpenCV's never quite reach it, nor does a Pillow
# line that nowhere covers a whole pixel).
LEAST_SHARES = {
    ("opencv_aa", "shapes", 4): (0.95, 0.99),
    ("opencv_aa", "shapes", 5): (0.97, 0.99),
    ("pillow_4x_box", "shapes", 4): (0.95, 0.99),
    ("pillow_4x_box", "shapes", 5): (0.97, 0.99),
}


@pytest.mark.parametrize("largest_closed", (4, 5))
@pytest.mark.parametrize("family", FAMILIES)
@pytest.mark.parametrize("tool", TOOLS)
def test_drawings_cut_as_tools_draw_them_fill_as_drawn_whole(tool, family, largest_closed, tmp_path):
    draw_soft, reach = TOOLS[tool]
    make, seeds = FAMILIES[family]
    total = {}
    for seed in seeds:
        whole, pieces, gaps = cut(make(seed), largest_closed, numpy.random.default_rng(seed), reach)
        covered = [draw_soft([(kind, geometry, 255, width) for kind, geometry, _, width in strokes]) >= 128
                   for strokes in (whole, pieces)]
        truth = with_opencv(whole, False, four_connected=True)
        figures = measure(truth, draw_soft(whole), draw_soft(pieces), *covered, gaps, largest_closed, tmp_path)
        total = {name: total.get(name, 0) + value for name, value in figures.items()}
    print(f"close_gaps={largest_closed} {family} {tool}: {total}")
    least_share, least_soft_share = LEAST_SHARES.get((tool, family, largest_closed), (0.99, 0.99))
    assert total["closable"] >= 20 and total["soft_closable"] >= 20
    assert total["right"] >= least_share * total["closable"]
    assert total["soft_right"] >= least_soft_share * total["soft_closable"]
    assert total["false_closings"] == 0
    assert total["wide_cleaned"] > 0 and total["wide_cleaned_open"] == total["wide_cleaned"]

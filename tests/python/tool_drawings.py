# Drawings as the tools people draw with make them, for the tests that fill them: outlines of
# shapes and contour maps as geometry, drawn by OpenCV (aliased or anti-aliased) or by Pillow (at
# the size or larger and scaled down), and saved as PNG or JPEG.

import cv2
import numpy
from PIL import Image, ImageDraw

WIDTH, HEIGHT = 400, 300
GRAYS = (48, 72, 96, 120, 144, 168, 192, 216, 240)
SUBPIXEL_BITS = 4  # OpenCV's coordinates in sixteenths of a pixel


def shapes(seed, widths=(2, 5)):
    """Outlines of ellipses and polygons in several grays, some nested, as (kind, points or
    ellipse, gray, line width) in pixels, the widths from the first up to the last."""
    random = numpy.random.default_rng(seed)
    drawn = []
    for _ in range(9):
        middle = random.uniform((40, 40), (WIDTH - 40, HEIGHT - 40))
        radius = random.uniform(22, 60)
        gray = int(random.choice(GRAYS))
        for scale in (1.0, random.uniform(0.35, 0.5)) if random.random() < 0.6 else (1.0,):
            width = int(random.integers(*widths))
            if random.random() < 0.5:
                axes = radius * scale * random.uniform(0.6, 1.0, 2)
                drawn.append(("ellipse", (middle, axes, random.uniform(0, 180)), gray, width))
            else:
                corners = int(random.integers(3, 7))
                angles = numpy.sort(random.uniform(0, 2 * numpy.pi, corners))
                points = middle + radius * scale * numpy.stack([numpy.cos(angles), numpy.sin(angles)], 1)
                drawn.append(("polygon", points, gray, width))
            gray = int(random.choice(GRAYS)) if random.random() < 0.5 else gray
    return drawn


def shapes_apart(seed, widths=(1, 4)):
    """A 4 x 3 grid of outlines that touch no other, as shapes gives them: in each cell an ellipse
    or a polygon and, by turns, another nested in it at least 10 pixels inside, each in a gray of
    its own."""
    random = numpy.random.default_rng(seed)
    drawn = []
    for cell in range(12):
        middle = numpy.array([50 + 100 * (cell % 4), 50 + 100 * (cell // 4)], float) + random.uniform(-4, 4, 2)
        radius = 44.0
        for _ in range(2):
            gray, width = int(random.choice(GRAYS)), int(random.integers(*widths))
            if random.random() < 0.5:
                axes = radius * random.uniform(0.7, 1.0, 2)
                drawn.append(("ellipse", (middle, axes, random.uniform(0, 180)), gray, width))
                inside = axes.min()
            else:
                corners = int(random.integers(3, 7))
                angles = numpy.sort(random.uniform(0, 2 * numpy.pi, corners))
                drawn.append(("polygon", middle + radius * numpy.stack([numpy.cos(angles), numpy.sin(angles)], 1),
                              gray, width))
                inside = radius * numpy.cos(numpy.diff(numpy.append(angles, angles[0] + 2 * numpy.pi)).max() / 2)
            radius = min(0.45 * radius, inside - 10)
            if radius < 10 or random.random() < 0.4:
                break
    return drawn


def contour_map(seed):
    """The contour lines of a smooth height field, each level in its own gray, 16 apart: as
    (kind, points, gray, line width), the lines as OpenCV traces them at 4 times the size."""
    random = numpy.random.default_rng(seed)
    rows, columns = numpy.mgrid[0 : HEIGHT * 4, 0 : WIDTH * 4] / 4.0
    field = numpy.zeros(rows.shape)
    for _ in range(6):
        row, column = random.uniform(0, HEIGHT), random.uniform(0, WIDTH)
        spread = random.uniform(40, 100)
        field += random.uniform(-1, 1) * numpy.exp(-((rows - row) ** 2 + (columns - column) ** 2) / (2 * spread**2))
    drawn = []
    for level in range(-6, 7):
        inside = (field > level * 0.15 + 0.075).astype(numpy.uint8)
        contours, _ = cv2.findContours(inside, cv2.RETR_LIST, cv2.CHAIN_APPROX_SIMPLE)
        for contour in contours:
            if len(contour) > 4:
                drawn.append(("polygon", contour[:, 0, :] / 4.0, 128 + 16 * level, 2))
    return drawn


def ellipse_points(ellipse, count=90):
    """An ellipse (middle, axes, angle in degrees) as count points round it, the first repeated
    last."""
    (x, y), (a, b), angle = ellipse
    t = numpy.linspace(0, 2 * numpy.pi, count)
    cos, sin = numpy.cos(numpy.radians(angle)), numpy.sin(numpy.radians(angle))
    return numpy.stack([x + a * numpy.cos(t) * cos - b * numpy.sin(t) * sin,
                        y + a * numpy.cos(t) * sin + b * numpy.sin(t) * cos], 1)


def with_opencv(drawn, anti_aliased, four_connected=False):
    """Drawn by OpenCV with LINE_AA or, aliased, LINE_8 (LINE_4 when four_connected: a 1-pixel
    line's steps then share a side, which no black area passes): ellipses, closed polygons and
    open polylines (a stroke that stops)."""
    picture = numpy.zeros((HEIGHT, WIDTH), numpy.uint8)
    line_type = cv2.LINE_AA if anti_aliased else cv2.LINE_4 if four_connected else cv2.LINE_8
    one = 1 << SUBPIXEL_BITS
    for kind, geometry, gray, width in drawn:
        if kind == "ellipse":
            middle, axes, angle = geometry
            cv2.ellipse(picture, tuple(int(v) for v in numpy.round((middle - 0.5) * one)),
                        tuple(int(v) for v in numpy.round(axes * one)), angle, 0, 360, gray, width, line_type,
                        SUBPIXEL_BITS)
        else:
            points = numpy.round((geometry - 0.5) * one).astype(numpy.int32)
            cv2.polylines(picture, [points], kind == "polygon", gray, width, line_type, SUBPIXEL_BITS)
    return picture


def with_pillow(drawn, scale, resample=None):
    """Drawn by Pillow at scale times the size, then scaled down with the given filter (None:
    Pillow's default, bicubic)."""
    image = Image.new("L", (WIDTH * scale, HEIGHT * scale))
    draw = ImageDraw.Draw(image)
    for kind, geometry, gray, width in drawn:
        if kind == "ellipse":
            points = [tuple(point) for point in ellipse_points(geometry)]
        elif kind == "polygon":
            points = [tuple(point) for point in geometry] + [tuple(geometry[0])]
        else:
            points = [tuple(point) for point in geometry]
        draw.line([(x * scale, y * scale) for x, y in points], fill=gray, width=width * scale, joint="curve")
    if scale == 1:
        return numpy.asarray(image)
    return numpy.asarray(image.resize((WIDTH, HEIGHT)) if resample is None else image.resize((WIDTH, HEIGHT), resample))


def saved(picture, path, mode="L", quality=None):
    image = Image.fromarray(picture, mode)
    if quality is None:
        image.save(path, format="PNG")
    else:
        image.save(path, format="JPEG", quality=quality)
    return path

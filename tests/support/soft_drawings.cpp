// The drawings of the cleaning's tests: strokes and a height field's contour lines sampled once a
// pixel and SAMPLES_A_SIDE times a side, and from the fine samples the pictures tools make of them.
#include "tests/support/soft_drawings.h"

#include <jpeglib.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <numbers>
#include <random>
#include <stdexcept>

namespace linefill::detail {

namespace {

// Makes seeded test drawings and the degraded pictures derived from them. Shapes and letters
// become lists of strokes that are painted at one sample a pixel and again at SAMPLES_A_SIDE,
// while the contour map evaluates its field directly at both scales. Geometry is in pixel units
// throughout and only the sampling differs, so the two pictures of a Drawing lie exactly on each
// other. The smoothing functions average the fine samples down to pixels through one shared
// filter, and paper, inversion and JPEG work on such results. Sample 0 means ground, so a line
// needs a gray above 0.
struct Point {
    double x;
    double y;
};

// Consecutive points are joined by straight segments; the width is in pixels whatever the scale. A
// closed outline repeats its first point at the end.
struct Stroke {
    std::vector<Point> points;
    double width;
    uint8_t gray;
};

// The grays of the shapes and letters: far enough apart that JPEG's noise leaves them apart.
constexpr uint8_t PALETTE[] = {48, 72, 96, 120, 144, 168, 192, 216, 240};

// The samples start at 0, the ground. The sides are widened before multiplying so that the product
// cannot overflow 32 bits.
GrayPicture blank(int32_t width, int32_t height)
{
    return GrayPicture{width, height, std::vector<uint8_t>(static_cast<size_t>(width) * static_cast<size_t>(height))};
}

// Projects p on the line through a and b and clamps the place to the segment, which rounds the
// ends of strokes. For a = (0, 0), b = (10, 0), p = (13, 4), t is 1.3 clamped to 1 and the
// distance is 5. If a and b coincide, t is 0 and the distance is that to a.
double distance_to_segment(Point p, Point a, Point b)
{
    double dx = b.x - a.x;
    double dy = b.y - a.y;
    double length_squared = dx * dx + dy * dy;
    double t = length_squared > 0 ? std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / length_squared, 0.0, 1.0) : 0.0;
    return std::hypot(p.x - a.x - t * dx, p.y - a.y - t * dy);
}

// Draws the stroke over the samples whose middles lie within half its width of it; the picture
// holds scale samples a pixel each way.
void draw_stroke(GrayPicture& picture, int32_t scale, const Stroke& stroke)
{
    double reach = stroke.width / 2;
    for (size_t i = 0; i + 1 < stroke.points.size(); ++i) {
        Point a = stroke.points[i];
        Point b = stroke.points[i + 1];
        // Only the segment's bounding box, widened by reach and cut to the picture, is visited.
        // Rounding down here and up in last can only add samples, which the distance test then
        // turns away. A stroke partly outside the picture is clipped.
        auto first = [&](double low) { return std::max(0, static_cast<int32_t>(std::floor((low - reach) * scale))); };
        auto last = [&](double high, int32_t size) {
            return std::min(size - 1, static_cast<int32_t>(std::ceil((high + reach) * scale)));
        };
        for (int32_t row = first(std::min(a.y, b.y)); row <= last(std::max(a.y, b.y), picture.height); ++row) {
            for (int32_t column = first(std::min(a.x, b.x)); column <= last(std::max(a.x, b.x), picture.width);
                 ++column) {
                // Turns a sample's index into pixel units at its middle: column 5 at scale 4 lies
                // at 5.5 / 4 = 1.375.
                Point middle{(column + 0.5) / scale, (row + 0.5) / scale};
                if (distance_to_segment(middle, a, b) <= reach)
                    picture.samples[static_cast<size_t>(row) * static_cast<size_t>(picture.width) +
                                    static_cast<size_t>(column)] = stroke.gray;
            }
        }
    }
}

// Both pictures get the strokes in the same order, so where strokes cross, the same one lies on
// top at either scale.
Drawing draw_strokes(int32_t width, int32_t height, const std::vector<Stroke>& strokes)
{
    Drawing drawing{blank(width, height), blank(width * SAMPLES_A_SIDE, height * SAMPLES_A_SIDE)};
    for (const Stroke& stroke : strokes) {
        draw_stroke(drawing.aliased, 1, stroke);
        draw_stroke(drawing.samples, SAMPLES_A_SIDE, stroke);
    }
    return drawing;
}

// Points along an ellipse from angle first to last in degrees, 0 to the right and 90 downwards.
std::vector<Point> arc(Point middle, double x_radius, double y_radius, double first, double last)
{
    std::vector<Point> points;
    // One step for every 5 degrees, but at least 8: a full circle gets 72, and the sweep of -310
    // gets 62. The absolute value lets an arc run backwards.
    int32_t steps = std::max(8, static_cast<int32_t>(std::abs(last - first) / 5));
    for (int32_t step = 0; step <= steps; ++step) {
        double angle = (first + (last - first) * step / steps) * std::numbers::pi / 180;
        points.push_back({middle.x + x_radius * std::cos(angle), middle.y + y_radius * std::sin(angle)});
    }
    return points;
}

std::vector<Point> joined(std::vector<Point> points, const std::vector<Point>& more)
{
    points.insert(points.end(), more.begin(), more.end());
    return points;
}

// The strokes of a letter in a box of 1 x 1, y downwards.
std::vector<std::vector<Point>> glyph(char letter)
{
    // Half a letter's outline: a straight top, a half circle and a straight bottom. bowl(0, 0.5,
    // 0.8) has radius 0.25 around (0.55, 0.25), so its rightmost point is at 0.8.
    auto bowl = [](double top, double bottom, double right) {
        double middle = (top + bottom) / 2;
        double radius = (bottom - top) / 2;
        return joined(
            joined({{0.1, top}, {right - radius, top}}, arc({right - radius, middle}, radius, radius, -90, 90)),
            {{right - radius, bottom}, {0.1, bottom}});
    };
    switch (letter) {
    case 'A': return {{{0, 1}, {0.5, 0}, {1, 1}}, {{0.22, 0.6}, {0.78, 0.6}}};
    case 'B': return {{{0.1, 0}, {0.1, 1}}, bowl(0, 0.5, 0.8), bowl(0.5, 1, 0.9)};
    case 'D': return {{{0.1, 0}, {0.1, 1}}, bowl(0, 1, 0.95)};
    case 'O': return {arc({0.5, 0.5}, 0.45, 0.5, 0, 360)};
    case 'P': return {{{0.1, 0}, {0.1, 1}}, bowl(0, 0.56, 0.85)};
    case 'R': return {{{0.1, 0}, {0.1, 1}}, bowl(0, 0.56, 0.85), {{0.45, 0.56}, {0.95, 1}}};
    case '4': return {{{0.7, 1}, {0.7, 0}, {0, 0.68}, {1, 0.68}}};
    case '8': return {arc({0.5, 0.26}, 0.32, 0.26, 0, 360), arc({0.5, 0.74}, 0.42, 0.26, 0, 360)};
    // Every other letter is drawn as an e: the bar ends at (0.92, 0.55), where the arc starts,
    // goes over the top and stops at -310 degrees, leaving a gap of 50 degrees at the lower right.
    default: return {joined({{0.08, 0.55}, {0.92, 0.55}}, arc({0.5, 0.55}, 0.42, 0.45, 0, -310))};
    }
}

// A closed outline: a ring, a rectangle turned by angle or a triangle, within radius of middle.
std::vector<Point> outline(int32_t kind, Point middle, double radius, double angle, double spread)
{
    // The corners are angles on the circle around middle. Opposite rectangle corners are 180
    // degrees apart, so any spread leaves right angles; with angle 0, spread 1 puts them at 35,
    // 145, 215 and -35. A triangle is equilateral at spread 1, and at 1.4 has corners at 0, 130
    // and 230.
    std::vector<double> corners;
    if (kind == 0) return arc(middle, radius, radius, 0, 360);
    if (kind == 1)
        corners = {angle + 35 * spread, angle + 180 - 35 * spread, angle + 180 + 35 * spread, angle - 35 * spread};
    if (kind == 2) corners = {angle, angle + 120 + 25 * (spread - 1), angle + 240 - 25 * (spread - 1)};
    std::vector<Point> points;
    for (double corner : corners) {
        double radians = corner * std::numbers::pi / 180;
        points.push_back({middle.x + radius * std::cos(radians), middle.y + radius * std::sin(radians)});
    }
    // Closes the outline. This needs at least one corner, so kind must be 0, 1 or 2.
    points.push_back(points.front());
    return points;
}

// Rounds before clamping, so 254.6 gives 255 and -3 gives 0 instead of wrapping round in the cast.
uint8_t clamped(double value) { return static_cast<uint8_t>(std::clamp(std::lround(value), 0L, 255L)); }

// Each pixel becomes the weighted mean of its own samples and of those up to reach samples beyond
// its edges. The weight of a sample is the product of weight at its vertical and at its horizontal
// offset from the pixel's middle, in pixels.
template <typename Weight>
GrayPicture filtered(const Drawing& drawing, int32_t reach, Weight weight)
{
    GrayPicture picture = blank(drawing.aliased.width, drawing.aliased.height);
    const GrayPicture& samples = drawing.samples;
    for (int32_t row = 0; row < picture.height; ++row) {
        for (int32_t column = 0; column < picture.width; ++column) {
            double sum = 0;
            double weights = 0;
            // With 4 samples a side, row 2 and reach 2 this runs over sample rows 6 to 13, the
            // pixel's own being 8 to 11.
            for (int32_t sample_row = row * SAMPLES_A_SIDE - reach; sample_row < (row + 1) * SAMPLES_A_SIDE + reach;
                 ++sample_row) {
                for (int32_t sample_column = column * SAMPLES_A_SIDE - reach;
                     sample_column < (column + 1) * SAMPLES_A_SIDE + reach; ++sample_column) {
                    // For row 2, sample row 8 gives 8.5 / 4 - 2.5 = -0.375, and the pixel's own
                    // four offsets are symmetric around 0.
                    double w = weight((sample_row + 0.5) / SAMPLES_A_SIDE - row - 0.5) *
                               weight((sample_column + 0.5) / SAMPLES_A_SIDE - column - 0.5);
                    // Samples outside the picture add neither gray nor weight, so pixels at the
                    // border are not pulled towards 0. The pixel's own samples are always inside,
                    // which keeps weights above 0 for both filters used here.
                    if (w <= 0 || sample_row < 0 || sample_column < 0 || sample_row >= samples.height ||
                        sample_column >= samples.width)
                        continue;
                    sum += w * samples.samples[static_cast<size_t>(sample_row) * static_cast<size_t>(samples.width) +
                                               static_cast<size_t>(sample_column)];
                    weights += w;
                }
            }
            picture
                .samples[static_cast<size_t>(row) * static_cast<size_t>(picture.width) + static_cast<size_t>(column)] =
                clamped(sum / weights);
        }
    }
    return picture;
}

}  // namespace

// All choices come from one generator in sequence, so adding, removing or moving a draw changes
// the shapes after it. Both sides must be at least 60, or the range for the middles turns round.
Drawing draw_shapes(int32_t width, int32_t height, uint32_t seed)
{
    std::mt19937 random(seed);
    auto uniform = [&](double low, double high) { return std::uniform_real_distribution<double>(low, high)(random); };
    auto pick = [&](int32_t count) { return std::uniform_int_distribution<int32_t>(0, count - 1)(random); };
    std::vector<Stroke> strokes;
    for (int32_t shape = 0; shape < 10; ++shape) {
        // The middle keeps 30 pixels from the border but the radius can reach 70, so some shapes
        // run off the picture and are clipped.
        Point middle{uniform(30, width - 30), uniform(30, height - 30)};
        double radius = uniform(22, 70);
        double angle = uniform(0, 360);
        double spread = uniform(0.6, 1.4);
        int32_t kind = pick(3);
        double line_width = uniform(2, 4);
        uint8_t gray = PALETTE[pick(9)];
        strokes.push_back({outline(kind, middle, radius, angle, spread), line_width, gray});
        // Two shapes in three get a smaller one around the same middle. Half of these keep the
        // outer gray; the others draw one from the palette, which may happen to be the same.
        if (pick(3) > 0) {
            uint8_t inner_gray = pick(2) == 0 ? gray : PALETTE[pick(9)];
            strokes.push_back({outline(pick(3), middle, radius * uniform(0.3, 0.45), uniform(0, 360), spread),
                               uniform(2, 4), inner_gray});
        }
    }
    return draw_strokes(width, height, strokes);
}

Drawing draw_letters(int32_t width, int32_t height, uint32_t seed)
{
    std::mt19937 random(seed);
    auto uniform = [&](double low, double high) { return std::uniform_real_distribution<double>(low, high)(random); };
    auto pick = [&](int32_t count) { return std::uniform_int_distribution<int32_t>(0, count - 1)(random); };
    const char letters[] = "ABDOPR48e";
    std::vector<Stroke> strokes;
    double letter_height = uniform(44, 60);
    // Rows go on while a whole letter fits above the bottom margin. With height 200 and letters 50
    // high, tops are 14 and 86; the next, 158, would end at 208, past 190.
    for (double top = 14; top + letter_height < height - 10; top += letter_height + 22) {
        double letter_width = letter_height * 0.72;
        for (double left = 12 + uniform(0, 10); left + letter_width < width - 10; left += letter_width + 18) {
            uint8_t gray = PALETTE[pick(9)];
            double stroke_width = letter_height * uniform(0.1, 0.15);
            // The nine picks cover the nine letters and never the string's closing null. All
            // strokes of a letter share its gray and width.
            for (const std::vector<Point>& unit_stroke : glyph(letters[pick(9)])) {
                // Only the points are stretched to the letter's box. The stroke width is set in
                // pixels, so the narrower box does not thin the upright strokes.
                Stroke stroke{{}, stroke_width, gray};
                for (Point p : unit_stroke)
                    stroke.points.push_back({left + p.x * letter_width, top + p.y * letter_height});
                strokes.push_back(stroke);
            }
        }
    }
    return draw_strokes(width, height, strokes);
}

// The field is a sum of seven Gaussian bumps, hills or hollows by the sign of their height. Lines
// are found sample by sample from the field, not traced as strokes, so each keeps about the same
// width on steep and gentle ground.
Drawing draw_contour_map(int32_t width, int32_t height, uint32_t seed)
{
    std::mt19937 random(seed);
    auto uniform = [&](double low, double high) { return std::uniform_real_distribution<double>(low, high)(random); };
    struct Bump {
        Point middle;
        double height;
        double spread;
    };
    std::vector<Bump> bumps;
    for (int32_t bump = 0; bump < 7; ++bump)
        bumps.push_back({{uniform(0, width), uniform(0, height)}, uniform(-0.9, 0.9), uniform(35, 100)});
    constexpr double LEVEL_STEP = 0.16;
    constexpr double LINE_WIDTH = 2.2;
    // The level nearest the field at p, and how far p is from its line (the field's distance from
    // the level over its slope).
    auto draw = [&](GrayPicture& picture, int32_t scale) {
        for (int32_t row = 0; row < picture.height; ++row) {
            for (int32_t column = 0; column < picture.width; ++column) {
                Point p{(column + 0.5) / scale, (row + 0.5) / scale};
                double field = 0;
                double slope_x = 0;
                double slope_y = 0;
                for (const Bump& bump : bumps) {
                    double dx = p.x - bump.middle.x;
                    double dy = p.y - bump.middle.y;
                    double s2 = bump.spread * bump.spread;
                    double value = bump.height * std::exp(-(dx * dx + dy * dy) / (2 * s2));
                    field += value;
                    // The slope of a Gaussian is its value times -dx / spread squared, so the
                    // field and both slopes come from the same exponential.
                    slope_x -= value * dx / s2;
                    slope_y -= value * dy / s2;
                }
                // For a field of 0.50 the nearest level is 3, at 0.48. With a slope of 0.02 a
                // pixel the line is 1 pixel away, within 1.1, and the sample gets gray 178; with a
                // slope of 0.01 it is 2 away and stays ground.
                double level = std::round(field / LEVEL_STEP);
                double slope = std::hypot(slope_x, slope_y);
                // The slope test comes before the division by it, for flat places. Limiting levels
                // to 8 either way keeps the grays from 24 to 248, so no line takes the ground's 0.
                if (std::abs(level) > 8 || slope <= 0 || std::abs(field - level * LEVEL_STEP) / slope > LINE_WIDTH / 2)
                    continue;
                picture.samples[static_cast<size_t>(row) * static_cast<size_t>(picture.width) +
                                static_cast<size_t>(column)] = clamped(136 + 14 * level);
            }
        }
    };
    Drawing drawing{blank(width, height), blank(width * SAMPLES_A_SIDE, height * SAMPLES_A_SIDE)};
    draw(drawing.aliased, 1);
    draw(drawing.samples, SAMPLES_A_SIDE);
    return drawing;
}

// Equal weights and no reach beyond the pixel: with 8 of its 16 samples on a line of gray 96, a
// pixel gets 48.
GrayPicture anti_aliased(const Drawing& drawing)
{
    return filtered(drawing, 0, [](double) { return 1.0; });
}

// A reach of half a pixel takes in 8 x 8 samples. The outermost lie 0.875 from the middle and
// weigh 0.125 in that direction.
GrayPicture softened(const Drawing& drawing)
{
    return filtered(drawing, SAMPLES_A_SIDE / 2, [](double offset) { return 1.0 - std::abs(offset); });
}

// The paper is given as darkness, so bare paper comes out at 255 - paper. It must lie within 0 to
// 255, and noise must not be negative.
GrayPicture on_paper(const Drawing& drawing, int32_t paper, int32_t noise, uint32_t seed)
{
    Drawing on_ground = drawing;
    // The ground is replaced before averaging, so edges blend from line to paper. At paper 20, a
    // pixel half covered by gray 96 averages 58 and becomes 197 before the noise.
    for (uint8_t& sample : on_ground.samples.samples) sample = sample == 0 ? static_cast<uint8_t>(paper) : sample;
    GrayPicture picture = anti_aliased(on_ground);
    std::mt19937 random(seed);
    std::uniform_int_distribution<int32_t> grain(-noise, noise);
    for (uint8_t& sample : picture.samples) sample = clamped(255 - sample + grain(random));
    return picture;
}

GrayPicture inverted(const GrayPicture& picture)
{
    GrayPicture result = picture;
    for (uint8_t& sample : result.samples) sample = static_cast<uint8_t>(255 - sample);
    return result;
}

GrayPicture through_jpeg(const GrayPicture& picture, int32_t quality)
{
    jpeg_error_mgr errors;
    jpeg_compress_struct compress;
    // The library's standard error handler ends the process on a fatal error, which is why no call
    // here checks for one.
    compress.err = jpeg_std_error(&errors);
    jpeg_create_compress(&compress);
    unsigned char* bytes = nullptr;
    unsigned long byte_count = 0;
    // Starting from a null buffer, the library allocates one itself and leaves it to the caller to
    // free. The pointer and size are final only after jpeg_finish_compress.
    jpeg_mem_dest(&compress, &bytes, &byte_count);
    compress.image_width = static_cast<JDIMENSION>(picture.width);
    compress.image_height = static_cast<JDIMENSION>(picture.height);
    compress.input_components = 1;
    compress.in_color_space = JCS_GRAYSCALE;
    // The defaults depend on the input colour space, so that is set first; the quality then
    // replaces the default tables.
    jpeg_set_defaults(&compress);
    jpeg_set_quality(&compress, quality, TRUE);
    jpeg_start_compress(&compress, TRUE);
    while (compress.next_scanline < compress.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(picture.samples.data() + static_cast<size_t>(compress.next_scanline) *
                                                                         static_cast<size_t>(picture.width));
        // Each call moves next_scanline on, which is what ends the loop.
        jpeg_write_scanlines(&compress, &row, 1);
    }
    jpeg_finish_compress(&compress);
    jpeg_destroy_compress(&compress);

    jpeg_decompress_struct decompress;
    decompress.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&decompress);
    jpeg_mem_src(&decompress, bytes, byte_count);
    jpeg_read_header(&decompress, TRUE);
    // Has to stand between reading the header, which sets a default, and starting the
    // decompression, which uses it.
    decompress.out_color_space = JCS_GRAYSCALE;
    jpeg_start_decompress(&decompress);
    GrayPicture result = blank(picture.width, picture.height);
    while (decompress.output_scanline < decompress.output_height) {
        JSAMPROW row =
            result.samples.data() + static_cast<size_t>(decompress.output_scanline) * static_cast<size_t>(result.width);
        jpeg_read_scanlines(&decompress, &row, 1);
    }
    jpeg_finish_decompress(&decompress);
    jpeg_destroy_decompress(&decompress);
    // The decompressor reads straight from this buffer, so it can be released only once the last
    // row is out.
    std::free(bytes);
    return result;
}

}  // namespace linefill::detail

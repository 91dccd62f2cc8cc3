// Draws the example line drawing examples/drawing.bmp and stores it with the program's own
// writer: closed gray outlines on black, most of one gray value each, whose insides the program
// paints in that value, and one box outlined in two values, whose inside the gap fill closes.
// With --gaps it draws examples/drawing-gaps.bmp: the same drawing with three gaps cut across
// straight stretches of lines round painted areas, as a hand-drawn stroke stops short of meeting.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string_view>
#include <vector>

#include "common/plane.h"
#include "pictures/bitmap_writer.h"

using namespace linefill::detail;

namespace {

constexpr int32_t DRAWING_HEIGHT = 270;
constexpr int32_t DRAWING_WIDTH = 362;
// Strokes 3 pixels wide leave no diagonal gap through which black areas would join.
constexpr double STROKE_HALF_WIDTH = 1.5;

struct Point {
    double x;
    double y;
};

double distance_to_segment(Point p, Point a, Point b)
{
    const double dx = b.x - a.x;
    const double dy = b.y - a.y;
    const double along = std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
    return std::hypot(p.x - (a.x + along * dx), p.y - (a.y + along * dy));
}

void draw_segment(SamplePlane plane, Point a, Point b, Sample gray)
{
    const int32_t top = std::max(0, static_cast<int32_t>(std::min(a.y, b.y) - 2));
    const int32_t bottom = std::min(DRAWING_HEIGHT - 1, static_cast<int32_t>(std::max(a.y, b.y) + 2));
    const int32_t left = std::max(0, static_cast<int32_t>(std::min(a.x, b.x) - 2));
    const int32_t right = std::min(DRAWING_WIDTH - 1, static_cast<int32_t>(std::max(a.x, b.x) + 2));
    for (int32_t row = top; row <= bottom; ++row)
        for (int32_t column = left; column <= right; ++column)
            if (distance_to_segment({double(column), double(row)}, a, b) <= STROKE_HALF_WIDTH)
                plane[row][column] = gray;
}

void draw_polygon(SamplePlane plane, const std::vector<Point>& corners, Sample gray)
{
    for (size_t corner = 0; corner < corners.size(); ++corner)
        draw_segment(plane, corners[corner], corners[(corner + 1) % corners.size()], gray);
}

void draw_circle(SamplePlane plane, Point centre, double radius, Sample gray)
{
    for (int32_t row = 0; row < DRAWING_HEIGHT; ++row)
        for (int32_t column = 0; column < DRAWING_WIDTH; ++column)
            if (std::abs(std::hypot(column - centre.x, row - centre.y) - radius) <= STROKE_HALF_WIDTH)
                plane[row][column] = gray;
}

// A box whose outline is one gray left of its middle and another right of it: the inside
// meets both.
void draw_two_gray_box(SamplePlane plane, Point top_left, Point bottom_right, Sample left_gray, Sample right_gray)
{
    draw_polygon(plane, {top_left, {bottom_right.x, top_left.y}, bottom_right, {top_left.x, bottom_right.y}},
                 left_gray);
    const int32_t middle = static_cast<int32_t>((top_left.x + bottom_right.x) / 2);
    for (int32_t row = static_cast<int32_t>(top_left.y) - 2; row <= static_cast<int32_t>(bottom_right.y) + 2; ++row)
        for (int32_t column = middle; column <= static_cast<int32_t>(bottom_right.x) + 2; ++column)
            if (plane[row][column] == left_gray) plane[row][column] = right_gray;
}

// A gap across a stroke: every pixel of that gray within the rectangle, bounds included,
// becomes ground.
struct Gap {
    int32_t top, left, bottom, right;
    Sample gray;
};

// Three gaps of 4, 3 and 2 pixels, each across a straight stretch of a line with differently
// painted black on its two sides: the top and the left side of the top-left box (its inside 120,
// the ground outside) and the top of the circle in it (200 inside, the box's 120 outside). Each
// alone lets the black of one side run into the other. Closed by --close-gaps 4, the sample
// comes out byte for byte as the whole drawing does: where the closing segment is thinner than
// the line it continues, the pixels beside it are painted or gap-filled in the line's own gray.
constexpr Gap GAPS[] = {
    {12, 60, 18, 63, 120},
    {100, 11, 102, 19, 120},
    {38, 90, 46, 91, 200},
};

void cut_gap(SamplePlane plane, const Gap& gap)
{
    for (int32_t row = gap.top; row <= gap.bottom; ++row)
        for (int32_t column = gap.left; column <= gap.right; ++column)
            if (plane[row][column] == gap.gray) plane[row][column] = 0;
}

}  // namespace

int main(int argc, char** argv)
{
    const bool gaps = argc == 3 && std::string_view(argv[1]) == "--gaps";
    if (argc != 2 && !gaps) {
        std::fprintf(stderr, "usage: %s [--gaps] OUTPUT.bmp\n", argv[0]);
        return 2;
    }
    const char* output = argv[argc - 1];

    SamplePlane drawing = allocate_plane<Sample>(DRAWING_HEIGHT, DRAWING_WIDTH);
    for (int32_t row = 0; row < DRAWING_HEIGHT; ++row) std::fill_n(drawing[row], DRAWING_WIDTH, Sample{0});

    // A large box with a circle inside it: the box's inside takes the box's gray, the circle's
    // inside the circle's.
    draw_polygon(drawing, {{15, 15}, {175, 15}, {175, 150}, {15, 150}}, 120);
    draw_circle(drawing, {95, 82}, 40, 200);
    // A triangle and a ring of two circles of one gray.
    draw_polygon(drawing, {{270, 20}, {345, 140}, {195, 140}}, 90);
    draw_circle(drawing, {90, 212}, 45, 170);
    draw_circle(drawing, {90, 212}, 20, 170);
    // The box of two grays, left 150 and right 230.
    draw_two_gray_box(drawing, {175, 175}, {345, 250}, 150, 230);
    if (gaps)
        for (const Gap& gap : GAPS) cut_gap(drawing, gap);

    std::FILE* file = std::fopen(output, "wb");
    const bool written = file != nullptr && write_bitmap_bytes(file, drawing, DRAWING_HEIGHT, DRAWING_WIDTH, 1);
    if (file == nullptr || std::fclose(file) != 0 || !written) {
        std::fprintf(stderr, "%s: cannot write %s\n", argv[0], output);
        return 1;
    }
    release_plane(drawing, DRAWING_HEIGHT);
    return 0;
}

// The benchmark pictures. The random ones use a Mersenne Twister with fixed seeds and map its
// output with plain arithmetic instead of the standard distributions, whose results differ
// between library versions, so the same name gives the same pixels everywhere.
#include "bench/drawings.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

#include "common/strips.h"
#include "pictures/bitmap_writer.h"

namespace linefill::detail {

namespace {

// Draws the benchmark pictures into a plane the caller owns, with 0 as black ground and 1 to 255
// as line grays. A caller gets the dimensions of a name from drawing_size, allocates the plane and
// passes the same name and dimensions to draw_named, which picks the drawer. The page drawer lays
// panels, then separate shapes, then crossing ones, all fed by one seeded generator, so an added,
// removed or moved random draw changes everything drawn after it. The spiral, grid and run drawers
// use arithmetic alone.
constexpr int32_t PIXELS_PER_ATTEMPT = 8;  // one try to place a shape apart per this many pixels
constexpr int32_t SMALLEST_PANEL = 120;    // panels are this to three times this wide and high
constexpr int32_t PANEL_GUTTER = 10;
// Free space is tracked by whole blocks, not pixels: a box that touches one pixel of a block takes
// all of it, so shapes may end up farther apart than SHAPE_GAP but not nearer.
constexpr int32_t OCCUPANCY_BLOCK = 8;
constexpr int32_t SHAPE_GAP = 3;       // black kept around a shape placed apart
constexpr int32_t NEST_STEP = 5;       // a nested copy is this much to twice this much smaller
constexpr int32_t CROSSING_SHARE = 8;  // one crossing shape per this many placed apart
constexpr int32_t TWO_TONE_PERCENT = 15;
constexpr float SMALLEST_RADIUS = 5.0f;  // the smallest shapes enclose areas too small to keep
constexpr float LARGEST_RADIUS = 60.0f;
constexpr Sample SPIRAL_WALL_GRAY = 160;
constexpr Sample RUN_END_GRAY = 200;
constexpr uint32_t PAGE_SEED = 20261222;

// The target of the drawing helpers: borrowed rows together with the bounds that put tests each
// pixel against.
struct Pen {
    SamplePlane plane;
    int32_t height;
    int32_t width;
};

// Drops pixels outside the picture, which lets the helpers draw shapes that hang over an edge.
// Inside it overwrites, so the later stroke wins where two cross.
void put(const Pen& pen, int32_t row, int32_t column, float gray)
{
    if (row >= 0 && row < pen.height && column >= 0 && column < pen.width)
        pen.plane[row][column] = static_cast<Sample>(gray);
}

// A square stamp of side `thickness` at every point of a Bresenham line: a stamp of two pixels
// or more leaves no diagonal gap through which black areas would join.
void draw_thick_line(const Pen& pen, int32_t row0, int32_t column0, int32_t row1, int32_t column1, int32_t thickness,
                     float gray)
{
    const int32_t row_distance = std::abs(row1 - row0);
    const int32_t column_distance = std::abs(column1 - column0);
    const int32_t row_step = row0 < row1 ? 1 : -1;
    const int32_t column_step = column0 < column1 ? 1 : -1;
    // The sign and size of error tell which axis lags. From row 0, column 0 to row 1, column 3 it
    // starts at 3 - 1 = 2, and the points visited are (0,0), (0,1), (1,2) and (1,3).
    int32_t error = column_distance - row_distance;
    int32_t row = row0;
    int32_t column = column0;
    for (;;) {
        for (int32_t dy = 0; dy < thickness; ++dy)
            for (int32_t dx = 0; dx < thickness; ++dx) put(pen, row + dy, column + dx, gray);
        // Tested after the stamp, so the end point is painted too and a line of no length still
        // leaves one stamp.
        if (row == row1 && column == column1) break;
        // Both tests below must see the error as it was before either step; when both hold, the
        // line moves diagonally.
        const int32_t doubled = 2 * error;
        if (doubled > -row_distance) {
            error -= row_distance;
            column += column_step;
        }
        if (doubled < column_distance) {
            error += column_distance;
            row += row_step;
        }
    }
}

// Paints the border inward from the inclusive box and leaves the interior as it was. Where the two
// sides meet, at the top right and bottom left corners, the first gray wins. A box no wider or
// higher than twice the thickness comes out solid.
void draw_rectangle(const Pen& pen, int32_t top, int32_t left, int32_t bottom, int32_t right, int32_t thickness,
                    float first_gray, float second_gray)
{
    for (int32_t row = top; row <= bottom; ++row)
        for (int32_t column = left; column <= right; ++column) {
            const bool top_or_left = row < top + thickness || column < left + thickness;
            const bool bottom_or_right = row > bottom - thickness || column > right - thickness;
            if (top_or_left) put(pen, row, column, first_gray);
            else if (bottom_or_right) put(pen, row, column, second_gray);
        }
}

// An elliptic ring at least two pixels wide everywhere; the upper half in the first gray.
void draw_ring(const Pen& pen, int32_t centre_row, int32_t centre_column, float row_radius, float column_radius,
               float thickness, float first_gray, float second_gray)
{
    // A radius no larger than the thickness makes the inner ellipse vanish; inside_inner is then
    // false throughout and the ring becomes a filled ellipse, as with a radius of 2 and a
    // thickness of 3.
    const float inner_row_radius = row_radius - thickness;
    const float inner_column_radius = column_radius - thickness;
    const int32_t row_reach = static_cast<int32_t>(row_radius) + 1;
    const int32_t column_reach = static_cast<int32_t>(column_radius) + 1;
    for (int32_t dy = -row_reach; dy <= row_reach; ++dy)
        for (int32_t dx = -column_reach; dx <= column_reach; ++dx) {
            const float outer = (dy * dy) / (row_radius * row_radius) + (dx * dx) / (column_radius * column_radius);
            const bool inside_inner = inner_row_radius > 0.0f && inner_column_radius > 0.0f &&
                                      (dy * dy) / (inner_row_radius * inner_row_radius) +
                                              (dx * dx) / (inner_column_radius * inner_column_radius) <
                                          1.0f;
            if (outer <= 1.0f && !inside_inner)
                put(pen, centre_row + dy, centre_column + dx, dy < 0 ? first_gray : second_gray);
        }
}

// Parallel one-pixel lines inside a rectangle outline: long thin regions like the hatching of
// a shaded area.
void draw_hatching(const Pen& pen, int32_t top, int32_t left, int32_t bottom, int32_t right, int32_t spacing,
                   float gray)
{
    // The spacing counts from line to line, so it leaves spacing - 1 black rows between. With top
    // 0, bottom 10 and spacing 3 the lines fall on rows 3, 6 and 9, and the last one touches the
    // bottom border.
    draw_rectangle(pen, top, left, bottom, right, 1, gray, gray);
    for (int32_t row = top + spacing; row < bottom; row += spacing)
        for (int32_t column = left; column <= right; ++column) put(pen, row, column, gray);
}

// Keeps the upper 24 bits of the draw, which a float holds exactly, and divides by 2 to the 24th.
// The result is at least 0 and below 1; with all 32 bits, rounding could give 1.
float unit_interval(std::mt19937& random) { return static_cast<float>(random() >> 8) * (1.0f / 16777216.0f); }

// Gives 0 to limit - 1; limit must be positive, as it is the divisor.
int32_t below(std::mt19937& random, int32_t limit) { return static_cast<int32_t>(random() % limit); }

// Starts at 1 because 0 is the ground: a stroke of gray 0 would enclose nothing.
float random_gray(std::mt19937& random) { return static_cast<float>(1 + below(random, 255)); }

void fill_plane_with(SamplePlane plane, int32_t image_height, int32_t image_width, Sample value)
{
    for (int32_t row = 0; row < image_height; ++row) std::fill(plane[row], plane[row] + image_width, value);
}

// Unscoped, so that a kind passes as the plain int32_t that random_kind returns and draw_shape
// compares.
enum ShapeKind : int32_t { RECTANGLE, RING, POLYGON, HATCHING };

// Where a shape goes: its centre and the half extents of its box.
struct ShapePlace {
    int32_t centre_row;
    int32_t centre_column;
    int32_t half_height;
    int32_t half_width;
};

// The pixels a shape may cover, `margin` around them included; thick strokes reach three
// pixels past the box's bottom and right.
struct Box {
    int32_t top;
    int32_t left;
    int32_t bottom;
    int32_t right;
};

// The extra 3 applies only below and to the right. A centre row of 50 with half height 10 and
// margin 3 gives rows 37 to 66.
Box box_around(const ShapePlace& place, int32_t margin)
{
    return {place.centre_row - place.half_height - margin, place.centre_column - place.half_width - margin,
            place.centre_row + place.half_height + 3 + margin, place.centre_column + place.half_width + 3 + margin};
}

ShapePlace random_place(std::mt19937& random, int32_t image_height, int32_t image_width, float radius_spread)
{
    // The exponential spreads sizes evenly by ratio rather than by difference, so small shapes are
    // common. With a spread of log(60 / 5), a draw of 0 gives radius 5, one of 0.5 about 17.3, and
    // one near 1 almost 60.
    const float radius = SMALLEST_RADIUS * std::exp(unit_interval(random) * radius_spread);
    // The braces matter: a braced list is evaluated left to right, which fixes the order of the
    // draws as row, column, height, width. Each half extent is 0.5 to 1.5 times the radius, and at
    // least 2.
    return {below(random, image_height), below(random, image_width),
            std::max(2, static_cast<int32_t>(radius * (0.5f + unit_interval(random)))),
            std::max(2, static_cast<int32_t>(radius * (0.5f + unit_interval(random))))};
}

int32_t random_kind(std::mt19937& random)
{
    const int32_t draw = below(random, 100);
    // The thresholds are cumulative: 40 in 100 are rectangles, 35 rings, 18 polygons and 7
    // hatchings.
    return draw < 40 ? RECTANGLE : draw < 75 ? RING : draw < 93 ? POLYGON : HATCHING;
}

// Picks fresh grays at each call, so nested copies of one shape usually differ in gray although
// they share a kind. How many numbers it takes from the generator depends on the kind and on the
// two-tone draw.
void draw_shape(const Pen& pen, std::mt19937& random, int32_t kind, const ShapePlace& place)
{
    const float first_gray = random_gray(random);
    const bool two_tone = below(random, 100) < TWO_TONE_PERCENT;
    const float second_gray = two_tone ? random_gray(random) : first_gray;
    const int32_t top = place.centre_row - place.half_height;
    const int32_t left = place.centre_column - place.half_width;
    const int32_t bottom = place.centre_row + place.half_height;
    const int32_t right = place.centre_column + place.half_width;
    if (kind == RECTANGLE) {
        draw_rectangle(pen, top, left, bottom, right, 1 + below(random, 3), first_gray, second_gray);
    } else if (kind == RING) {
        draw_ring(pen, place.centre_row, place.centre_column, static_cast<float>(place.half_height),
                  static_cast<float>(place.half_width), static_cast<float>(2 + below(random, 2)), first_gray,
                  second_gray);
    } else if (kind == POLYGON) {
        const int32_t corners = 3 + below(random, 5);
        std::vector<float> angles(static_cast<size_t>(corners));
        for (float& angle : angles) angle = unit_interval(random) * 6.2831853f;
        // Sorted angles make the edges go round the centre in turn; unsorted, they would jump back
        // and forth across the shape.
        std::sort(angles.begin(), angles.end());
        const int32_t thickness = 2 + below(random, 2);
        std::vector<int32_t> rows;
        std::vector<int32_t> columns;
        for (float angle : angles) {
            // Each corner lies at 0.6 to 1 times the half extents, which keeps it inside the
            // place's box; only the stamp of the stroke reaches past it.
            const float reach = 0.6f + 0.4f * unit_interval(random);
            rows.push_back(place.centre_row + static_cast<int32_t>(reach * place.half_height * std::sin(angle)));
            columns.push_back(place.centre_column + static_cast<int32_t>(reach * place.half_width * std::cos(angle)));
        }
        for (int32_t corner = 0; corner < corners; ++corner) {
            // The remainder joins the last corner to the first and closes the outline. Grays
            // alternate by edge, so with 5 corners edges 0, 2 and 4 take the first gray and 1 and
            // 3 the second.
            const int32_t next = (corner + 1) % corners;
            draw_thick_line(pen, rows[corner], columns[corner], rows[next], columns[next], thickness,
                            corner % 2 == 0 ? first_gray : second_gray);
        }
    } else {
        draw_hatching(pen, top, left, bottom, right, 3 + below(random, 4), first_gray);
    }
}

}  // namespace

void page_size(int32_t megapixels, int32_t& image_height, int32_t& image_width)
{
    const double pixels = megapixels * 1e6;
    // Width to height is 5 to 7. The height comes from the rounded width, which keeps the product
    // near the number asked for: 16 megapixels give a width of 3381 and a height of 4732.
    // megapixels must be positive.
    image_width = static_cast<int32_t>(std::lround(std::sqrt(pixels * 5.0 / 7.0)));
    image_height = static_cast<int32_t>(std::lround(pixels / image_width));
}

void draw_line_drawing(SamplePlane plane, int32_t image_height, int32_t image_width, uint32_t seed)
{
    fill_plane_with(plane, image_height, image_width, 0);
    // An empty picture has no blocks, and the clamps below would get an upper bound of -1 under a
    // lower bound of 0.
    if (image_height == 0 || image_width == 0) return;
    const Pen pen{plane, image_height, image_width};
    std::mt19937 random(seed);
    // Blocks of OCCUPANCY_BLOCK x OCCUPANCY_BLOCK pixels that some shape's box covers.
    const int32_t block_rows = (image_height + OCCUPANCY_BLOCK - 1) / OCCUPANCY_BLOCK;
    // Rounded up, so that a partial block at the edge has its own entry: a width of 3381 takes 423
    // blocks.
    const int32_t block_columns = (image_width + OCCUPANCY_BLOCK - 1) / OCCUPANCY_BLOCK;
    std::vector<uint8_t> occupied(static_cast<size_t>(block_rows) * block_columns, 0);
    // Visits the blocks of the box until visit returns false; false then.
    const auto every_block = [&](const Box& box, auto visit) {
        // Boxes may reach past the picture, so the block indices are clamped. A box wholly outside
        // counts as the nearest blocks at the edge.
        const int32_t first_row = std::clamp(box.top / OCCUPANCY_BLOCK, 0, block_rows - 1);
        const int32_t last_row = std::clamp(box.bottom / OCCUPANCY_BLOCK, 0, block_rows - 1);
        const int32_t first_column = std::clamp(box.left / OCCUPANCY_BLOCK, 0, block_columns - 1);
        const int32_t last_column = std::clamp(box.right / OCCUPANCY_BLOCK, 0, block_columns - 1);
        for (int32_t row = first_row; row <= last_row; ++row)
            for (int32_t column = first_column; column <= last_column; ++column)
                if (!visit(occupied[static_cast<size_t>(row) * block_columns + column])) return false;
        return true;
    };
    const auto is_free = [&](const Box& box) { return every_block(box, [](uint8_t block) { return block == 0; }); };
    // Takes the block by reference to mark it, and returns true each time so that the visit covers
    // the whole box.
    const auto claim = [&](const Box& box) {
        every_block(box, [](uint8_t& block) {
            block = 1;
            return true;
        });
    };

    // Panels first, like the frames of a comic page, with the black gutter between them
    // reaching the page's edge. Then shapes that keep clear of each other and of the panel
    // borders, each with smaller copies nested inside: every area between two outlines meets
    // only the outline around it. Last, shapes that cross whatever lies there, whose pieces
    // meet two or more gray values.
    for (int32_t panel_top = PANEL_GUTTER; panel_top < image_height;) {
        // One height serves a whole row of panels, while each panel draws its own width. Panels
        // that run past the right or bottom edge are cut off by put.
        const int32_t panel_height = SMALLEST_PANEL + below(random, SMALLEST_PANEL * 2);
        for (int32_t panel_left = PANEL_GUTTER; panel_left < image_width;) {
            const int32_t panel_width = SMALLEST_PANEL + below(random, SMALLEST_PANEL * 2);
            const int32_t thickness = 2 + below(random, 2);
            const float first_gray = random_gray(random);
            const float second_gray = below(random, 100) < TWO_TONE_PERCENT ? random_gray(random) : first_gray;
            const int32_t bottom = panel_top + panel_height;
            const int32_t right = panel_left + panel_width;
            draw_rectangle(pen, panel_top, panel_left, bottom, right, thickness, first_gray, second_gray);
            // Only the four border strips are claimed, not the inside, which must stay free for
            // the shapes placed next.
            claim({panel_top, panel_left, panel_top + thickness, right});
            claim({bottom - thickness, panel_left, bottom, right});
            claim({panel_top, panel_left, bottom, panel_left + thickness});
            claim({panel_top, right - thickness, bottom, right});
            // The right border is inclusive, so a panel ending at column 200 is followed by one at
            // 210, with 9 black columns between.
            panel_left = right + PANEL_GUTTER;
        }
        panel_top += panel_height + PANEL_GUTTER;
    }

    // Widened to 64 bits before multiplying, since the largest pages have more pixels than an
    // int32_t can count. A page of 16 megapixels gets about two million tries, a tiny picture at
    // least one.
    const int64_t attempts =
        std::max<int64_t>(1, static_cast<int64_t>(image_height) * image_width / PIXELS_PER_ATTEMPT);
    const float radius_spread = std::log(LARGEST_RADIUS / SMALLEST_RADIUS);
    int64_t placed = 0;
    for (int64_t attempt = 0; attempt < attempts; ++attempt) {
        const ShapePlace place = random_place(random, image_height, image_width, radius_spread);
        // The gap is asked for here but not claimed below; claiming it as well would count it once
        // for each of two neighbours.
        if (!is_free(box_around(place, SHAPE_GAP))) continue;
        claim(box_around(place, 0));
        ++placed;
        const int32_t kind = random_kind(random);
        const int32_t nest_step = NEST_STEP + below(random, NEST_STEP);
        // Copies share the centre and shrink until a half extent falls under 3: from 20 by 14 with
        // a step of 5 come 20 by 14, 15 by 9 and 10 by 4. The step exceeds the thickest stroke, so
        // black remains between nested rectangles. A place that starts under 3 draws nothing but
        // still counts as placed.
        for (ShapePlace nested = place; nested.half_height >= 3 && nested.half_width >= 3;
             nested.half_height -= nest_step, nested.half_width -= nest_step) {
            draw_shape(pen, random, kind, nested);
            // Hatching has no open interior to nest in; for other kinds each copy ends the series
            // with a chance of 30 in 100.
            if (kind == HATCHING || below(random, 100) < 30) break;
        }
    }
    // These shapes neither test nor claim blocks, so they may land on anything. Their number
    // follows the shapes placed, rounded down: 100 placed give 12.
    for (int64_t crossing = 0; crossing < placed / CROSSING_SHARE; ++crossing)
        draw_shape(pen, random, random_kind(random), random_place(random, image_height, image_width, radius_spread));
}

void draw_spiral_corridor(SamplePlane plane, int32_t image_height, int32_t image_width)
{
    fill_plane_with(plane, image_height, image_width, SPIRAL_WALL_GRAY);
    // Below three pixels a side there is no interior to carve, so the plane stays solid wall.
    if (image_height < 3 || image_width < 3) return;
    // Right, down, left, up. Each leg after the first stops two pixels short of the leg that
    // ran parallel to it before, leaving the wall between them.
    constexpr int32_t row_step[4] = {0, 1, 0, -1};
    constexpr int32_t column_step[4] = {1, 0, -1, 0};
    // Steps left for horizontal legs at index 0 and vertical ones at index 1. Starting at column
    // 1, width - 3 steps end at column width - 2, one short of the outer wall.
    int32_t leg_length[2] = {image_width - 3, image_height - 3};
    int32_t row = 1;
    int32_t column = 1;
    plane[row][column] = 0;
    // Stops at the first leg without a step to take. A 7 by 7 picture has legs of 4, 4, 4, 2 and 2
    // steps and ends at its middle pixel, row 3, column 3.
    for (int32_t leg = 0; leg_length[leg % 2] > 0; ++leg) {
        const int32_t direction = leg % 4;
        for (int32_t step = 0; step < leg_length[leg % 2]; ++step) {
            row += row_step[direction];
            column += column_step[direction];
            plane[row][column] = 0;
        }
        // The first leg is not shortened, because the leg running back beneath it spans the same
        // full width.
        if (leg > 0) leg_length[leg % 2] -= 2;
    }
}

void draw_cell_grid(SamplePlane plane, int32_t cell_rows, int32_t cell_columns, int32_t row_pitch, int32_t column_pitch)
{
    // The extra row and column close the last cells. The plane must have exactly these dimensions
    // or larger ones, and both pitches must be positive.
    const int32_t image_height = cell_rows * row_pitch + 1;
    const int32_t image_width = cell_columns * column_pitch + 1;
    for (int32_t row = 0; row < image_height; ++row)
        for (int32_t column = 0; column < image_width; ++column) {
            int32_t gray = 0;
            // The remainder plus 1 stays within 1 to 255, so a line cannot turn into ground.
            // Neighbouring lines differ: columns 0 and 1 of the grid get 102 and 155.
            if (column % column_pitch == 0) gray = 1 + (53 * (column / column_pitch) + 101) % 255;
            // Comes second, so the horizontal line's gray holds at the crossings.
            if (row % row_pitch == 0) gray = 1 + (37 * (row / row_pitch) + 5) % 255;
            plane[row][column] = static_cast<Sample>(gray);
        }
}

void draw_long_runs(SamplePlane plane, int32_t runs, int32_t run_length)
{
    // Wall rows and black rows alternate, beginning and ending with a wall, so each run has a wall
    // above and below.
    const int32_t image_height = 2 * runs + 1;
    const int32_t image_width = run_length + 2;
    for (int32_t row = 0; row < image_height; ++row) {
        if (row % 2 == 0) {
            // The remainder applies to the product before 1 is added: rows 0, 2 and 18 get 1, 30
            // and 7.
            std::fill(plane[row], plane[row] + image_width, static_cast<Sample>(1 + 29 * (row / 2) % 255));
        } else {
            std::fill(plane[row], plane[row] + image_width, Sample{0});
            // Closes the run at both ends, leaving exactly run_length black pixels between.
            plane[row][0] = RUN_END_GRAY;
            plane[row][image_width - 1] = RUN_END_GRAY;
        }
    }
}

namespace {

// drawing_size and draw_named both read these constants, which keeps the allocated plane and the
// drawing in step.
constexpr int32_t SPIRAL_SIDE = 4000;
constexpr int32_t GRID_CELL_ROWS = 250;
constexpr int32_t GRID_CELL_COLUMNS = 400;
constexpr int32_t GRID_ROW_PITCH = 16;
constexpr int32_t GRID_COLUMN_PITCH = 10;
constexpr int32_t RUN_COUNT = 888;
constexpr int32_t RUN_LENGTH = 9000;

// The N of "page-N", or 0 when the name is not of that form.
int32_t page_megapixels(const std::string& name)
{
    // Searching back from position 0 matches only at the start of the name; a length of 5 means no
    // number follows the dash.
    if (name.rfind("page-", 0) != 0 || name.size() == 5) return 0;
    char* end = nullptr;
    const long megapixels = std::strtol(name.c_str() + 5, &end, 10);
    // Text after the number, as in "page-16x", leaves end short of the terminator. A number too
    // large for long comes back as the largest long and fails the upper limit.
    if (*end != '\0' || megapixels <= 0 || megapixels > 4000) return 0;
    return static_cast<int32_t>(megapixels);
}

}  // namespace

bool drawing_size(const std::string& name, int32_t& image_height, int32_t& image_width)
{
    if (const int32_t megapixels = page_megapixels(name); megapixels > 0) {
        page_size(megapixels, image_height, image_width);
    } else if (name == "spiral") {
        image_height = SPIRAL_SIDE;
        image_width = SPIRAL_SIDE;
    } else if (name == "grid") {
        image_height = GRID_CELL_ROWS * GRID_ROW_PITCH + 1;
        image_width = GRID_CELL_COLUMNS * GRID_COLUMN_PITCH + 1;
    } else if (name == "runs") {
        image_height = 2 * RUN_COUNT + 1;
        image_width = RUN_LENGTH + 2;
    } else {
        // An unknown name leaves both dimensions as the caller had them.
        return false;
    }
    return true;
}

// Expects a name that drawing_size has accepted, with the dimensions it gave; the grid and the
// runs take theirs from the constants instead. Any other name falls through to the page drawer,
// where the page's megapixels shift the seed so that each page size has its own drawing.
void draw_named(const std::string& name, SamplePlane plane, int32_t image_height, int32_t image_width)
{
    if (name == "spiral") draw_spiral_corridor(plane, image_height, image_width);
    else if (name == "grid")
        draw_cell_grid(plane, GRID_CELL_ROWS, GRID_CELL_COLUMNS, GRID_ROW_PITCH, GRID_COLUMN_PITCH);
    else if (name == "runs") draw_long_runs(plane, RUN_COUNT, RUN_LENGTH);
    else draw_line_drawing(plane, image_height, image_width, PAGE_SEED + static_cast<uint32_t>(page_megapixels(name)));
}

bool write_drawing_file(const std::string& path, SamplePlane plane, int32_t image_height, int32_t image_width)
{
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return false;
    const bool written = write_bitmap_bytes(file, plane, image_height, image_width, available_thread_count());
    // Closing comes first in the condition so that it happens even after a failed write; its own
    // result counts because buffered bytes may only reach the file then.
    return std::fclose(file) == 0 && written;
}

ReportLines discarded_report()
{
    // Opened at the first call and shared by all later reports, so it stays open until the process
    // ends. Lines are still handed to fwrite, so a timed run keeps that part of the cost.
    static std::FILE* const nowhere = std::fopen("/dev/null", "w");
    ReportLines report;
    report.take_line = [](const std::string& line) { std::fwrite(line.data(), 1, line.size(), nowhere); };
    return report;
}

uint64_t fingerprint(const std::vector<uint8_t>& samples)
{
    uint64_t hash = 14695981039346656037ull;
    // Each step mixes in one byte and multiplies, wrapping modulo 2 to the 64th, so the order of
    // the bytes matters as well as their values. An empty vector gives the starting value.
    for (const uint8_t sample : samples) hash = (hash ^ sample) * 1099511628211ull;
    return hash;
}

}  // namespace linefill::detail

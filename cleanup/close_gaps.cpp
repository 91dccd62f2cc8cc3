// Gap closing of a gray line raster: corners that let black through, then the skeleton's line
// ends joined across short gaps to the line ahead (the method is in close_gaps.h).
#include "cleanup/close_gaps.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <string>

#include "common/memory.h"
#include "common/strips.h"
#include "linefill/linefill.h"

namespace linefill::detail {

namespace {

// Whether the eight bytes from here on are all zero, so that a pass can step over them at once.
bool eight_zero(const uint8_t* bytes)
{
    uint64_t word;
    std::memcpy(&word, bytes, sizeof word);
    return word == 0;
}

// The ground pixels of one pass that corners fill, as row x width + column, and their grays.
struct Additions {
    std::vector<int64_t> pixels;
    std::vector<uint8_t> grays;
};

// One pass of step 1 over the raster as it stands; returns how many pixels it added.
int64_t fill_corners(uint8_t* samples, std::ptrdiff_t stride, int32_t height, int32_t width, int32_t thread_count,
                     ClosingReport& report)
{
    std::vector<Additions> found(static_cast<size_t>(strip_count(height - 1, thread_count)));
    run_in_strips(height - 1, thread_count, [&](const Strip& strip) {
        Additions& additions = found[static_cast<size_t>(strip.index)];
        for (int32_t row = strip.first; row < strip.end; ++row) {
            const uint8_t* upper = samples + row * stride;
            const uint8_t* lower = upper + stride;
            for (int32_t column = 0; column < width; ++column) {
                if (column + 8 <= width && eight_zero(lower + column)) {
                    column += 7;
                    continue;
                }
                if (upper[column] != 0 || lower[column] == 0) continue;
                uint8_t gray = 0;
                if (column > 0 && upper[column - 1] != 0 && lower[column - 1] == 0) gray = upper[column - 1];
                if (column + 1 < width && upper[column + 1] != 0 && lower[column + 1] == 0)
                    gray = std::max(gray, upper[column + 1]);
                if (gray == 0) continue;
                additions.pixels.push_back(int64_t{row} * width + column);
                additions.grays.push_back(gray);
            }
        }
    });
    int64_t added = 0;
    for (const Additions& additions : found) {
        for (size_t index = 0; index < additions.pixels.size(); ++index) {
            const int64_t pixel = additions.pixels[index];
            samples[pixel / width * stride + pixel % width] = additions.grays[index];
            report.added_pixels.push_back(pixel);
        }
        added += static_cast<int64_t>(additions.pixels.size());
    }
    return added;
}

// A binary copy of the lines with a ground frame of one pixel, so that every pixel of the
// picture has eight neighbours, and rows padded so that eight bytes can be read from any pixel.
struct Skeleton {
    int32_t height;
    int32_t width;
    std::ptrdiff_t pitch;
    Table<uint8_t> cells;
    uint8_t* at(int32_t row, int32_t column) { return cells.get() + (row + 1) * pitch + column + 1; }
    const uint8_t* at(int32_t row, int32_t column) const { return cells.get() + (row + 1) * pitch + column + 1; }
};

Skeleton empty_skeleton(int32_t height, int32_t width)
{
    const std::ptrdiff_t pitch = (width + 2 + 7) / 8 * 8 + 8;
    const size_t bytes = static_cast<size_t>(pitch) * static_cast<size_t>(height + 2);
    Skeleton skeleton{height, width, pitch, allocate_table_or_fail<uint8_t>(bytes)};
    std::memset(skeleton.cells.get(), 0, bytes);
    return skeleton;
}

// The neighbours of a skeleton pixel round it from north clockwise: N, NE, E, SE, S, SW, W, NW.
constexpr int32_t AROUND_ROW[8] = {-1, -1, 0, 1, 1, 1, 0, -1};
constexpr int32_t AROUND_COLUMN[8] = {0, 1, 1, 1, 0, -1, -1, -1};

void neighbours(const Skeleton& skeleton, int32_t row, int32_t column, int32_t (&around)[8])
{
    for (int32_t k = 0; k < 8; ++k) around[k] = *skeleton.at(row + AROUND_ROW[k], column + AROUND_COLUMN[k]);
}

// Guo and Hall's test of one pixel in sub-step 0 or 1: whether it can go without breaking or
// shortening its stroke.
bool thinnable(const int32_t (&around)[8], int32_t sub_step)
{
    const int32_t p2 = around[0], p3 = around[1], p4 = around[2], p5 = around[3];
    const int32_t p6 = around[4], p7 = around[5], p8 = around[6], p9 = around[7];
    const int32_t crossings =
        ((1 - p2) & (p3 | p4)) + ((1 - p4) & (p5 | p6)) + ((1 - p6) & (p7 | p8)) + ((1 - p8) & (p9 | p2));
    const int32_t pairs_from_north = (p9 | p2) + (p3 | p4) + (p5 | p6) + (p7 | p8);
    const int32_t pairs_from_north_east = (p2 | p3) + (p4 | p5) + (p6 | p7) + (p8 | p9);
    const int32_t pairs = std::min(pairs_from_north, pairs_from_north_east);
    const int32_t side = sub_step == 0 ? ((p6 | p7 | (1 - p9)) & p8) : ((p2 | p3 | (1 - p5)) & p4);
    return crossings == 1 && pairs >= 2 && pairs <= 3 && side == 0;
}

// Thins the strokes of skeleton in place. Each sub-step finds the pixels it takes away from the
// skeleton as it stood, strip by strip, and then takes them away. A pixel's test depends only on
// its 3 x 3 neighbourhood, so a row is tested again only where its own row or a neighbouring one
// lost pixels in the last two sub-steps (the last one of the same kind included): the later
// rounds pass over the rows of strokes still being thinned only.
void thin(Skeleton& skeleton, int32_t thread_count)
{
    const int32_t height = skeleton.height, width = skeleton.width;
    const size_t strips = static_cast<size_t>(strip_count(height, thread_count));
    std::vector<char> thinned_last(static_cast<size_t>(height), 1), thinned_before(static_cast<size_t>(height), 1);
    bool any_thinned_last = true;
    for (int32_t sub_steps = 0; sub_steps < 2 * THINNING_ROUNDS; ++sub_steps) {
        const int32_t sub_step = sub_steps % 2;
        std::vector<std::vector<int64_t>> taken(strips);  // row x width + column, in each strip
        run_in_strips(height, thread_count, [&](const Strip& strip) {
            std::vector<int64_t>& strip_taken = taken[static_cast<size_t>(strip.index)];
            for (int32_t row = strip.first; row < strip.end; ++row) {
                bool may_change = false;
                for (int32_t near = std::max(0, row - 1); near <= std::min(height - 1, row + 1); ++near)
                    may_change = may_change || thinned_last[static_cast<size_t>(near)] ||
                                 thinned_before[static_cast<size_t>(near)];
                if (!may_change) continue;
                const uint8_t* cells = skeleton.at(row, 0);
                const uint8_t* above = cells - skeleton.pitch;
                const uint8_t* below = cells + skeleton.pitch;
                for (int32_t column = 0; column < width; ++column) {
                    if (eight_zero(cells + column)) {
                        column += 7;
                        continue;
                    }
                    // A pixel inside a stroke, with all four sides set, is no border pixel and stays.
                    if (cells[column] == 0 || (cells[column - 1] & cells[column + 1] & above[column] & below[column]))
                        continue;
                    int32_t around[8];
                    neighbours(skeleton, row, column, around);
                    if (thinnable(around, sub_step)) strip_taken.push_back(int64_t{row} * width + column);
                }
            }
        });
        std::vector<char> thinned(static_cast<size_t>(height), 0);
        run_in_strips(height, thread_count, [&](const Strip& strip) {
            for (const int64_t cell : taken[static_cast<size_t>(strip.index)]) {
                const int32_t row = static_cast<int32_t>(cell / width);
                *skeleton.at(row, static_cast<int32_t>(cell % width)) = 0;
                thinned[static_cast<size_t>(row)] = 1;
            }
        });
        const bool any_thinned = std::find(thinned.begin(), thinned.end(), 1) != thinned.end();
        if (!any_thinned && !any_thinned_last) return;
        any_thinned_last = any_thinned;
        thinned_before = std::move(thinned_last);
        thinned_last = std::move(thinned);
    }
}

// The square of radius END_WINDOW round a pixel, and the pixels in it that a flood from its centre
// reaches.
constexpr int32_t WINDOW_SIDE = 2 * END_WINDOW + 1;
struct Window {
    int32_t row;
    int32_t column;
    bool reached[WINDOW_SIDE][WINDOW_SIDE] = {};
    bool holds(int32_t cell_row, int32_t cell_column) const
    {
        return std::abs(cell_row - row) <= END_WINDOW && std::abs(cell_column - column) <= END_WINDOW &&
               reached[cell_row - row + END_WINDOW][cell_column - column + END_WINDOW];
    }
};

// Floods the window round (row, column) from its centre over the 8-connected pixels of the
// height x width picture for which is_set(row, column) holds, and hands each pixel reached but the
// centre to reach(row offset, column offset, row, column).
template <typename IsSet, typename Reach>
Window flood_window(int32_t row, int32_t column, int32_t height, int32_t width, IsSet is_set, Reach reach)
{
    Window window{row, column};
    int32_t pending[WINDOW_SIDE * WINDOW_SIDE][2];
    int32_t pending_count = 0;
    window.reached[END_WINDOW][END_WINDOW] = true;
    pending[pending_count][0] = 0;
    pending[pending_count++][1] = 0;
    while (pending_count > 0) {
        --pending_count;
        const int32_t dy = pending[pending_count][0], dx = pending[pending_count][1];
        for (int32_t k = 0; k < 8; ++k) {
            const int32_t ny = dy + AROUND_ROW[k], nx = dx + AROUND_COLUMN[k];
            if (std::abs(ny) > END_WINDOW || std::abs(nx) > END_WINDOW) continue;
            if (window.reached[ny + END_WINDOW][nx + END_WINDOW]) continue;
            const int32_t cell_row = row + ny, cell_column = column + nx;
            if (cell_row < 0 || cell_row >= height || cell_column < 0 || cell_column >= width) continue;
            if (!is_set(cell_row, cell_column)) continue;
            window.reached[ny + END_WINDOW][nx + END_WINDOW] = true;
            reach(ny, nx, cell_row, cell_column);
            pending[pending_count][0] = ny;
            pending[pending_count++][1] = nx;
        }
    }
    return window;
}

struct LineEnd {
    int32_t row;
    int32_t column;
    double row_step;  // the unit direction it points in: away from the mean of its skeleton
    double column_step;
    double axis_row_step;  // the same along the axis of its skeleton
    double axis_column_step;
    uint8_t gray;  // its stroke's: the gray most of the skeleton near it holds
};

// The gray that most of the given grays hold (the lowest of a tie); sorts them.
uint8_t most_held_gray(uint8_t* grays, int32_t count)
{
    std::sort(grays, grays + count);
    uint8_t most = grays[0];
    int32_t most_count = 0;
    for (int32_t first = 0; first < count;) {
        int32_t next = first;
        while (next < count && grays[next] == grays[first]) ++next;
        if (next - first > most_count) {
            most_count = next - first;
            most = grays[first];
        }
        first = next;
    }
    return most;
}

// Step 3 at one skeleton pixel: whether it ends a stroke, and if so which way that points and in
// which gray its stroke is drawn.
bool line_end_at(const uint8_t* samples, std::ptrdiff_t stride, const Skeleton& skeleton, int32_t row, int32_t column,
                 LineEnd& end)
{
    int32_t around[8];
    neighbours(skeleton, row, column, around);
    int32_t count = 0, runs = 0;
    for (int32_t k = 0; k < 8; ++k) {
        count += around[k];
        runs += around[k] == 0 && around[(k + 1) % 8] != 0;
    }
    if (count < 1 || count > 2 || runs != 1) return false;

    // The skeleton reached, as sums of its offsets, their squares and products for its axis, and
    // its grays: a blend left at the very tip of a soft stroke is no gray of the stroke.
    double row_sum = 0, column_sum = 0, row_squares = 0, column_squares = 0, products = 0;
    int32_t reached_count = 0;
    uint8_t grays[WINDOW_SIDE * WINDOW_SIDE];
    int32_t gray_count = 0;
    grays[gray_count++] = samples[row * stride + column];
    const Window window = flood_window(
        row, column, skeleton.height, skeleton.width,
        [&](int32_t cell_row, int32_t cell_column) { return *skeleton.at(cell_row, cell_column) != 0; },
        [&](int32_t dy, int32_t dx, int32_t cell_row, int32_t cell_column) {
            row_sum += dy;
            column_sum += dx;
            row_squares += dy * dy;
            column_squares += dx * dx;
            products += dy * dx;
            ++reached_count;
            grays[gray_count++] = samples[cell_row * stride + cell_column];
        });
    const auto& reached = window.reached;

    // The square's edge cell by cell round it, and the runs of reached cells on it.
    bool on_edge[8 * END_WINDOW];
    int32_t edge_count = 0;
    for (int32_t dx = -END_WINDOW; dx < END_WINDOW; ++dx) on_edge[edge_count++] = reached[0][dx + END_WINDOW];
    for (int32_t dy = -END_WINDOW; dy < END_WINDOW; ++dy)
        on_edge[edge_count++] = reached[dy + END_WINDOW][WINDOW_SIDE - 1];
    for (int32_t dx = END_WINDOW; dx > -END_WINDOW; --dx)
        on_edge[edge_count++] = reached[WINDOW_SIDE - 1][dx + END_WINDOW];
    for (int32_t dy = END_WINDOW; dy > -END_WINDOW; --dy) on_edge[edge_count++] = reached[dy + END_WINDOW][0];
    int32_t edge_runs = 0;
    for (int32_t k = 0; k < edge_count; ++k) edge_runs += !on_edge[k] && on_edge[(k + 1) % edge_count];
    if (edge_runs != 1) return false;

    const double row_mean = row_sum / reached_count, column_mean = column_sum / reached_count;
    const double from_mean = std::hypot(row_mean, column_mean);
    if (from_mean < 1.0) return false;
    // The axis through the skeleton reached, pointing away from it too. The blunt end of a thick
    // stroke thins to a skeleton that hooks aside for its last pixel or two, and the way from the
    // mean turns with the hook; the axis keeps to the stroke. Near a corner of its own stroke it
    // is the axis that turns (to the other side of the corner), and the way from the mean holds.
    const double row_spread = row_squares / reached_count - row_mean * row_mean;
    const double column_spread = column_squares / reached_count - column_mean * column_mean;
    const double covariance = products / reached_count - row_mean * column_mean;
    const double axis = 0.5 * std::atan2(2 * covariance, column_spread - row_spread);
    const double away = std::sin(axis) * row_mean + std::cos(axis) * column_mean > 0 ? -1.0 : 1.0;
    end = LineEnd{row,
                  column,
                  -row_mean / from_mean,
                  -column_mean / from_mean,
                  away * std::sin(axis),
                  away * std::cos(axis),
                  most_held_gray(grays, gray_count)};
    return true;
}

// A ray from a line end: the ground it crosses and whether it meets a line within the gap.
struct RayCrossing {
    bool closes = false;
    double gap_length = 0;
};

// The line pixels joined to an end's pixel within its window: its own stroke as far as a ray can
// tell.
Window own_stroke(const uint8_t* samples, std::ptrdiff_t stride, int32_t height, int32_t width, const LineEnd& end)
{
    return flood_window(
        end.row, end.column, height, width,
        [&](int32_t cell_row, int32_t cell_column) { return samples[cell_row * stride + cell_column] != 0; },
        [](int32_t, int32_t, int32_t, int32_t) {});
}

// Steps from the centre of the end's pixel along (row_step, column_step) through every pixel the
// ray touches: through the end's own stroke, then across ground to the next line pixel. A ray
// that grazes its own stroke's ragged edge (a cleaned soft stroke's notches) and comes back into
// it is still in it: only another line, or its stroke beyond the window, ends a gap. The ground
// pixels go to crossed when it is given.
RayCrossing cast_ray(const uint8_t* samples, std::ptrdiff_t stride, int32_t height, int32_t width, int32_t max_gap,
                     const LineEnd& end, const Window& own, double row_step, double column_step,
                     std::vector<int64_t>* crossed)
{
    constexpr double NEVER = 1e30;
    constexpr int32_t OWN_STEPS = 2 * END_WINDOW + 2;
    const int32_t row_way = row_step > 0 ? 1 : -1, column_way = column_step > 0 ? 1 : -1;
    const double row_delta = std::abs(row_step) > 1e-12 ? 1.0 / std::abs(row_step) : NEVER;
    const double column_delta = std::abs(column_step) > 1e-12 ? 1.0 / std::abs(column_step) : NEVER;
    double next_row_border = row_delta / 2, next_column_border = column_delta / 2;
    int32_t row = end.row, column = end.column;
    int32_t tip_row = row, tip_column = column;
    bool on_ground = false;
    const double reach = max_gap + 1.5;
    for (int32_t step = 0;; ++step) {
        if (next_column_border < next_row_border) {
            column += column_way;
            next_column_border += column_delta;
        } else {
            row += row_way;
            next_row_border += row_delta;
        }
        if (row < 0 || row >= height || column < 0 || column >= width) return {};
        const double from_tip = std::hypot(row - tip_row, column - tip_column);
        if (samples[row * stride + column] != 0) {
            if (on_ground && own.holds(row, column)) {
                on_ground = false;
                if (crossed) crossed->clear();
            }
            if (on_ground) return from_tip < reach ? RayCrossing{true, from_tip} : RayCrossing{};
            if (step >= OWN_STEPS) return {};
            tip_row = row;
            tip_column = column;
            continue;
        }
        if (on_ground && from_tip >= reach) return {};
        on_ground = true;
        if (crossed) crossed->push_back(int64_t{row} * width + column);
    }
}

// How far either side of an end's direction its rays fan out. Where a cut takes a corner of angle
// a, each stroke's end sees the other's (180 degrees - a) / 2 aside: 45 degrees at a right
// angle, 60 at the sharp corners of a triangle.
constexpr double FAN_ANGLE = std::numbers::pi / 3;

// Step 4 for one end: the ground pixels of its best ray, or none when no ray closes a gap.
std::vector<int64_t> closing_from(const uint8_t* samples, std::ptrdiff_t stride, int32_t height, int32_t width,
                                  int32_t max_gap, const LineEnd& end)
{
    const Window own = own_stroke(samples, stride, height, width, end);
    const double angle_step = 0.7 / (max_gap + 2);
    const int32_t side_rays = static_cast<int32_t>(std::ceil(FAN_ANGLE / angle_step));
    // Angles from the way the end points (away from the mean); the axis's fan round its own angle.
    const double axis_angle = std::atan2(end.row_step * end.axis_column_step - end.column_step * end.axis_row_step,
                                         end.row_step * end.axis_row_step + end.column_step * end.axis_column_step);
    double best_cost = 0, best_angle = 0;
    bool found = false;
    for (const double centre : {0.0, axis_angle}) {
        // 0, then -1, +1, -2, +2, ... steps, so that among equal costs the straightest ray wins.
        for (int32_t ray = 0; ray <= 2 * side_rays; ++ray) {
            const int32_t steps = (ray + 1) / 2 * (ray % 2 == 1 ? -1 : 1);
            const double angle = centre + std::clamp(steps * angle_step, -FAN_ANGLE, FAN_ANGLE);
            const double row_step = end.row_step * std::cos(angle) - end.column_step * std::sin(angle);
            const double column_step = end.row_step * std::sin(angle) + end.column_step * std::cos(angle);
            const RayCrossing crossing =
                cast_ray(samples, stride, height, width, max_gap, end, own, row_step, column_step, nullptr);
            if (!crossing.closes) continue;
            const double cost = crossing.gap_length * (1.0 + 1.5 * std::abs(angle));
            if (found && cost >= best_cost) continue;
            found = true;
            best_cost = cost;
            best_angle = angle;
        }
    }
    std::vector<int64_t> crossed;
    if (!found) return crossed;
    const double row_step = end.row_step * std::cos(best_angle) - end.column_step * std::sin(best_angle);
    const double column_step = end.row_step * std::sin(best_angle) + end.column_step * std::cos(best_angle);
    cast_ray(samples, stride, height, width, max_gap, end, own, row_step, column_step, &crossed);
    return crossed;
}

void check_arguments(const uint8_t* samples, std::ptrdiff_t stride, int32_t height, int32_t width, int32_t max_gap,
                     int32_t thread_count)
{
    if (height < 0 || height > LARGEST_SIDE || width < 0 || width > LARGEST_SIDE)
        throw linefill::Error("a picture's sides run from 0 to " + std::to_string(LARGEST_SIDE) + " pixels");
    if (stride < width) throw linefill::Error("the rows of the picture are closer than its width");
    if (samples == nullptr && height > 0 && width > 0) throw linefill::Error("the picture has no samples");
    if (max_gap < 1 || max_gap > LARGEST_CLOSED_GAP)
        throw linefill::Error("the gaps closed run from 1 to " + std::to_string(LARGEST_CLOSED_GAP) + " pixels");
    if (thread_count < 0) throw linefill::Error("the thread count cannot be negative");
}

}  // namespace

ClosingReport close_gaps(uint8_t* samples, std::ptrdiff_t stride, int32_t height, int32_t width, int32_t max_gap,
                         int32_t thread_count)
{
    check_arguments(samples, stride, height, width, max_gap, thread_count);
    ClosingReport report;
    if (height == 0 || width == 0) return report;
    thread_count = bounded_thread_count(thread_count, height);

    for (int32_t pass = 0; pass < CORNER_PASSES; ++pass) {
        const int64_t added = fill_corners(samples, stride, height, width, thread_count, report);
        report.corner_pixels += added;
        if (added == 0) break;
    }

    Skeleton skeleton = empty_skeleton(height, width);
    run_in_strips(height, thread_count, [&](const Strip& strip) {
        for (int32_t row = strip.first; row < strip.end; ++row) {
            const uint8_t* from = samples + row * stride;
            uint8_t* to = skeleton.at(row, 0);
            for (int32_t column = 0; column < width; ++column) to[column] = from[column] != 0;
        }
    });
    thin(skeleton, thread_count);

    std::vector<std::vector<LineEnd>> found(static_cast<size_t>(strip_count(height, thread_count)));
    run_in_strips(height, thread_count, [&](const Strip& strip) {
        for (int32_t row = strip.first; row < strip.end; ++row) {
            const uint8_t* cells = skeleton.at(row, 0);
            for (int32_t column = 0; column < width; ++column) {
                if (eight_zero(cells + column)) {
                    column += 7;
                    continue;
                }
                LineEnd end;
                if (cells[column] != 0 && line_end_at(samples, stride, skeleton, row, column, end))
                    found[static_cast<size_t>(strip.index)].push_back(end);
            }
        }
    });
    std::vector<LineEnd> ends;
    for (const std::vector<LineEnd>& strip_ends : found) ends.insert(ends.end(), strip_ends.begin(), strip_ends.end());

    std::vector<std::vector<int64_t>> crossings(ends.size());
    run_in_strips(static_cast<int32_t>(ends.size()), thread_count, [&](const Strip& strip) {
        for (int32_t index = strip.first; index < strip.end; ++index)
            crossings[static_cast<size_t>(index)] =
                closing_from(samples, stride, height, width, max_gap, ends[static_cast<size_t>(index)]);
    });

    for (size_t index = 0; index < ends.size(); ++index) {
        const uint8_t gray = ends[index].gray;
        ClosingSegment segment;
        segment.gray = gray;
        for (const int64_t pixel : crossings[index]) {
            uint8_t& sample = samples[pixel / width * stride + pixel % width];
            if (sample != 0) break;
            sample = gray;
            report.added_pixels.push_back(pixel);
            const int32_t row = static_cast<int32_t>(pixel / width), column = static_cast<int32_t>(pixel % width);
            if (segment.pixel_count == 0) {
                segment.first_row = row;
                segment.first_column = column;
            }
            segment.last_row = row;
            segment.last_column = column;
            ++segment.pixel_count;
        }
        if (segment.pixel_count > 0) report.segments.push_back(segment);
    }
    return report;
}

}  // namespace linefill::detail

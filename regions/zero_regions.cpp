// Labelling of the black areas in linear time. The result equals that of relaxing every black
// interior pixel to the smallest raster label within reach until nothing changes: each area of
// 8-connected black interior pixels takes the first pixel in raster order among its own pixels
// and the black frame pixels touching it. Frame pixels pass their label in but never join two
// areas, so several areas can share one frame pixel's label and then form one region.
//
// The work is done on runs of black interior pixels within a row. Positions are coded as
// (row << 16) | column, which keeps raster order and fits 32 bits for any picture the header can
// describe. While labelling, label_plane holds at each run's first pixel the union-find parent
// and later the pixel count of a region that starts there; provisional_labels holds at each
// run's first pixel its representative (the region's first pixel in raster order), and at frame
// pixels their counts. Both planes end holding their float results; the bottom row and the
// right column of label_plane are never written.
#include "regions/zero_regions.h"

#include <algorithm>
#include <cstring>

#include "common/constants.h"
#include "common/errors.h"
#include "common/memory.h"

namespace {

using Position = uint32_t;

struct Run {
    int32_t first_column;
    int32_t last_column;
};

constexpr Position position_of(int32_t row, int32_t column)
{
    return (static_cast<Position>(row) << 16) | static_cast<Position>(column);
}

constexpr int32_t row_of(Position position) { return static_cast<int32_t>(position >> 16); }
constexpr int32_t column_of(Position position) { return static_cast<int32_t>(position & 0xFFFF); }

// The planes hold floats; while labelling, their cells carry 32-bit integers instead.
inline uint32_t bits(const float* cell)
{
    uint32_t value;
    std::memcpy(&value, cell, sizeof value);
    return value;
}

inline void set_bits(float* cell, uint32_t value) { std::memcpy(cell, &value, sizeof value); }

inline float* cell_at(Plane plane, Position position) { return plane[row_of(position)] + column_of(position); }

inline bool on_frame(Position position, int32_t image_height, int32_t image_width)
{
    return row_of(position) == 0 || row_of(position) == image_height - 1 || column_of(position) == 0 ||
           column_of(position) == image_width - 1;
}

// A float counter that gains 1.0 per black pixel stops growing at 2^24; the provisional labels
// keep that value so that they read as they always have.
inline float counter_value(int64_t black_pixels)
{
    return static_cast<float>(std::min(black_pixels, LARGEST_EXACT_LABEL));
}

int32_t find_runs(const float* pixels, int32_t image_width, Run* runs)
{
    int32_t run_count = 0;
    const int32_t last_interior_column = image_width - 2;
    int32_t column = 1;
    while (column <= last_interior_column) {
        if (pixels[column] != 0.0f) {
            ++column;
            continue;
        }
        const int32_t first_column = column;
        while (column <= last_interior_column && pixels[column] == 0.0f) ++column;
        runs[run_count++] = {first_column, column - 1};
    }
    return run_count;
}

Position find_root(Plane parents, Position position)
{
    Position parent = bits(cell_at(parents, position));
    while (parent != position) {
        const Position grandparent = bits(cell_at(parents, parent));
        set_bits(cell_at(parents, position), grandparent);
        position = grandparent;
        parent = bits(cell_at(parents, position));
    }
    return position;
}

// Joins the set of another run to the set whose root is root and returns the root of the
// joined set. The root of a set is always its first run, so every parent lies before its child
// in raster order, which the counting pass relies on; the root carries the set's representative.
Position unite(Plane parents, Plane representatives, Position root, Position other)
{
    Position other_root = find_root(parents, other);
    if (other_root == root) return root;
    if (other_root > root) std::swap(root, other_root);
    set_bits(cell_at(parents, root), other_root);
    float* representative = cell_at(representatives, other_root);
    set_bits(representative, std::min(bits(representative), bits(cell_at(representatives, root))));
    return other_root;
}

// The first black frame pixel among the neighbours of a run, or the run's own first pixel when
// that comes before them all.
Position first_frame_contact(Plane source_plane, int32_t row, const Run& run, int32_t image_height,
                             int32_t image_width)
{
    Position first = position_of(row, run.first_column);
    auto consider = [&](int32_t frame_row, int32_t frame_column) {
        if (source_plane[frame_row][frame_column] == 0.0f) first = std::min(first, position_of(frame_row, frame_column));
    };
    const int32_t left = run.first_column - 1;
    const int32_t right = run.last_column + 1;
    for (int32_t neighbour_row = row - 1; neighbour_row <= row + 1; ++neighbour_row) {
        if (neighbour_row == 0 || neighbour_row == image_height - 1) {
            for (int32_t column = left; column <= right; ++column) consider(neighbour_row, column);
        } else {
            if (left == 0) consider(neighbour_row, 0);
            if (right == image_width - 1) consider(neighbour_row, right);
        }
    }
    return first;
}

// One pass over the interior rows: every run becomes a set of its own, takes the frame pixels
// it touches, and joins each run of the row above that it touches, diagonals included.
void join_interior_areas(Plane source_plane, Plane parents, Plane representatives, int32_t image_height,
                         int32_t image_width, Run* runs, Run* runs_above)
{
    int32_t runs_above_count = 0;
    for (int32_t row = 1; row <= image_height - 2; ++row) {
        const int32_t run_count = find_runs(source_plane[row], image_width, runs);
        const bool beside_frame_row = row == 1 || row == image_height - 2;
        int32_t above = 0;
        for (int32_t index = 0; index < run_count; ++index) {
            const Run& run = runs[index];
            const Position run_start = position_of(row, run.first_column);
            set_bits(parents[row] + run.first_column, run_start);
            const bool beside_frame =
                beside_frame_row || run.first_column == 1 || run.last_column == image_width - 2;
            set_bits(representatives[row] + run.first_column,
                     beside_frame ? first_frame_contact(source_plane, row, run, image_height, image_width) : run_start);
            while (above < runs_above_count && runs_above[above].last_column < run.first_column - 1) ++above;
            Position root = run_start;
            for (int32_t touching = above;
                 touching < runs_above_count && runs_above[touching].first_column <= run.last_column + 1; ++touching)
                root = unite(parents, representatives, root, position_of(row - 1, runs_above[touching].first_column));
        }
        std::swap(runs, runs_above);
        runs_above_count = run_count;
    }
}

// Frame pixels keep their own label; those inside the count window (rows 0 to H-2 and columns
// 0 to W-2, so the top row and left column but for their last pixels) count for it.
void start_frame_count(Plane source_plane, Plane counts, int32_t row, int32_t column, int32_t image_height,
                       int32_t image_width)
{
    const bool in_window = row <= image_height - 2 && column <= image_width - 2;
    set_bits(counts[row] + column, (in_window && source_plane[row][column] == 0.0f) ? 1u : 0u);
}

void start_frame_counts(Plane source_plane, Plane counts, int32_t image_height, int32_t image_width)
{
    for (int32_t row = 0; row < image_height; ++row) {
        if (row == 0 || row == image_height - 1) {
            for (int32_t column = 0; column < image_width; ++column)
                start_frame_count(source_plane, counts, row, column, image_height, image_width);
        } else if (image_width > 0) {
            start_frame_count(source_plane, counts, row, 0, image_height, image_width);
            start_frame_count(source_plane, counts, row, image_width - 1, image_height, image_width);
        }
    }
}

// Every run learns its representative from its parent, which lies earlier and already knows
// it; the pixel count of the region gathers at the representative.
void count_regions(Plane source_plane, Plane parents_then_counts, Plane representatives, int32_t image_height,
                   int32_t image_width, Run* runs)
{
    for (int32_t row = 1; row <= image_height - 2; ++row) {
        const int32_t run_count = find_runs(source_plane[row], image_width, runs);
        for (int32_t index = 0; index < run_count; ++index) {
            const Run& run = runs[index];
            const Position here = position_of(row, run.first_column);
            const uint32_t length = static_cast<uint32_t>(run.last_column - run.first_column + 1);
            const Position parent = bits(parents_then_counts[row] + run.first_column);
            const Position first = bits(cell_at(representatives, parent));
            set_bits(representatives[row] + run.first_column, first);
            if (first == here) {
                set_bits(parents_then_counts[row] + run.first_column, length);
                continue;
            }
            float* count = on_frame(first, image_height, image_width) ? cell_at(representatives, first)
                                                                      : cell_at(parents_then_counts, first);
            set_bits(count, bits(count) + length);
        }
    }
}

float number_if_large(uint32_t count, int32_t& region_count)
{
    if (!(static_cast<float>(count) > MIN_REGION_PIXELS)) return 0.0f;
    if (region_count == LARGEST_EXACT_LABEL) throw TooManyRegions();
    return static_cast<float>(++region_count);
}

// In raster order every region meets its representative first, so numbers are handed out in
// the order of the regions' first pixels and every other run copies its representative's
// results. A region whose first pixel lies in the right column keeps its number in
// right_column_regions, since label_plane's right column stays unwritten.
struct Numbering {
    Plane source_plane;
    Plane provisional_labels;
    Plane label_plane;
    int32_t image_height;
    int32_t image_width;
    float* right_column_regions;
    int64_t black_pixels;
    int32_t region_count;
};

void number_frame_pixel(Numbering& numbering, int32_t row, int32_t column)
{
    float* provisional = numbering.provisional_labels[row] + column;
    const bool in_window = row <= numbering.image_height - 2 && column <= numbering.image_width - 2;
    float region = 0.0f;
    if (numbering.source_plane[row][column] != 0.0f) {
        *provisional = 0.0f;
    } else {
        const uint32_t count = bits(provisional);
        *provisional = counter_value(++numbering.black_pixels);
        region = number_if_large(count, numbering.region_count);
    }
    if (in_window) numbering.label_plane[row][column] = region;
    if (column == numbering.image_width - 1) numbering.right_column_regions[row] = region;
}

void number_interior_row(Numbering& numbering, int32_t row, const Run* runs, int32_t run_count)
{
    float* provisional = numbering.provisional_labels[row];
    float* labels = numbering.label_plane[row];
    int32_t column = 1;
    for (int32_t index = 0; index <= run_count; ++index) {
        const int32_t gap_end = index < run_count ? runs[index].first_column : numbering.image_width - 1;
        std::fill(provisional + column, provisional + gap_end, 0.0f);
        std::fill(labels + column, labels + gap_end, 0.0f);
        if (index == run_count) break;
        const Run& run = runs[index];
        const Position here = position_of(row, run.first_column);
        const Position first = bits(provisional + run.first_column);
        float label = 0.0f;
        float region = 0.0f;
        if (first == here) {
            label = counter_value(numbering.black_pixels + 1);
            region = number_if_large(bits(labels + run.first_column), numbering.region_count);
        } else {
            label = *cell_at(numbering.provisional_labels, first);
            region = column_of(first) == numbering.image_width - 1 ? numbering.right_column_regions[row_of(first)]
                                                                    : *cell_at(numbering.label_plane, first);
        }
        std::fill(provisional + run.first_column, provisional + run.last_column + 1, label);
        std::fill(labels + run.first_column, labels + run.last_column + 1, region);
        numbering.black_pixels += run.last_column - run.first_column + 1;
        column = run.last_column + 1;
    }
}

int32_t number_regions(Numbering& numbering, Run* runs)
{
    const int32_t image_height = numbering.image_height;
    const int32_t image_width = numbering.image_width;
    for (int32_t row = 0; row < image_height; ++row) {
        if (row == 0 || row == image_height - 1 || image_width < 3) {
            for (int32_t column = 0; column < image_width; ++column) number_frame_pixel(numbering, row, column);
            continue;
        }
        number_frame_pixel(numbering, row, 0);
        number_interior_row(numbering, row, runs, find_runs(numbering.source_plane[row], image_width, runs));
        number_frame_pixel(numbering, row, image_width - 1);
    }
    return numbering.region_count;
}

}  // namespace

void label_zero_regions(Plane source_plane, Plane provisional_labels, Plane label_plane, int32_t image_height,
                        int32_t image_width, ReportLines& report)
{
    const Table<Run> runs = allocate_table_or_fail<Run>(static_cast<size_t>(image_width / 2 + 1));
    const Table<Run> runs_above = allocate_table_or_fail<Run>(static_cast<size_t>(image_width / 2 + 1));
    const Table<float> right_column_regions = allocate_table_or_fail<float>(static_cast<size_t>(image_height));

    join_interior_areas(source_plane, label_plane, provisional_labels, image_height, image_width, runs.get(),
                        runs_above.get());
    start_frame_counts(source_plane, provisional_labels, image_height, image_width);
    count_regions(source_plane, label_plane, provisional_labels, image_height, image_width, runs.get());
    Numbering numbering{source_plane, provisional_labels, label_plane, image_height, image_width,
                        right_column_regions.get(), 0, 0};
    const int32_t region_count = number_regions(numbering, runs.get());

    write_text(report, LABELLING_HEADING);
    end_line(report);
    write_text(report, "Region No.=");
    write_integer(report, region_count);
    end_line(report);
}

void clear_frame(Plane plane, int32_t image_height, int32_t image_width)
{
    for (int32_t row = 0; row < image_height; ++row) {
        if (row == 0 || row == image_height - 1) {
            for (int32_t column = 0; column < image_width; ++column) plane[row][column] = 0.0f;
        } else if (image_width > 0) {
            plane[row][0] = 0.0f;
            plane[row][image_width - 1] = 0.0f;
        }
    }
}

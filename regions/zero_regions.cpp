// Labelling of the black areas in linear time. The result equals that of relaxing every black
// interior pixel to the smallest raster label within reach until nothing changes: each area of
// 8-connected black interior pixels takes the first pixel in raster order among its own pixels
// and the black frame pixels touching it. Frame pixels pass their label in but never join two
// areas, so several areas can share one frame pixel's label and then form one region.
//
// Positions are coded as (row << 16) | column, which keeps raster order and fits 32 bits for
// any picture the header can describe. While labelling, label_plane holds the union-find
// parent of every black interior pixel and then the pixel count of each region whose first
// pixel is interior; provisional_labels holds each pixel's representative (the region's first
// pixel in raster order) and the counts of the frame pixels. Both planes end holding their float
// results; label_plane's bottom row and right column are never written.
#include "regions/zero_regions.h"

#include <cstdlib>
#include <cstring>

#include "common/console.h"
#include "common/constants.h"
#include "common/failures.h"

namespace {

using Position = uint32_t;

constexpr Position position_of(int32_t row, int32_t column)
{
    return (static_cast<Position>(row) << 16) | static_cast<Position>(column);
}

// The planes hold floats; while labelling, their cells carry 32-bit integers instead.
inline uint32_t bits(const float* cell)
{
    uint32_t value;
    std::memcpy(&value, cell, sizeof value);
    return value;
}

inline void set_bits(float* cell, uint32_t value) { std::memcpy(cell, &value, sizeof value); }

inline float* cell_at(Plane plane, Position position) { return plane[position >> 16] + (position & 0xFFFF); }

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

// The root of a set is always its first pixel, so every parent lies before its child in raster
// order; the counting pass relies on that.
void unite(Plane parents, Position first, Position second)
{
    const Position first_root = find_root(parents, first);
    const Position second_root = find_root(parents, second);
    if (first_root < second_root)
        set_bits(cell_at(parents, second_root), first_root);
    else if (second_root < first_root)
        set_bits(cell_at(parents, first_root), second_root);
}

// One pass over the interior: every run of black pixels in a row points to its first pixel, and
// that pixel joins each run of the row above that the run touches, diagonals included.
void join_interior_areas(Plane source_plane, Plane parents, Plane representatives, int32_t image_height,
                         int32_t image_width)
{
    const int32_t last_interior_column = image_width - 2;
    for (int32_t row = 1; row <= image_height - 2; ++row) {
        const float* pixels = source_plane[row];
        const float* pixels_above = source_plane[row - 1];
        const bool above_is_interior = row > 1;
        float* parent_row = parents[row];
        int32_t column = 1;
        while (column <= last_interior_column) {
            if (pixels[column] != 0.0f) {
                ++column;
                continue;
            }
            const Position run_start = position_of(row, column);
            set_bits(representatives[row] + column, run_start);
            const int32_t first_column = column;
            while (column <= last_interior_column && pixels[column] == 0.0f) set_bits(parent_row + column++, run_start);
            if (!above_is_interior) continue;
            const int32_t from = first_column > 1 ? first_column - 1 : 1;
            const int32_t to = column <= last_interior_column ? column : last_interior_column;
            for (int32_t above = from; above <= to; ++above) {
                const bool starts_segment = above == from || pixels_above[above - 1] != 0.0f;
                if (pixels_above[above] == 0.0f && starts_segment)
                    unite(parents, position_of(row - 1, above), run_start);
            }
        }
    }
}

// A black frame pixel touching an area becomes its representative when it comes first.
void take_frame_contact(Plane source_plane, Plane parents, Plane representatives, int32_t row, int32_t column,
                        int32_t image_height, int32_t image_width)
{
    if (source_plane[row][column] != 0.0f) return;
    const Position root = find_root(parents, position_of(row, column));
    float* representative = cell_at(representatives, root);
    Position first = bits(representative);
    for (int32_t neighbour_row = row - 1; neighbour_row <= row + 1; ++neighbour_row) {
        for (int32_t neighbour_column = column - 1; neighbour_column <= column + 1; ++neighbour_column) {
            const bool on_frame = neighbour_row == 0 || neighbour_row == image_height - 1 || neighbour_column == 0 ||
                                  neighbour_column == image_width - 1;
            if (!on_frame || source_plane[neighbour_row][neighbour_column] != 0.0f) continue;
            const Position frame_pixel = position_of(neighbour_row, neighbour_column);
            if (frame_pixel < first) first = frame_pixel;
        }
    }
    set_bits(representative, first);
}

void take_frame_contacts(Plane source_plane, Plane parents, Plane representatives, int32_t image_height,
                         int32_t image_width)
{
    if (image_height < 3 || image_width < 3) return;
    const int32_t last_row = image_height - 2;
    const int32_t last_column = image_width - 2;
    for (int32_t column = 1; column <= last_column; ++column) {
        take_frame_contact(source_plane, parents, representatives, 1, column, image_height, image_width);
        take_frame_contact(source_plane, parents, representatives, last_row, column, image_height, image_width);
    }
    for (int32_t row = 2; row < last_row; ++row) {
        take_frame_contact(source_plane, parents, representatives, row, 1, image_height, image_width);
        take_frame_contact(source_plane, parents, representatives, row, last_column, image_height, image_width);
    }
}

inline bool on_frame(Position position, int32_t image_height, int32_t image_width)
{
    const auto row = static_cast<int32_t>(position >> 16);
    const auto column = static_cast<int32_t>(position & 0xFFFF);
    return row == 0 || row == image_height - 1 || column == 0 || column == image_width - 1;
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

// Every interior black pixel learns its representative from its parent, which lies earlier and
// already knows it; the count of the region gathers at the representative.
void count_regions(Plane source_plane, Plane parents_then_counts, Plane representatives, int32_t image_height,
                   int32_t image_width)
{
    for (int32_t row = 1; row <= image_height - 2; ++row) {
        const float* pixels = source_plane[row];
        for (int32_t column = 1; column <= image_width - 2; ++column) {
            if (pixels[column] != 0.0f) continue;
            const Position here = position_of(row, column);
            const Position parent = bits(parents_then_counts[row] + column);
            const Position first =
                parent == here ? bits(representatives[row] + column) : bits(cell_at(representatives, parent));
            set_bits(representatives[row] + column, first);
            if (first == here) {
                set_bits(parents_then_counts[row] + column, 1u);
            } else {
                float* count = on_frame(first, image_height, image_width) ? cell_at(representatives, first)
                                                                          : cell_at(parents_then_counts, first);
                set_bits(count, bits(count) + 1u);
            }
        }
    }
}

// In raster order every region meets its representative first, so numbers are handed out in
// the order of the regions' first pixels and every other pixel copies its representative's
// results. The provisional label is the running count of black pixels, as a float. A region
// whose first pixel lies in the right column keeps its number in right_column_regions, since
// label_plane's right column stays unwritten.
int32_t number_regions(Plane source_plane, Plane provisional_labels, Plane label_plane, int32_t image_height,
                       int32_t image_width, float* right_column_regions)
{
    constexpr int32_t LARGEST_EXACT_LABEL = 1 << 24;
    int32_t region_count = 0;
    float label_counter = 0.0f;
    const int32_t right_column = image_width - 1;
    for (int32_t row = 0; row < image_height; ++row) {
        const float* pixels = source_plane[row];
        float* provisional = provisional_labels[row];
        float* labels = label_plane[row];
        const bool frame_row = row == 0 || row == image_height - 1;
        const int32_t window_end = row <= image_height - 2 ? right_column : 0;
        for (int32_t column = 0; column < image_width; ++column) {
            const bool in_window = column < window_end;
            if (pixels[column] != 0.0f) {
                provisional[column] = 0.0f;
                if (in_window) labels[column] = 0.0f;
                continue;
            }
            label_counter += 1.0f;
            const Position here = position_of(row, column);
            const bool frame_pixel = frame_row || column == 0 || column == right_column;
            const Position first = frame_pixel ? here : bits(provisional + column);
            if (first != here) {
                provisional[column] = *cell_at(provisional_labels, first);
                labels[column] = (first & 0xFFFF) == static_cast<Position>(right_column)
                                     ? right_column_regions[first >> 16]
                                     : *cell_at(label_plane, first);
                continue;
            }
            const uint32_t count = frame_pixel ? bits(provisional + column) : bits(labels + column);
            provisional[column] = label_counter;
            float region = 0.0f;
            if (static_cast<float>(count) > MIN_REGION_PIXELS) {
                if (region_count == LARGEST_EXACT_LABEL) fail_too_many_regions();
                region = static_cast<float>(++region_count);
            }
            if (in_window) labels[column] = region;
            if (column == right_column) right_column_regions[row] = region;
        }
    }
    return region_count;
}

}  // namespace

void label_zero_regions(Plane source_plane, Plane provisional_labels, Plane label_plane, int32_t image_height,
                        int32_t image_width)
{
    join_interior_areas(source_plane, label_plane, provisional_labels, image_height, image_width);
    take_frame_contacts(source_plane, label_plane, provisional_labels, image_height, image_width);
    start_frame_counts(source_plane, provisional_labels, image_height, image_width);
    count_regions(source_plane, label_plane, provisional_labels, image_height, image_width);
    auto* right_column_regions =
        static_cast<float*>(std::malloc((static_cast<size_t>(image_height) + 1) * sizeof(float)));
    if (right_column_regions == nullptr) fail_not_enough_memory();
    const int32_t region_count =
        number_regions(source_plane, provisional_labels, label_plane, image_height, image_width, right_column_regions);
    std::free(right_column_regions);

    write_text(LABELLING_HEADING);
    end_line();
    write_text("Region No.=");
    write_integer(region_count);
    end_line();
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

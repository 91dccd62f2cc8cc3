// Overlay and gap fill: the painted regions are added onto the input picture, then every pixel
// still 0 takes the nearest positive pixel of the merged picture in its own row or column, at
// most GAP_SEARCH_LIMIT - 1 pixels away; at equal distance left wins, then right, below, above.
// Two sweeps replace the search: one from the bottom merges each row and notes, in the output
// cell of each gap pixel, how far down its column the nearest positive pixel lies; one from the
// top finds the nearest positive pixels to the left, to the right and above and decides.
#include "fill/gap_fill.h"

#include <algorithm>

#include "common/constants.h"
#include "common/memory.h"

namespace {

constexpr int32_t NOT_FOUND = GAP_SEARCH_LIMIT;  // any distance the search would not reach

inline int32_t within_reach(int32_t distance) { return std::min(distance, NOT_FOUND); }

// Positions of "no positive pixel yet" lie out of reach, so distances need no special case.
void merge_noting_distance_below(Plane source_plane, Plane fill_plane, int32_t image_height, int32_t image_width,
                                 int32_t* positive_row_below, bool* row_has_gap)
{
    std::fill(positive_row_below, positive_row_below + image_width, image_height - 1 + NOT_FOUND);
    for (int32_t row = image_height - 1; row >= 0; --row) {
        float* merged = source_plane[row];
        float* fill = fill_plane[row];
        bool gap = false;
        for (int32_t column = 0; column < image_width; ++column) {
            const float sum = merged[column] + fill[column];
            merged[column] = sum;
            const int32_t below = positive_row_below[column];
            fill[column] = sum == 0.0f ? static_cast<float>(within_reach(below - row)) : sum;
            positive_row_below[column] = sum > 0.0f ? row : below;
            gap |= sum == 0.0f;
        }
        row_has_gap[row] = gap;
    }
}

void fill_row_gaps(const float* merged, float* fill, Plane source_plane, int32_t row, int32_t image_width,
                   const int32_t* positive_row_above, int32_t* distance_right)
{
    int32_t positive_column = image_width - 1 + NOT_FOUND;
    for (int32_t column = image_width - 1; column >= 0; --column) {
        if (merged[column] > 0.0f) positive_column = column;
        distance_right[column] = within_reach(positive_column - column);
    }
    positive_column = -NOT_FOUND;
    for (int32_t column = 0; column < image_width; ++column) {
        if (merged[column] > 0.0f) {
            positive_column = column;
            continue;
        }
        if (merged[column] != 0.0f) continue;
        const int32_t left = within_reach(column - positive_column);
        const int32_t right = distance_right[column];
        const auto below = static_cast<int32_t>(fill[column]);
        const int32_t above = within_reach(row - positive_row_above[column]);
        float value = 0.0f;
        if (left <= right && left <= below && left <= above) {
            if (left != NOT_FOUND) value = merged[column - left];
        } else if (right <= below && right <= above) {
            value = merged[column + right];
        } else if (below <= above) {
            value = source_plane[row + below][column];
        } else {
            value = source_plane[row - above][column];
        }
        fill[column] = value;
    }
}

void fill_from_nearest(Plane source_plane, Plane fill_plane, int32_t image_height, int32_t image_width,
                       const bool* row_has_gap, int32_t* positive_row_above, int32_t* distance_right)
{
    std::fill(positive_row_above, positive_row_above + image_width, -NOT_FOUND);
    for (int32_t row = 0; row < image_height; ++row) {
        const float* merged = source_plane[row];
        if (row_has_gap[row])
            fill_row_gaps(merged, fill_plane[row], source_plane, row, image_width, positive_row_above, distance_right);
        for (int32_t column = 0; column < image_width; ++column)
            positive_row_above[column] = merged[column] > 0.0f ? row : positive_row_above[column];
    }
}

}  // namespace

void merge_and_fill_gaps(Plane source_plane, Plane fill_plane, int32_t image_height, int32_t image_width)
{
    const Table<int32_t> positive_row = allocate_table_or_fail<int32_t>(static_cast<size_t>(image_width));
    const Table<int32_t> distance_right = allocate_table_or_fail<int32_t>(static_cast<size_t>(image_width));
    const Table<bool> row_has_gap = allocate_table_or_fail<bool>(static_cast<size_t>(image_height));
    merge_noting_distance_below(source_plane, fill_plane, image_height, image_width, positive_row.get(),
                                row_has_gap.get());
    fill_from_nearest(source_plane, fill_plane, image_height, image_width, row_has_gap.get(), positive_row.get(),
                      distance_right.get());
}

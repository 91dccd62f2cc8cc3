// Overlay and gap fill: the painted regions are added onto the input picture, then every pixel
// still 0 takes the nearest positive pixel of the merged picture in its own row or column, at
// most GAP_SEARCH_LIMIT - 1 pixels away; at equal distance left wins, then right, below, above.
// Two sweeps replace the search: one from the bottom merges each row and notes, in the output
// cell of each gap pixel, how far down its column the nearest positive pixel lies; one from the
// top finds the nearest positive pixels to the left, to the right and above and decides.
#include "fill/gap_fill.h"

#include <cstdlib>

#include "common/constants.h"
#include "common/failures.h"

namespace {

constexpr int32_t NOT_FOUND = GAP_SEARCH_LIMIT;  // any distance the search would not reach

int32_t* allocate_columns(int32_t image_width)
{
    auto* table = static_cast<int32_t*>(std::malloc((static_cast<size_t>(image_width) + 1) * sizeof(int32_t)));
    if (table == nullptr) fail_not_enough_memory();
    return table;
}

inline int32_t within_reach(int64_t distance) { return distance < GAP_SEARCH_LIMIT ? static_cast<int32_t>(distance) : NOT_FOUND; }

void merge_noting_distance_below(Plane source_plane, Plane fill_plane, int32_t image_height, int32_t image_width,
                                 int32_t* positive_row_below)
{
    for (int32_t column = 0; column < image_width; ++column) positive_row_below[column] = -1;
    for (int32_t row = image_height - 1; row >= 0; --row) {
        float* merged = source_plane[row];
        float* fill = fill_plane[row];
        for (int32_t column = 0; column < image_width; ++column) {
            fill[column] = merged[column] + fill[column];
            merged[column] = fill[column];
            if (merged[column] > 0.0f) {
                positive_row_below[column] = row;
            } else if (merged[column] == 0.0f) {
                const int32_t below = positive_row_below[column];
                fill[column] = static_cast<float>(below < 0 ? NOT_FOUND : within_reach(below - row));
            }
        }
    }
}

void fill_from_nearest(Plane source_plane, Plane fill_plane, int32_t image_height, int32_t image_width,
                       int32_t* positive_row_above, int32_t* distance_right)
{
    for (int32_t column = 0; column < image_width; ++column) positive_row_above[column] = -1;
    for (int32_t row = 0; row < image_height; ++row) {
        const float* merged = source_plane[row];
        float* fill = fill_plane[row];
        int32_t positive_column = -1;
        for (int32_t column = image_width - 1; column >= 0; --column) {
            if (merged[column] > 0.0f) positive_column = column;
            distance_right[column] = positive_column < 0 ? NOT_FOUND : within_reach(positive_column - column);
        }
        positive_column = -1;
        for (int32_t column = 0; column < image_width; ++column) {
            if (merged[column] > 0.0f) {
                positive_column = column;
                positive_row_above[column] = row;
                continue;
            }
            if (merged[column] != 0.0f) continue;
            const int32_t left = positive_column < 0 ? NOT_FOUND : within_reach(column - positive_column);
            const int32_t right = distance_right[column];
            const auto below = static_cast<int32_t>(fill[column]);
            const int32_t above_row = positive_row_above[column];
            const int32_t above = above_row < 0 ? NOT_FOUND : within_reach(row - above_row);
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
}

}  // namespace

void merge_and_fill_gaps(Plane source_plane, Plane fill_plane, int32_t image_height, int32_t image_width)
{
    int32_t* positive_row = allocate_columns(image_width);
    int32_t* distance_right = allocate_columns(image_width);
    merge_noting_distance_below(source_plane, fill_plane, image_height, image_width, positive_row);
    fill_from_nearest(source_plane, fill_plane, image_height, image_width, positive_row, distance_right);
    std::free(distance_right);
    std::free(positive_row);
}

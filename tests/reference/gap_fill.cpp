// The plain version of overlay and gap fill (fill/gap_fill.cpp), the oracle it is compared with:
// lays the painted regions over the input picture, then gives every pixel still 0 the value of the
// nearest positive pixel in its own row or column, looking at most GAP_SEARCH_LIMIT - 1 pixels
// away.
#include <algorithm>
#include <cstring>

#include "common/constants.h"
#include "tests/reference/reference_stages.h"

namespace linefill::detail {

namespace {

// Distances 0 to GAP_SEARCH_LIMIT - 1, and at each one left, right, below, above, each clamped
// to the picture. Candidates come from the merged picture in source_plane only, so a pixel
// filled here never passes its value on, whatever the visiting order.
void fill_from_nearest(Plane source_plane, Plane fill_plane, int32_t image_height, int32_t image_width, int32_t row,
                       int32_t column)
{
    for (int32_t distance = 0; distance < GAP_SEARCH_LIMIT; ++distance) {
        const int32_t candidate_rows[4] = {row, row, std::min(row + distance, image_height - 1),
                                           std::max(row - distance, 0)};
        const int32_t candidate_columns[4] = {std::max(column - distance, 0),
                                              std::min(column + distance, image_width - 1), column, column};
        for (int32_t candidate = 0; candidate < 4; ++candidate) {
            const float* value = &source_plane[candidate_rows[candidate]][candidate_columns[candidate]];
            if (*value > 0.0f) {
                std::memcpy(&fill_plane[row][column], value, sizeof(float));
                return;
            }
        }
    }
}

}  // namespace

namespace reference {

void merge_and_fill_gaps(Plane source_plane, Plane fill_plane, int32_t image_height, int32_t image_width)
{
    // Regions are painted only where the input is black, so the sum is the region's value
    // there and the input value everywhere else.
    for (int32_t row = 0; row < image_height; ++row)
        for (int32_t column = 0; column < image_width; ++column)
            fill_plane[row][column] = source_plane[row][column] + fill_plane[row][column];

    for (int32_t row = 0; row < image_height; ++row)
        for (int32_t column = 0; column < image_width; ++column)
            std::memcpy(&source_plane[row][column], &fill_plane[row][column], sizeof(float));

    for (int32_t row = 0; row < image_height; ++row) {
        for (int32_t column = 0; column < image_width; ++column) {
            if (source_plane[row][column] == 0.0f)
                fill_from_nearest(source_plane, fill_plane, image_height, image_width, row, column);
        }
    }
}

}  // namespace reference

}  // namespace linefill::detail

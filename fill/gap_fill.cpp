// Overlay and gap fill: the painted regions are added onto the input picture, then every pixel
// still 0 takes the nearest positive pixel of the merged picture in its own row or column, at
// most GAP_SEARCH_LIMIT - 1 pixels away; at equal distance left wins, then right, below, above.
// Two sweeps replace the search: one from the bottom merges each row and notes, in the output
// cell of each gap pixel, how far down its column the nearest positive pixel lies; one from the
// top finds the nearest positive pixels to the left, to the right and above and decides.
// The bottom-up sweep carries its state down each column only, so bands of columns run side by
// side; the top-down sweep runs in strips of rows, each strip first looking up to the search
// limit above its first row for the state the rows before it would have left.
#include "fill/gap_fill.h"

#include <algorithm>
#include <vector>

#include "common/constants.h"
#include "common/memory.h"
#include "common/strips.h"

namespace linefill::detail {

namespace {

constexpr int32_t NOT_FOUND = GAP_SEARCH_LIMIT;  // any distance the search would not reach
constexpr int32_t COLUMNS_PER_CACHE_LINE = 16;   // bands start on a line of their own

inline int32_t within_reach(int32_t distance) { return std::min(distance, NOT_FOUND); }

// Positions of "no positive pixel yet" lie out of reach, so distances need no special case.
// Columns first_column to end_column - 1 of every row; row_has_gap tells, per row, whether this
// band holds a gap pixel.
void merge_noting_distance_below(Plane source_plane, Plane fill_plane, int32_t image_height, int32_t first_column,
                                 int32_t end_column, int32_t* positive_row_below, bool* row_has_gap)
{
    std::fill(positive_row_below + first_column, positive_row_below + end_column, image_height - 1 + NOT_FOUND);
    // The rows and the column state never overlap; saying so, and counting gaps without a
    // branch, lets the compiler do the row in vector instructions.
    int32_t* __restrict below_rows = positive_row_below;
    for (int32_t row = image_height - 1; row >= 0; --row) {
        float* __restrict merged = source_plane[row];
        float* __restrict fill = fill_plane[row];
        int32_t gaps = 0;
        for (int32_t column = first_column; column < end_column; ++column) {
            const float sum = merged[column] + fill[column];
            merged[column] = sum;
            const int32_t below = below_rows[column];
            const auto distance_below = static_cast<float>(within_reach(below - row));
            fill[column] = sum == 0.0f ? distance_below : sum;
            below_rows[column] = sum > 0.0f ? row : below;
            gaps += sum == 0.0f ? 1 : 0;
        }
        row_has_gap[row] = gaps > 0;
    }
}

// The first positive pixel right of column, or a column out of reach when the row has none.
int32_t next_positive_column(const float* merged, int32_t column, int32_t image_width)
{
    for (int32_t candidate = column + 1; candidate < image_width; ++candidate)
        if (merged[candidate] > 0.0f) return candidate;
    return image_width - 1 + NOT_FOUND;
}

// One pass from the left: the nearest positive pixel to the left is the last one passed, the
// one to the right is looked for when a gap pixel has gone past the one found before.
void fill_row_gaps(const float* merged, float* fill, Plane source_plane, int32_t row, int32_t image_width,
                   const int32_t* positive_row_above)
{
    int32_t positive_left = -NOT_FOUND;
    int32_t positive_right = -1;
    for (int32_t column = 0; column < image_width; ++column) {
        if (merged[column] > 0.0f) {
            positive_left = column;
            continue;
        }
        if (merged[column] != 0.0f) continue;
        if (positive_right < column) positive_right = next_positive_column(merged, column, image_width);
        const int32_t left = within_reach(column - positive_left);
        const int32_t right = within_reach(positive_right - column);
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

// The nearest positive row above first_row in each column, as the sweep from row 0 would hold it
// on reaching first_row; rows further up than the search reaches cannot change a decision.
void find_positive_rows_above(Plane source_plane, int32_t first_row, int32_t image_width, int32_t* positive_row_above)
{
    std::fill(positive_row_above, positive_row_above + image_width, -NOT_FOUND);
    int32_t columns_unresolved = image_width;
    const int32_t top_row = std::max(0, first_row - NOT_FOUND);
    for (int32_t row = first_row - 1; row >= top_row && columns_unresolved > 0; --row) {
        const float* merged = source_plane[row];
        for (int32_t column = 0; column < image_width; ++column) {
            if (positive_row_above[column] == -NOT_FOUND && merged[column] > 0.0f) {
                positive_row_above[column] = row;
                --columns_unresolved;
            }
        }
    }
}

// Rows first_row to end_row - 1; the rows of every band have to be merged before.
void fill_from_nearest(Plane source_plane, Plane fill_plane, int32_t first_row, int32_t end_row, int32_t image_width,
                       const bool* row_has_gap, int32_t* positive_row_above)
{
    find_positive_rows_above(source_plane, first_row, image_width, positive_row_above);
    for (int32_t row = first_row; row < end_row; ++row) {
        const float* merged = source_plane[row];
        if (row_has_gap[row])
            fill_row_gaps(merged, fill_plane[row], source_plane, row, image_width, positive_row_above);
        for (int32_t column = 0; column < image_width; ++column)
            positive_row_above[column] = merged[column] > 0.0f ? row : positive_row_above[column];
    }
}

}  // namespace

void merge_and_fill_gaps(Plane source_plane, Plane fill_plane, int32_t image_height, int32_t image_width,
                         int32_t thread_count)
{
    const size_t rows = static_cast<size_t>(image_height);
    const size_t columns = static_cast<size_t>(image_width);
    const int32_t column_groups = (image_width + COLUMNS_PER_CACHE_LINE - 1) / COLUMNS_PER_CACHE_LINE;
    const auto bands = static_cast<size_t>(strip_count(column_groups, thread_count));
    const Table<bool> row_has_gap = allocate_table_or_fail<bool>(rows);
    {
        const Table<int32_t> positive_row_below = allocate_table_or_fail<int32_t>(columns);
        std::vector<Table<bool>> band_has_gap(bands);
        for (Table<bool>& has_gap : band_has_gap) has_gap = allocate_table_or_fail<bool>(rows);
        run_in_strips(column_groups, thread_count, [&](const Strip& band) {
            merge_noting_distance_below(source_plane, fill_plane, image_height, band.first * COLUMNS_PER_CACHE_LINE,
                                        std::min(band.end * COLUMNS_PER_CACHE_LINE, image_width),
                                        positive_row_below.get(), band_has_gap[static_cast<size_t>(band.index)].get());
        });
        for (size_t row = 0; row < rows; ++row) {
            row_has_gap[row] = false;
            for (const Table<bool>& has_gap : band_has_gap) row_has_gap[row] |= has_gap[row];
        }
    }

    // Every strip has its own column state; the tables are had before any thread starts.
    const auto strips = static_cast<size_t>(strip_count(image_height, thread_count));
    const Table<int32_t> positive_rows_above = allocate_table_or_fail<int32_t>(strips * columns);
    run_in_strips(image_height, thread_count, [&](const Strip& strip) {
        fill_from_nearest(source_plane, fill_plane, strip.first, strip.end, image_width, row_has_gap.get(),
                          positive_rows_above.get() + static_cast<size_t>(strip.index) * columns);
    });
}

uint64_t gap_fill_memory_bytes(int32_t image_height, int32_t image_width, int32_t thread_count)
{
    const auto rows = static_cast<uint64_t>(std::max(image_height, 0));
    const auto columns = static_cast<uint64_t>(std::max(image_width, 0));
    const int32_t column_groups = (std::max(image_width, 0) + COLUMNS_PER_CACHE_LINE - 1) / COLUMNS_PER_CACHE_LINE;
    const auto bands = static_cast<uint64_t>(strip_count(column_groups, thread_count));
    const auto strips = static_cast<uint64_t>(strip_count(image_height, thread_count));
    // A flag per row for the picture and for every band, the row below each column, then the row
    // above each column for every strip.
    return (bands + 1) * block_bytes(rows * sizeof(bool)) + block_bytes(columns * sizeof(int32_t)) +
           block_bytes(strips * columns * sizeof(int32_t));
}

}  // namespace linefill::detail

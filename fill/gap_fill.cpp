// Overlay and gap fill: the painted regions are added onto the input picture, then every pixel
// still 0 takes the nearest positive pixel of the merged picture in its own row or column, at
// most GAP_SEARCH_LIMIT - 1 pixels away; at equal distance left wins, then right, below, above.
// A pixel missing from a short file is neither positive nor a gap, and stays as it is.
// Two sweeps replace the search: one from the bottom merges each row and notes, in the output
// cell of each gap pixel, how far down its column the nearest positive pixel lies, up to the
// most a sample holds; one from the top finds the nearest positive pixels to the left, to the
// right and above and decides, looking further down the column only when every other direction
// is as far as the note can say.
// The bottom-up sweep carries its state down each column only, so bands of columns run side by
// side; the top-down sweep runs in strips of rows, each strip first looking up to the search
// limit above its first row for the state the rows before it would have left.
#include "fill/gap_fill.h"

#include <algorithm>
#include <limits>
#include <vector>

#include "common/constants.h"
#include "common/memory.h"
#include "common/strips.h"

namespace linefill::detail {

namespace {

constexpr int32_t NOT_FOUND = GAP_SEARCH_LIMIT;  // any distance the search would not reach
constexpr int32_t COLUMNS_PER_CACHE_LINE = 16;   // bands start on a line of their own
// The farthest distance below a gap pixel's cell notes as it is; a note of this value says the
// nearest positive pixel lies at least this far down.
constexpr int32_t FARTHEST_NOTED = std::numeric_limits<Sample>::max();

inline int32_t within_reach(int32_t distance) { return std::min(distance, NOT_FOUND); }

// Positions of "no positive pixel yet" lie out of reach, so distances need no special case.
// Columns first_column to end_column - 1 of every row; row_has_gap tells, per row, whether this
// band holds a gap pixel.
void merge_noting_distance_below(SamplePlane source_plane, SamplePlane fill_plane, const MissingPixels& missing,
                                 int32_t image_height, int32_t image_width, int32_t first_column, int32_t end_column,
                                 int32_t* positive_row_below, bool* row_has_gap)
{
    std::fill(positive_row_below + first_column, positive_row_below + end_column, image_height - 1 + NOT_FOUND);
    // The rows and the column state never overlap; saying so, and counting gaps without a
    // branch, lets the compiler do the row in vector instructions.
    int32_t* __restrict below_rows = positive_row_below;
    for (int32_t row = image_height - 1; row >= 0; --row) {
        Sample* __restrict merged = source_plane[row];
        Sample* __restrict fill = fill_plane[row];
        const int32_t present_end = std::clamp(present_columns(missing, row, image_width), first_column, end_column);
        int32_t gaps = 0;
        for (int32_t column = first_column; column < present_end; ++column) {
            const auto sum = static_cast<Sample>(merged[column] + fill[column]);
            merged[column] = sum;
            const int32_t below = below_rows[column];
            const auto distance_below = static_cast<Sample>(std::min(below - row, FARTHEST_NOTED));
            fill[column] = sum == 0 ? distance_below : sum;
            below_rows[column] = sum > 0 ? row : below;
            gaps += sum == 0 ? 1 : 0;
        }
        std::fill(fill + present_end, fill + end_column, MISSING_SAMPLE);
        row_has_gap[row] = gaps > 0;
    }
}

// The first positive pixel right of column, or a column out of reach when the row has none.
int32_t next_positive_column(const Sample* merged, int32_t column, int32_t present_end)
{
    for (int32_t candidate = column + 1; candidate < present_end; ++candidate)
        if (merged[candidate] > 0) return candidate;
    return present_end - 1 + NOT_FOUND;
}

// What a strip of the top-down sweep knows of each column below the row it is at, from the
// looks it took further down than a note says: the nearest positive row, or, negative, one less
// than minus the first row not looked at, the rows from the look's start up to it holding none.
// It holds as long as it lies below the row.
struct ColumnLooks {
    int32_t* below;
};

// The exact distance to the nearest positive pixel below a gap pixel whose note says it lies at
// least FARTHEST_NOTED rows down. A look down a column goes on where the one before stopped, so
// the rows of a long gap are looked at once each.
int32_t far_distance_below(SamplePlane source_plane, int32_t image_height, int32_t row, int32_t column,
                           ColumnLooks& looks)
{
    int32_t& known = looks.below[column];
    if (known > row) return within_reach(known - row);
    int32_t next_row = known < -row - 1 ? -known - 1 : row + FARTHEST_NOTED;
    const int32_t last_row = std::min(row + NOT_FOUND - 1, image_height - 1);
    for (; next_row <= last_row; ++next_row) {
        if (source_plane[next_row][column] > 0) {
            known = next_row;
            return next_row - row;
        }
    }
    known = -next_row - 1;
    return NOT_FOUND;
}

// One pass from the left: the nearest positive pixel to the left is the last one passed, the
// one to the right is looked for when a gap pixel has gone past the one found before.
void fill_row_gaps(SamplePlane source_plane, Sample* fill, int32_t image_height, int32_t row, int32_t present_end,
                   const int32_t* positive_row_above, ColumnLooks& looks)
{
    const Sample* merged = source_plane[row];
    int32_t positive_left = -NOT_FOUND;
    int32_t positive_right = -1;
    for (int32_t column = 0; column < present_end; ++column) {
        if (merged[column] > 0) {
            positive_left = column;
            continue;
        }
        if (positive_right < column) positive_right = next_positive_column(merged, column, present_end);
        const int32_t left = within_reach(column - positive_left);
        const int32_t right = within_reach(positive_right - column);
        const int32_t above = within_reach(row - positive_row_above[column]);
        int32_t below = fill[column];
        // A note that says "this far or more" decides only against directions as far.
        if (below == FARTHEST_NOTED && std::min({left, right, above}) >= FARTHEST_NOTED)
            below = far_distance_below(source_plane, image_height, row, column, looks);
        Sample value = 0;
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
void find_positive_rows_above(SamplePlane source_plane, const MissingPixels& missing, int32_t first_row,
                              int32_t image_width, int32_t* positive_row_above)
{
    std::fill(positive_row_above, positive_row_above + image_width, -NOT_FOUND);
    int32_t columns_unresolved = image_width;
    const int32_t top_row = std::max(0, first_row - NOT_FOUND);
    for (int32_t row = first_row - 1; row >= top_row && columns_unresolved > 0; --row) {
        const Sample* merged = source_plane[row];
        const int32_t present_end = present_columns(missing, row, image_width);
        for (int32_t column = 0; column < present_end; ++column) {
            if (positive_row_above[column] == -NOT_FOUND && merged[column] > 0) {
                positive_row_above[column] = row;
                --columns_unresolved;
            }
        }
    }
}

// Rows first_row to end_row - 1; the rows of every band have to be merged before.
void fill_from_nearest(SamplePlane source_plane, SamplePlane fill_plane, const MissingPixels& missing,
                       int32_t image_height, int32_t first_row, int32_t end_row, int32_t image_width,
                       const bool* row_has_gap, int32_t* positive_row_above, ColumnLooks looks)
{
    std::fill(looks.below, looks.below + image_width, -1);
    find_positive_rows_above(source_plane, missing, first_row, image_width, positive_row_above);
    for (int32_t row = first_row; row < end_row; ++row) {
        const Sample* merged = source_plane[row];
        const int32_t present_end = present_columns(missing, row, image_width);
        if (row_has_gap[row])
            fill_row_gaps(source_plane, fill_plane[row], image_height, row, present_end, positive_row_above, looks);
        for (int32_t column = 0; column < present_end; ++column)
            positive_row_above[column] = merged[column] > 0 ? row : positive_row_above[column];
    }
}

}  // namespace

void merge_and_fill_gaps(SamplePlane source_plane, SamplePlane fill_plane, const MissingPixels& missing,
                         int32_t image_height, int32_t image_width, int32_t thread_count)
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
            merge_noting_distance_below(source_plane, fill_plane, missing, image_height, image_width,
                                        band.first * COLUMNS_PER_CACHE_LINE,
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
    const Table<int32_t> looks_below = allocate_table_or_fail<int32_t>(strips * columns);
    run_in_strips(image_height, thread_count, [&](const Strip& strip) {
        const size_t offset = static_cast<size_t>(strip.index) * columns;
        fill_from_nearest(source_plane, fill_plane, missing, image_height, strip.first, strip.end, image_width,
                          row_has_gap.get(), positive_rows_above.get() + offset, {looks_below.get() + offset});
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
    // above each column and the looks further down for every strip.
    return (bands + 1) * block_bytes(rows * sizeof(bool)) + block_bytes(columns * sizeof(int32_t)) +
           2 * block_bytes(strips * columns * sizeof(int32_t));
}

}  // namespace linefill::detail

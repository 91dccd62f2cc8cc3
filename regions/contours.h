// The second image stage: finds the highest label and walks the contour of every region with
// the eight-direction chain follower, recording the gray values met beside it.
#pragma once

#include <cstdint>

#include "common/constants.h"
#include "common/memory.h"
#include "common/plane.h"
#include "common/raster_position.h"
#include "common/report.h"
#include "regions/boundary_histogram.h"

namespace linefill::detail {

// The heading and the "Max_Label_Number=" line, written before any walk.
void write_contour_report(int32_t max_label, ReportLines& report);

// Direction numbers run counter-clockwise from east as the picture is seen; row -1 is up.
inline constexpr int32_t DIRECTION_COUNT = 8;
inline constexpr int32_t ROW_STEP[DIRECTION_COUNT] = {0, -1, -1, -1, 0, 1, 1, 1};
inline constexpr int32_t COLUMN_STEP[DIRECTION_COUNT] = {1, 1, 0, -1, -1, -1, 0, 1};
inline constexpr int32_t NORTH = 2;
inline constexpr int32_t WEST = 4;

// A walk starts as if it had just come west, so that its first step tries north-west first.
inline constexpr int32_t START_DIRECTION = WEST;
// The tries of a step go on past 7 round to north once more and end there; counted on from the
// first direction, so a step from north-east tries ten directions and one from south-east four.
inline constexpr int32_t LAST_TRY = DIRECTION_COUNT + NORTH;

// One walk round the region from its start pixel, at most TRACE_STEP_LIMIT steps; every counted
// step hands count_step the gray value recorded last, so a caller that needs how often each
// gray was counted keeps its own tally there. last_gray carries over between walks; the first
// step always records before anything is counted. False when the walk used up its steps without
// coming back to the start pixel.
template <typename CountStep>
bool follow_contour(Plane label_plane, Plane source_plane, int32_t start_row, int32_t start_column, int32_t label,
                    int32_t& last_gray, CountStep count_step)
{
    const auto region = static_cast<float>(label);
    int32_t row = start_row;
    int32_t column = start_column;
    int32_t direction = START_DIRECTION;
    for (int32_t step = 0; step < TRACE_STEP_LIMIT; ++step) {
        // A step's tries start one direction clockwise of where the last one ended, or two when
        // that was odd: the first direction tried is always a diagonal.
        direction = direction % 2 == 0 ? (direction + DIRECTION_COUNT - 1) % DIRECTION_COUNT
                                       : (direction + DIRECTION_COUNT - 2) % DIRECTION_COUNT;
        for (int32_t tried = direction; tried <= LAST_TRY; ++tried) {
            const int32_t k = tried % DIRECTION_COUNT;
            const int32_t neighbour_row = row + ROW_STEP[k];
            const int32_t neighbour_column = column + COLUMN_STEP[k];
            const float neighbour = label_plane[neighbour_row][neighbour_column];
            if (neighbour == region) {
                row = neighbour_row;
                column = neighbour_column;
                direction = k;
                break;
            }
            if (neighbour != 0.0f) {
                direction = k;
                break;
            }
            last_gray = static_cast<int32_t>(source_plane[neighbour_row][neighbour_column]);
            direction = (k + 1) % DIRECTION_COUNT;
        }
        if (row == start_row && column == start_column) return true;
        // Only a pixel missing from a truncated file records a gray outside 0 to 255: it counts
        // nowhere.
        if (last_gray >= 0 && last_gray < GRAY_LEVELS) count_step(last_gray);
    }
    return false;
}

// Every label's start pixel, the rightmost pixel of its topmost row, as a raster position; a
// table of max_label + 1 entries in which 0 (the frame corner, never a start) marks a label
// without pixels.
Table<Position> find_starts(Plane label_plane, int32_t image_height, int32_t image_width, int32_t max_label,
                            int32_t thread_count);

// The walk of label, recording every counted gray in its entry of the histogram.
void walk_contour(Plane label_plane, Plane source_plane, int32_t start_row, int32_t start_column, int32_t label,
                  BoundaryHistogram& boundary_histogram, int32_t& last_gray);

// The start pixels and the histogram for as many regions as labelling can find in the picture.
uint64_t contour_memory_bytes(int32_t image_height, int32_t image_width, int32_t thread_count);

// Reads label_plane (0 on the frame) and source_plane, and writes neither. Returns max_label;
// allocates and fills the histogram, which the caller releases. Writes the two report lines.
int32_t trace_contours(Plane label_plane, Plane source_plane, int32_t image_height, int32_t image_width,
                       BoundaryHistogram& boundary_histogram, int32_t thread_count, ReportLines& report);

}  // namespace linefill::detail

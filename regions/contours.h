// The second image stage: finds the highest label and walks the contour of every region with
// the eight-direction chain follower, recording the gray values met beside it.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "common/constants.h"
#include "common/memory.h"
#include "common/plane.h"
#include "common/raster_position.h"
#include "common/report.h"
#include "common/strips.h"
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

// The steps a walk may take: TRACE_STEP_LIMIT, or with whole_borders as many as any walk that
// comes back to its start can need. A walk's state after a step is its pixel and its direction,
// and the next step follows from that state alone, so a walk that comes back does so before any
// state repeats: within 8 steps per pixel of the region, fewer than 8 per pixel of the picture.
// A walk that would never come back still ends there.
constexpr uint64_t contour_step_limit(bool whole_borders, int32_t image_height, int32_t image_width)
{
    return whole_borders
               ? uint64_t{DIRECTION_COUNT} * static_cast<uint64_t>(image_height) * static_cast<uint64_t>(image_width)
               : static_cast<uint64_t>(TRACE_STEP_LIMIT);
}

// One walk round the region from its start pixel, missing (a MissingPixels, or anything else
// is_missing can ask) saying which pixels have no gray, at most step_limit steps; every counted
// step hands count_step the gray value recorded last, so a caller that needs how often each
// gray was counted keeps its own tally there. last_gray carries over between walks; the first
// step always records before anything is counted. False when the walk used up its steps without
// coming back to the start pixel.
// The planes are of labels and samples, or of any numbers the stages compare alike.
template <typename LabelCell, typename SampleCell, typename Missing, typename CountStep>
bool follow_contour(LabelCell** label_plane, SampleCell** source_plane, const Missing& missing, int32_t start_row,
                    int32_t start_column, int32_t label, uint64_t step_limit, int32_t& last_gray, CountStep count_step)
{
    const auto region = static_cast<LabelCell>(label);
    int32_t row = start_row;
    int32_t column = start_column;
    int32_t direction = START_DIRECTION;
    for (uint64_t step = 0; step < step_limit; ++step) {
        // A step's tries start one direction clockwise of where the last one ended, or two when
        // that was odd: the first direction tried is always a diagonal.
        direction = direction % 2 == 0 ? (direction + DIRECTION_COUNT - 1) % DIRECTION_COUNT
                                       : (direction + DIRECTION_COUNT - 2) % DIRECTION_COUNT;
        for (int32_t tried = direction; tried <= LAST_TRY; ++tried) {
            const int32_t k = tried % DIRECTION_COUNT;
            const int32_t neighbour_row = row + ROW_STEP[k];
            const int32_t neighbour_column = column + COLUMN_STEP[k];
            const LabelCell neighbour = label_plane[neighbour_row][neighbour_column];
            if (neighbour == region) {
                row = neighbour_row;
                column = neighbour_column;
                direction = k;
                break;
            }
            if (neighbour != 0) {
                direction = k;
                break;
            }
            last_gray = is_missing(missing, neighbour_row, neighbour_column)
                            ? -1
                            : static_cast<int32_t>(source_plane[neighbour_row][neighbour_column]);
            direction = (k + 1) % DIRECTION_COUNT;
        }
        if (row == start_row && column == start_column) return true;
        // Only a pixel missing from a truncated file records a gray outside 0 to 255: it counts
        // nowhere.
        if (last_gray >= 0 && last_gray < GRAY_LEVELS) count_step(last_gray);
    }
    return false;
}

// Planes whose samples themselves tell a missing pixel, by a value outside 0 to 255.
struct NoneMissing {};
constexpr bool is_missing(NoneMissing, int32_t, int32_t) { return false; }

// The walk of label on such planes, adding every counted gray to grays.
template <typename LabelCell, typename SampleCell>
void walk_contour(LabelCell** label_plane, SampleCell** source_plane, int32_t start_row, int32_t start_column,
                  int32_t label, uint64_t step_limit, GraySet& grays, int32_t& last_gray)
{
    follow_contour(label_plane, source_plane, NoneMissing{}, start_row, start_column, label, step_limit, last_gray,
                   [&](int32_t gray) { add_gray(grays, gray); });
}

// The highest label of the plane.
int32_t highest_label(LabelPlane label_plane, int32_t image_height, int32_t image_width, int32_t thread_count);

// Every label's start pixel, the rightmost pixel of its topmost row, as a raster position; a
// table of max_label + 1 entries in which 0 (the frame corner, never a start) marks a label
// without pixels.
Table<Position> find_starts(LabelPlane label_plane, int32_t image_height, int32_t image_width, int32_t max_label,
                            int32_t thread_count);

// The start pixels and the summaries of max_label regions, and the strips' maxima.
uint64_t contour_memory_bytes(int32_t image_height, int32_t thread_count, uint64_t max_label);

// Reads label_plane (0 on the frame) and source_plane, and writes neither; a missing pixel is
// no gray. Each walk takes at most step_limit steps (contour_step_limit). Returns max_label;
// allocates the histogram for it (allocate_boundary_histogram) and records every label's
// counted grays in it (record_grays), which the caller releases; a histogram is a
// BoundaryHistogram, or any table those two calls fill. Writes the two report lines.
// short_labels, when given, receives the labels whose walks used up their steps, ascending;
// kept_starts, when given, the start pixels (find_starts), handed over for a second walk.
template <typename Missing, typename Histogram>
int32_t trace_contours(LabelPlane label_plane, SamplePlane source_plane, const Missing& missing, int32_t image_height,
                       int32_t image_width, uint64_t step_limit, Histogram& boundary_histogram, int32_t thread_count,
                       ReportLines& report, std::vector<int32_t>* short_labels = nullptr,
                       Table<Position>* kept_starts = nullptr)
{
    const int32_t max_label = highest_label(label_plane, image_height, image_width, thread_count);

    write_contour_report(max_label, report);

    Table<Position> starts = find_starts(label_plane, image_height, image_width, max_label, thread_count);
    allocate_boundary_histogram(boundary_histogram, max_label);
    // A walk's first step records a gray before anything is counted, or ends the walk (its start
    // is the rightmost pixel of the region's topmost row, so the first direction tried, north-west,
    // is never the region's): the gray recorded last by the walk before is never counted. So the
    // walks of a strip of labels start from any last gray, and strips of labels walk side by side,
    // each recording only its own labels.
    std::vector<std::vector<int32_t>> short_of_strip(static_cast<size_t>(strip_count(max_label, thread_count)));
    run_in_strips(max_label, thread_count, [&](const Strip& strip) {
        int32_t last_gray = 0;
        for (int32_t label = strip.first + 1; label <= strip.end; ++label) {
            const Position start = starts[label];
            if (start == 0) continue;
            GraySet grays{};
            if (!follow_contour(label_plane, source_plane, missing, row_of(start), column_of(start), label, step_limit,
                                last_gray, [&](int32_t gray) { add_gray(grays, gray); }) &&
                short_labels != nullptr)
                short_of_strip[static_cast<size_t>(strip.index)].push_back(label);
            record_grays(boundary_histogram, label, grays);
        }
    });
    if (short_labels != nullptr)
        for (const std::vector<int32_t>& labels : short_of_strip)
            short_labels->insert(short_labels->end(), labels.begin(), labels.end());
    if (kept_starts != nullptr) *kept_starts = std::move(starts);
    return max_label;
}

}  // namespace linefill::detail

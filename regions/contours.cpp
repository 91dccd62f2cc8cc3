// Contour tracing: finds the highest label, then walks round every region from its start pixel
// (the rightmost pixel of its topmost row) with the eight-direction chain follower and puts the
// gray value recorded last at every counted step into the region's gray set. One scan finds the
// highest label, a second all start pixels, into a table with an entry per label; both scans and
// the walks run in strips side by side.
#include "regions/contours.h"

#include <algorithm>
#include <atomic>
#include <vector>

#include "common/memory.h"
#include "common/raster_position.h"
#include "common/report.h"
#include "common/strips.h"
#include "regions/zero_regions.h"

namespace linefill::detail {

namespace {

// The running maximum kept as a float is the same as truncating at every rise, and lets the
// compiler compare many samples at once. Each strip of rows keeps its own.
int32_t highest_label(Plane label_plane, int32_t image_height, int32_t image_width, int32_t thread_count)
{
    std::vector<float> highest_of_strip(static_cast<size_t>(strip_count(image_height, thread_count)), 0.0f);
    run_in_strips(image_height, thread_count, [&](const Strip& strip) {
        float highest = 0.0f;
        for (int32_t row = strip.first; row < strip.end; ++row) {
            const float* labels = label_plane[row];
            for (int32_t column = 0; column < image_width; ++column)
                highest = labels[column] > highest ? labels[column] : highest;
        }
        highest_of_strip[static_cast<size_t>(strip.index)] = highest;
    });
    return static_cast<int32_t>(*std::max_element(highest_of_strip.begin(), highest_of_strip.end()));
}

}  // namespace

// Rows from the top and each row from the right, so that the first pixel met of a label is the
// rightmost pixel of its topmost interior row. A pixel equal to its right neighbour adds nothing,
// which keeps the scan of the long runs inside regions cheap. Strips of rows scan side by side;
// a label met in several keeps the start from the topmost row, whichever strip comes first.
Table<Position> find_starts(Plane label_plane, int32_t image_height, int32_t image_width, int32_t max_label,
                            int32_t thread_count)
{
    const auto entries = static_cast<size_t>(max_label) + 1;
    Table<Position> starts = allocate_table_or_fail<Position>(entries);
    std::fill(starts.get(), starts.get() + entries, 0u);
    run_in_strips(image_height, thread_count, [&](const Strip& strip) {
        for (int32_t row = std::max(strip.first, 1); row < std::min(strip.end, image_height - 1); ++row) {
            const float* labels = label_plane[row];
            float previous = 0.0f;
            for (int32_t column = image_width - 2; column >= 1; --column) {
                const float label = labels[column];
                if (label == previous) continue;
                previous = label;
                // Only a whole number from 1 on names a region; none exceeds max_label.
                if (!(label >= 1.0f)) continue;
                const auto index = static_cast<int32_t>(label);
                if (static_cast<float>(index) != label) continue;
                std::atomic_ref<Position> start(starts[index]);
                Position known = start.load(std::memory_order_relaxed);
                // Start 0 is the frame corner, never a start: the label has none yet.
                while ((known == 0 || row_of(known) > row) &&
                       !start.compare_exchange_weak(known, position_of(row, column), std::memory_order_relaxed)) {}
            }
        }
    });
    return starts;
}

void write_contour_report(int32_t max_label, ReportLines& report)
{
    write_text(report, CONTOUR_HEADING);
    end_line(report);
    write_text(report, "Max_Label_Number=");
    write_integer(report, max_label);
    end_line(report);
}

void walk_contour(Plane label_plane, Plane source_plane, int32_t start_row, int32_t start_column, int32_t label,
                  BoundaryHistogram& boundary_histogram, int32_t& last_gray)
{
    follow_contour(label_plane, source_plane, start_row, start_column, label, last_gray,
                   [&](int32_t gray) { count_gray(boundary_histogram, gray, label); });
}

int32_t trace_contours(Plane label_plane, Plane source_plane, int32_t image_height, int32_t image_width,
                       BoundaryHistogram& boundary_histogram, int32_t thread_count, ReportLines& report)
{
    const int32_t max_label = highest_label(label_plane, image_height, image_width, thread_count);

    write_contour_report(max_label, report);

    const Table<Position> starts = find_starts(label_plane, image_height, image_width, max_label, thread_count);
    allocate_boundary_histogram(boundary_histogram, max_label);
    // A walk's first step records a gray before anything is counted, or ends the walk (its start
    // is the rightmost pixel of the region's topmost row, so the first direction tried, north-west,
    // is never the region's): the gray recorded last by the walk before is never counted. So the
    // walks of a strip of labels start from any last gray, and strips of labels walk side by side,
    // each writing only the gray sets of its own labels.
    run_in_strips(max_label, thread_count, [&](const Strip& strip) {
        int32_t last_gray = 0;
        for (int32_t label = strip.first + 1; label <= strip.end; ++label) {
            const Position start = starts[label];
            if (start == 0) continue;
            walk_contour(label_plane, source_plane, row_of(start), column_of(start), label, boundary_histogram,
                         last_gray);
        }
    });
    return max_label;
}

uint64_t contour_memory_bytes(int32_t image_height, int32_t image_width, int32_t thread_count)
{
    const auto labels = static_cast<uint64_t>(max_region_count(image_height, image_width)) + 1;
    const auto strips = static_cast<uint64_t>(strip_count(image_height, thread_count));
    return block_bytes(labels * sizeof(Position)) + block_bytes(labels * sizeof(GraySet)) +
           block_bytes(strips * sizeof(float));
}

}  // namespace linefill::detail

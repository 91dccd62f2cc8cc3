// Contour tracing (the walks themselves are in the header): finds the highest label, then walks round every region from
// its start pixel (the rightmost pixel of its topmost row) with the eight-direction chain follower and puts the gray
// value recorded last at every counted step into the walk's gray set, of which the region keeps a summary. One scan
// finds the highest label, a second all start pixels, into a table with an entry per label; both scans and the walks
// run in strips side by side.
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

// Each strip of rows keeps its own running maximum, which the compiler takes of many labels at
// once.
int32_t highest_label(LabelPlane label_plane, int32_t image_height, int32_t image_width, int32_t thread_count)
{
    std::vector<Label> highest_of_strip(static_cast<size_t>(strip_count(image_height, thread_count)), 0);
    run_in_strips(image_height, thread_count, [&](const Strip& strip) {
        Label highest = 0;
        for (int32_t row = strip.first; row < strip.end; ++row) {
            const Label* labels = label_plane[row];
            for (int32_t column = 0; column < image_width; ++column)
                highest = labels[column] > highest ? labels[column] : highest;
        }
        highest_of_strip[static_cast<size_t>(strip.index)] = highest;
    });
    return static_cast<int32_t>(*std::max_element(highest_of_strip.begin(), highest_of_strip.end()));
}

// Rows from the top and each row from the right, so that the first pixel met of a label is the
// rightmost pixel of its topmost interior row. A pixel equal to its right neighbour adds nothing,
// which keeps the scan of the long runs inside regions cheap. Strips of rows scan side by side;
// a label met in several keeps the start from the topmost row, whichever strip comes first.
Table<Position> find_starts(LabelPlane label_plane, int32_t image_height, int32_t image_width, int32_t max_label,
                            int32_t thread_count)
{
    const auto entries = static_cast<size_t>(max_label) + 1;
    Table<Position> starts = allocate_table_or_fail<Position>(entries);
    std::fill(starts.get(), starts.get() + entries, 0u);
    run_in_strips(image_height, thread_count, [&](const Strip& strip) {
        for (int32_t row = std::max(strip.first, 1); row < std::min(strip.end, image_height - 1); ++row) {
            const Label* labels = label_plane[row];
            Label previous = 0;
            for (int32_t column = image_width - 2; column >= 1; --column) {
                const Label label = labels[column];
                if (label == previous) continue;
                previous = label;
                // Every label from 1 on names a region; none exceeds max_label.
                if (label == 0) continue;
                const auto index = static_cast<int32_t>(label);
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

uint64_t contour_memory_bytes(int32_t image_height, int32_t thread_count, uint64_t max_label)
{
    const auto strips = static_cast<uint64_t>(strip_count(image_height, thread_count));
    return block_bytes((max_label + 1) * sizeof(Position)) + boundary_histogram_memory_bytes(max_label) +
           block_bytes(strips * sizeof(Label));
}

}  // namespace linefill::detail

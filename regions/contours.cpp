// Contour tracing: finds the highest label, then walks round every region from its start pixel
// (the rightmost pixel of its topmost row) with the eight-direction chain follower and tallies
// the gray value recorded last at every counted step. The highest label and all start pixels
// come from one scan.
#include "regions/contours.h"

#include <algorithm>
#include <cstdlib>

#include "common/report.h"
#include "common/constants.h"
#include "common/errors.h"
#include "common/memory.h"

namespace {

// Direction numbers run counter-clockwise from east as the picture is seen; row -1 is up.
constexpr int32_t ROW_STEP[8] = {0, -1, -1, -1, 0, 1, 1, 1};
constexpr int32_t COLUMN_STEP[8] = {1, 1, 0, -1, -1, -1, 0, 1};

// The highest label and every label's start pixel, from one scan: rows from the top and each
// row from the right, so that the first pixel met of a label is the rightmost pixel of its
// topmost interior row. Starts are coded as (row << 16) | column; 0 is the frame corner, never
// a start. A pixel equal to its right neighbour adds nothing, which keeps the scan of the long
// runs inside regions cheap.
struct StartTable {
    Table<uint32_t> starts;
    int64_t capacity = 0;
};

void note_start(StartTable& table, float label, uint32_t start)
{
    if (!(label >= 1.0f)) return;
    const double whole = static_cast<double>(static_cast<int64_t>(label));
    if (whole != static_cast<double>(label)) return;
    const auto index = static_cast<int64_t>(whole);
    if (index >= table.capacity) {
        const int64_t capacity = std::max(index + 1, 2 * table.capacity);
        auto* grown =
            static_cast<uint32_t*>(std::realloc(table.starts.get(), static_cast<size_t>(capacity) * sizeof(uint32_t)));
        if (grown == nullptr) throw OutOfMemory();
        std::fill(grown + table.capacity, grown + capacity, 0u);
        static_cast<void>(table.starts.release());
        table.starts.reset(grown);
        table.capacity = capacity;
    }
    if (table.starts[index] == 0) table.starts[index] = start;
}

inline void note_label(int32_t& max_label, float label)
{
    if (label > static_cast<float>(max_label)) max_label = static_cast<int32_t>(label);
}

int32_t scan_labels(Plane label_plane, int32_t image_height, int32_t image_width, StartTable& table)
{
    int32_t max_label = 0;
    for (int32_t row = 0; row < image_height; ++row) {
        const float* labels = label_plane[row];
        if (row == 0 || row == image_height - 1 || image_width < 3) {
            for (int32_t column = 0; column < image_width; ++column) note_label(max_label, labels[column]);
            continue;
        }
        note_label(max_label, labels[0]);
        note_label(max_label, labels[image_width - 1]);
        float previous = 0.0f;
        for (int32_t column = image_width - 2; column >= 1; --column) {
            const float label = labels[column];
            if (label == previous) continue;
            previous = label;
            note_label(max_label, label);
            note_start(table, label, (static_cast<uint32_t>(row) << 16) | static_cast<uint32_t>(column));
        }
    }
    return max_label;
}

}  // namespace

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
    const auto region = static_cast<float>(label);
    int32_t row = start_row;
    int32_t column = start_column;
    int32_t direction = 4;
    for (int32_t step = 0; step < TRACE_STEP_LIMIT; ++step) {
        direction = direction % 2 == 0 ? (direction + 7) % 8 : (direction + 6) % 8;
        // From the first direction up to 7, then 0, 1 and 2: ten tries from 1, four from 7.
        for (int32_t tried = direction; tried <= 10; ++tried) {
            const int32_t k = tried % 8;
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
            direction = (k + 1) % 8;
        }
        if (row == start_row && column == start_column) return;
        // Only a pixel missing from a truncated file records a gray outside 0 to 255: no row.
        if (last_gray >= 0 && last_gray < GRAY_LEVELS) histogram_cell(boundary_histogram, last_gray, label) += 1.0f;
    }
}

int32_t trace_contours(Plane label_plane, Plane source_plane, int32_t image_height, int32_t image_width,
                       BoundaryHistogram& boundary_histogram, ReportLines& report)
{
    StartTable table;
    const int32_t max_label = scan_labels(label_plane, image_height, image_width, table);

    write_contour_report(max_label, report);

    allocate_boundary_histogram(boundary_histogram, max_label);
    int32_t last_gray = 0;
    for (int32_t label = 1; label <= max_label && label < table.capacity; ++label) {
        const uint32_t start = table.starts[label];
        if (start == 0) continue;
        walk_contour(label_plane, source_plane, static_cast<int32_t>(start >> 16), static_cast<int32_t>(start & 0xFFFF),
                     label, boundary_histogram, last_gray);
    }
    return max_label;
}

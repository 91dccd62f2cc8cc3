// Contour tracing: finds the highest label, then walks round every region from its start pixel
// (the rightmost pixel of its topmost row) with the eight-direction chain follower and puts the
// gray value recorded last at every counted step into the region's gray set. One scan finds the
// highest label, a second all start pixels, into a table with an entry per label.
#include "regions/contours.h"

#include <algorithm>

#include "common/report.h"
#include "common/memory.h"
#include "common/raster_position.h"

namespace {

// The running maximum kept as a float is the same as truncating at every rise, and lets the
// compiler compare many samples at once.
int32_t highest_label(Plane label_plane, int32_t image_height, int32_t image_width)
{
    float highest = 0.0f;
    for (int32_t row = 0; row < image_height; ++row) {
        const float* labels = label_plane[row];
        for (int32_t column = 0; column < image_width; ++column)
            highest = labels[column] > highest ? labels[column] : highest;
    }
    return static_cast<int32_t>(highest);
}

}  // namespace

// One scan: rows from the top and each row from the right, so that the first pixel met of a
// label is the rightmost pixel of its topmost interior row. A pixel equal
// to its right neighbour adds nothing, which keeps the scan of the long runs inside regions
// cheap.
Table<Position> find_starts(Plane label_plane, int32_t image_height, int32_t image_width, int32_t max_label)
{
    const auto entries = static_cast<size_t>(max_label) + 1;
    Table<Position> starts = allocate_table_or_fail<Position>(entries);
    std::fill(starts.get(), starts.get() + entries, 0u);
    for (int32_t row = 1; row < image_height - 1; ++row) {
        const float* labels = label_plane[row];
        float previous = 0.0f;
        for (int32_t column = image_width - 2; column >= 1; --column) {
            const float label = labels[column];
            if (label == previous) continue;
            previous = label;
            // Only a whole number from 1 on names a region; none exceeds max_label.
            if (!(label >= 1.0f)) continue;
            const auto index = static_cast<int32_t>(label);
            if (static_cast<float>(index) != label || starts[index] != 0) continue;
            starts[index] = position_of(row, column);
        }
    }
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
                       BoundaryHistogram& boundary_histogram, ReportLines& report)
{
    const int32_t max_label = highest_label(label_plane, image_height, image_width);

    write_contour_report(max_label, report);

    const Table<Position> starts = find_starts(label_plane, image_height, image_width, max_label);
    allocate_boundary_histogram(boundary_histogram, max_label);
    int32_t last_gray = 0;
    for (int32_t label = 1; label <= max_label; ++label) {
        const Position start = starts[label];
        if (start == 0) continue;
        walk_contour(label_plane, source_plane, row_of(start), column_of(start),
                     label, boundary_histogram, last_gray);
    }
    return max_label;
}

// The plain version of contour tracing (regions/contours.cpp), the oracle it is compared with:
// after the highest label and the report, every label's start pixel is found by its own scan of
// the whole interior, rows from the bottom up and each row from the right, so the one remembered
// last is the rightmost pixel of the topmost row. With whole_borders the walks have no limit at
// all: each goes on until it is back at its start.
#include "regions/contours.h"

#include <limits>

#include "tests/reference/reference_stages.h"

namespace linefill::detail {

namespace reference {

int32_t trace_contours(Plane label_plane, Plane source_plane, int32_t image_height, int32_t image_width,
                       GraySets& boundary_histogram, ReportLines& report, bool whole_borders)
{
    const uint64_t step_limit =
        whole_borders ? std::numeric_limits<uint64_t>::max() : static_cast<uint64_t>(TRACE_STEP_LIMIT);
    int32_t max_label = 0;
    for (int32_t row = 0; row < image_height; ++row) {
        for (int32_t column = 0; column < image_width; ++column) {
            if (label_plane[row][column] > static_cast<float>(max_label))
                max_label = static_cast<int32_t>(label_plane[row][column]);
        }
    }

    write_contour_report(max_label, report);

    allocate_boundary_histogram(boundary_histogram, max_label);

    int32_t last_gray = 0;
    for (int32_t label = 1; label <= max_label; ++label) {
        const float region = static_cast<float>(label);
        bool start_found = false;
        int32_t start_row = 0;
        int32_t start_column = 0;
        for (int32_t row = image_height - 2; row >= 1; --row) {
            for (int32_t column = image_width - 2; column >= 1; --column) {
                if (label_plane[row][column] == region) {
                    start_row = row;
                    start_column = column;
                    start_found = true;
                    break;
                }
            }
        }
        if (start_found) {
            GraySet grays{};
            walk_contour(label_plane, source_plane, start_row, start_column, label, step_limit, grays, last_gray);
            record_grays(boundary_histogram, label, grays);
        }
    }
    return max_label;
}

}  // namespace reference

}  // namespace linefill::detail

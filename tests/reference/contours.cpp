// Contour tracing, the second image stage: finds the highest label, then walks round every
// region with the eight-direction chain follower and tallies, per region, the gray value of the
// background pixel recorded last at each step, for the value selection that follows.
#include "regions/contours.h"

#include <cstdlib>

#include "common/console.h"
#include "common/constants.h"
#include "common/failures.h"

namespace {

// Directions 0 to 7 counter-clockwise from east, as the picture is seen (row 0 at the top).
constexpr int32_t ROW_OFFSET[8] = {0, -1, -1, -1, 0, 1, 1, 1};
constexpr int32_t COLUMN_OFFSET[8] = {1, 1, 0, -1, -1, -1, 0, 1};

// The tries of one step run from its first direction up to 7 and then on through 0, 1 and 2.
constexpr int32_t LAST_TRY = 8 + 2;

}  // namespace

int32_t trace_contours(Plane label_plane, Plane source_plane, int32_t image_height, int32_t image_width,
                       BoundaryHistogram& boundary_histogram)
{
    int32_t max_label = 0;
    for (int32_t row = 0; row < image_height; ++row) {
        for (int32_t column = 0; column < image_width; ++column) {
            if (label_plane[row][column] > static_cast<float>(max_label))
                max_label = static_cast<int32_t>(label_plane[row][column]);
        }
    }

    write_text(CONTOUR_HEADING);
    end_line();
    write_text("Max_Label_Number=");
    write_integer(max_label);
    end_line();

    // A column for every label even when there are more than the customary MAX_LABELS - 1.
    boundary_histogram.columns = max_label < MAX_LABELS ? MAX_LABELS : max_label + 1;
    const size_t cell_count = static_cast<size_t>(GRAY_LEVELS) * static_cast<size_t>(boundary_histogram.columns);
    boundary_histogram.counts = static_cast<float*>(std::malloc(cell_count * sizeof(float)));
    if (boundary_histogram.counts == nullptr) fail_not_enough_memory();
    for (int32_t label = 1; label <= max_label; ++label)
        for (int32_t gray = 0; gray < GRAY_LEVELS; ++gray) histogram_cell(boundary_histogram, gray, label) = 0.0f;

    // Not reset between labels: the first step of a walk either records a gray or ends the walk
    // uncounted, so the value left by the previous walk is never counted.
    int32_t last_gray = 0;
    for (int32_t label = 1; label <= max_label; ++label) {
        const float region = static_cast<float>(label);

        // The rightmost pixel of the topmost interior row that holds the label.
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
        if (!start_found) continue;

        int32_t row = start_row;
        int32_t column = start_column;
        int32_t direction = 4;
        for (int32_t step = 1; step <= TRACE_STEP_LIMIT; ++step) {
            direction = direction % 2 == 0 ? (direction + 7) % 8 : (direction + 6) % 8;
            for (int32_t attempt = direction; attempt <= LAST_TRY; ++attempt) {
                const int32_t tried = attempt % 8;
                const int32_t neighbour_row = row + ROW_OFFSET[tried];
                const int32_t neighbour_column = column + COLUMN_OFFSET[tried];
                const float neighbour = label_plane[neighbour_row][neighbour_column];
                if (neighbour == region) {
                    row = neighbour_row;
                    column = neighbour_column;
                    direction = tried;
                    break;
                }
                if (neighbour == 0.0f) {
                    last_gray = static_cast<int32_t>(source_plane[neighbour_row][neighbour_column]);
                    direction = (tried + 1) % 8;
                    continue;
                }
                direction = tried;
                break;
            }

            if (row == start_row && column == start_column) break;

            // A pixel missing from a truncated file (-1) has no gray row to be counted in.
            if (last_gray >= 0 && last_gray < GRAY_LEVELS) histogram_cell(boundary_histogram, last_gray, label) += 1.0f;
        }
    }

    return max_label;
}

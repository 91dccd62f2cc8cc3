// The plain version of labelling (regions/zero_regions.cpp), the oracle it is compared with: every
// black pixel gets a label of its own, labels settle to the smallest one in reach, labels with too
// few counted pixels are dropped and the rest are numbered 1, 2, ... in label_plane for the
// contour tracer and the fill.
#include <cstdlib>

#include "common/constants.h"
#include "common/errors.h"
#include "common/report.h"
#include "tests/reference/reference_stages.h"

namespace linefill::detail {

namespace {

// Lowers the label at (row, column) to the smallest positive label of its 3 x 3 neighbourhood.
// The plane is changed in place, so later pixels of the same pass see the lowered label.
void settle_pixel(Plane provisional_labels, int32_t row, int32_t column, bool& changed)
{
    float label = provisional_labels[row][column];
    if (!(label > 0.0f)) return;
    for (int32_t neighbour_row = row - 1; neighbour_row <= row + 1; ++neighbour_row) {
        for (int32_t neighbour_column = column - 1; neighbour_column <= column + 1; ++neighbour_column) {
            const float neighbour = provisional_labels[neighbour_row][neighbour_column];
            if (neighbour > 0.0f && neighbour < label) {
                label = neighbour;
                changed = true;
            }
        }
    }
    provisional_labels[row][column] = label;
}

}  // namespace

namespace reference {

void label_zero_regions(Plane source_plane, Plane provisional_labels, Plane label_plane, int32_t image_height,
                        int32_t image_width, ReportLines& report)
{
    // Every black pixel, frame included, starts with a label of its own, in raster order.
    float label_counter = 0.0f;
    for (int32_t row = 0; row < image_height; ++row) {
        for (int32_t column = 0; column < image_width; ++column) {
            if (source_plane[row][column] != 0.0f) {
                provisional_labels[row][column] = 0.0f;
            } else {
                label_counter += 1.0f;
                provisional_labels[row][column] = label_counter;
            }
        }
    }
    const int32_t zero_pixel_count = static_cast<int32_t>(label_counter);

    // Forward and backward passes over the interior until a whole cycle lowers nothing. Frame
    // pixels are read but never visited: they keep their raster labels and pass them inward, so
    // two areas that meet only through the frame stay apart unless one frame pixel touches both.
    bool changed = false;
    do {
        changed = false;
        for (int32_t row = 1; row <= image_height - 2; ++row)
            for (int32_t column = 1; column <= image_width - 2; ++column)
                settle_pixel(provisional_labels, row, column, changed);
        for (int32_t row = image_height - 2; row >= 1; --row)
            for (int32_t column = image_width - 2; column >= 1; --column)
                settle_pixel(provisional_labels, row, column, changed);
    } while (changed);

    // Pixels per provisional label, over the count window: every row but the bottom one and
    // every column but the right one.
    auto* label_size_histogram =
        static_cast<float*>(std::malloc((static_cast<size_t>(zero_pixel_count) + 1) * sizeof(float)));
    if (label_size_histogram == nullptr) throw OutOfMemory();
    for (int32_t label = 1; label <= zero_pixel_count; ++label) label_size_histogram[label] = 0.0f;
    for (int32_t row = 0; row <= image_height - 2; ++row) {
        for (int32_t column = 0; column <= image_width - 2; ++column) {
            const float label = provisional_labels[row][column];
            if (label > 0.0f) label_size_histogram[static_cast<int32_t>(label)] += 1.0f;
        }
    }

    for (int32_t row = 0; row <= image_height - 2; ++row)
        for (int32_t column = 0; column <= image_width - 2; ++column) label_plane[row][column] = 0.0f;

    // Labels with enough pixels become regions numbered without gaps, in the order of their
    // provisional labels, that is the raster order of each region's first pixel.
    int32_t region_count = 0;
    for (int32_t label = 1; label <= zero_pixel_count; ++label) {
        if (label_size_histogram[label] > MIN_REGION_PIXELS) {
            ++region_count;
            const float provisional = static_cast<float>(label);
            for (int32_t row = 0; row <= image_height - 2; ++row) {
                for (int32_t column = 0; column <= image_width - 2; ++column) {
                    if (provisional_labels[row][column] == provisional)
                        label_plane[row][column] = static_cast<float>(region_count);
                }
            }
        }
    }

    write_text(report, LABELLING_HEADING);
    end_line(report);
    write_text(report, "Region No.=");
    write_integer(report, region_count);
    end_line(report);

    std::free(label_size_histogram);
}

}  // namespace reference

}  // namespace linefill::detail

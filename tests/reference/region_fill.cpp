// The plain version of region fill (fill/region_fill.cpp), the oracle it is compared with: paints
// every region with the value chosen for it on fill_plane, which stays 0 wherever no region lies;
// the overlay and gap fill then lay it over the input picture.
#include "fill/region_fill.h"

#include <cstring>

#include "tests/reference/reference_stages.h"

namespace linefill::detail {

namespace reference {

void fill_regions(Plane label_plane, Plane fill_plane, int32_t image_height, int32_t image_width,
                  const float* mf_region, int32_t max_label, ReportLines& report)
{
    write_fill_report(max_label, report);

    for (int32_t row = 0; row < image_height; ++row)
        for (int32_t column = 0; column < image_width; ++column) fill_plane[row][column] = 0.0f;

    // Labels are matched by exact equality, so a sample that is no label from 1 to max_label
    // leaves its pixel at 0; the value is copied as it is stored, without arithmetic.
    for (int32_t row = 0; row < image_height; ++row) {
        for (int32_t column = 0; column < image_width; ++column) {
            for (int32_t label = 1; label <= max_label; ++label) {
                if (label_plane[row][column] == static_cast<float>(label))
                    std::memcpy(&fill_plane[row][column], &mf_region[label], sizeof(float));
            }
        }
    }
}

}  // namespace reference

}  // namespace linefill::detail

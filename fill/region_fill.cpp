// Region fill: every pixel whose label is a region number takes that region's chosen value by
// direct look-up; every other pixel, background and frame alike, is 0. Rows are independent, so
// strips of them are painted side by side.
#include "fill/region_fill.h"

#include "common/report.h"
#include "common/strips.h"

namespace linefill::detail {

void write_fill_report(int32_t max_label, ReportLines& report)
{
    write_text(report, "re_focus..");
    write_text(report, "Max_L_NO=");
    write_integer(report, max_label);
    end_line(report);
}

void fill_regions(Plane label_plane, Plane fill_plane, int32_t image_height, int32_t image_width,
                  const float* mf_region, int32_t max_label, int32_t thread_count, ReportLines& report)
{
    write_fill_report(max_label, report);

    run_in_strips(image_height, thread_count, [&](const Strip& strip) {
        for (int32_t row = strip.first; row < strip.end; ++row) {
            const float* labels = label_plane[row];
            float* fill = fill_plane[row];
            for (int32_t column = 0; column < image_width; ++column) {
                const float label = labels[column];
                fill[column] = 0.0f;
                // Only a whole number from 1 to max_label names a region; anything else stays 0.
                if (!(label >= 1.0f && static_cast<double>(label) <= max_label)) continue;
                const auto region = static_cast<int32_t>(label);
                if (static_cast<float>(region) == label) fill[column] = mf_region[region];
            }
        }
    });
}

}  // namespace linefill::detail

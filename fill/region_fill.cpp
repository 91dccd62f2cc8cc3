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

template <typename Value>
void fill_regions(LabelPlane label_plane, SamplePlane fill_plane, int32_t image_height, int32_t image_width,
                  const Value* mf_region, int32_t max_label, int32_t thread_count, ReportLines& report)
{
    write_fill_report(max_label, report);

    run_in_strips(image_height, thread_count, [&](const Strip& strip) {
        for (int32_t row = strip.first; row < strip.end; ++row) {
            const Label* labels = label_plane[row];
            Sample* fill = fill_plane[row];
            for (int32_t column = 0; column < image_width; ++column) {
                const Label label = labels[column];
                // Only a label from 1 to max_label names a region; anything else stays 0. The
                // chosen values are grays.
                fill[column] = label >= 1 && label <= static_cast<Label>(max_label)
                                   ? static_cast<Sample>(mf_region[label])
                                   : Sample{0};
            }
        }
    });
}

template void fill_regions(LabelPlane, SamplePlane, int32_t, int32_t, const Sample*, int32_t, int32_t, ReportLines&);
template void fill_regions(LabelPlane, SamplePlane, int32_t, int32_t, const float*, int32_t, int32_t, ReportLines&);

}  // namespace linefill::detail

// Region fill: every pixel whose label is a region number takes that region's chosen value by
// direct look-up; every other pixel, background and frame alike, is 0. Rows are independent, so
// strips of them are painted side by side; rows laid over the label plane's own block are painted
// in batches from the top, each after the label rows its rows cover.
#include "fill/region_fill.h"

#include <algorithm>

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
void paint_regions(LabelPlane label_plane, SamplePlane fill_plane, int32_t image_height, int32_t image_width,
                   const Value* mf_region, int32_t max_label, int32_t thread_count)
{
    run_in_strips(image_height, thread_count, [&](const Strip& strip) {
        for (int32_t row = strip.first; row < strip.end; ++row) {
            const Label* labels = label_plane[row];
            Sample* fill = fill_plane[row];
            // Left to right, so that in a row laid over its own labels each cell is painted only
            // once the labels it covers are read.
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

template <typename Value>
void fill_regions(LabelPlane label_plane, SamplePlane fill_plane, int32_t image_height, int32_t image_width,
                  const Value* mf_region, int32_t max_label, int32_t thread_count, ReportLines& report)
{
    write_fill_report(max_label, report);
    paint_regions(label_plane, fill_plane, image_height, image_width, mf_region, max_label, thread_count);
}

// Row r of the fill plane covers label rows up to r / 4, so the rows of a batch that reaches at
// most four times as far down as it starts cover only label rows of the batches before it, and
// its strips can be painted side by side. Row 0 covers its own labels, read before it is painted.
void fill_regions_over_labels(LabelPlane label_plane, SamplePlane fill_plane, int32_t image_height, int32_t image_width,
                              const Sample* mf_region, int32_t max_label, int32_t thread_count, ReportLines& report)
{
    static_assert(sizeof(Label) == 4 * sizeof(Sample), "a batch may reach four times as far as it starts");
    write_fill_report(max_label, report);
    for (int32_t first = 0, end = 1; first < image_height; first = end, end = std::min(end, image_height / 4 + 1) * 4)
        paint_regions(label_plane + first, fill_plane + first, std::min(end, image_height) - first, image_width,
                      mf_region, max_label, thread_count);
}

template void fill_regions(LabelPlane, SamplePlane, int32_t, int32_t, const Sample*, int32_t, int32_t, ReportLines&);
template void fill_regions(LabelPlane, SamplePlane, int32_t, int32_t, const float*, int32_t, int32_t, ReportLines&);

}  // namespace linefill::detail

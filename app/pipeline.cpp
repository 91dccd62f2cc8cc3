// The stages run once each, each after the one before has returned; the boundary histogram lives
// from the contour walks until the values are chosen, the region value table until the fill.
#include "app/pipeline.h"

#include "common/constants.h"
#include "fill/gap_fill.h"
#include "fill/region_fill.h"
#include "regions/boundary_histogram.h"
#include "regions/contours.h"
#include "regions/region_values.h"
#include "regions/zero_regions.h"

// All four planes have the same sides. The caller fills source_plane before run_image_stages and
// finds the result in fill_plane afterwards.
RunPlanes::RunPlanes(int32_t image_height, int32_t image_width)
    : source_plane(image_height, image_width),
      provisional_labels(image_height, image_width),
      label_plane(image_height, image_width),
      fill_plane(image_height, image_width)
{
}

// Returns the highest label, which callers report as the region count. Both regions and explained
// may be null, and their steps are then skipped.
int32_t run_image_stages(RunPlanes& planes, int32_t image_height, int32_t image_width, int32_t thread_count,
                         ReportLines& report, std::vector<linefill::RegionReport>* regions,
                         ExplainedRun* explained)
{
    label_zero_regions(planes.source_plane.plane, planes.provisional_labels.plane, planes.label_plane.plane,
                       image_height, image_width, thread_count, report);
    // Has to come between the labelling, which writes this plane, and the contour walks, which
    // read it.
    clear_frame(planes.label_plane.plane, image_height, image_width);

    BoundaryHistogram boundary_histogram;
    const int32_t max_label = trace_contours(planes.label_plane.plane, planes.source_plane.plane, image_height,
                                             image_width, boundary_histogram, thread_count, report);
    // Sized only now, because the highest label is known once the contours are traced. The table
    // is indexed by label.
    const Table<float> mf_region = allocate_table_or_fail<float>(static_cast<size_t>(region_table_entries(max_label)));
    select_region_values(boundary_histogram, max_label, mf_region.get(), report);
    if (regions != nullptr) {
        // Labels start at 1, so in a list that came in empty label 3 is entry 2. The loop reads
        // the histogram and must stay above its release. The cast to a byte drops any fraction of
        // the value.
        regions->reserve(static_cast<size_t>(max_label));
        for (int32_t label = 1; label <= max_label; ++label)
            regions->push_back({label, static_cast<int32_t>(boundary_value_count(boundary_histogram, label)),
                                black_contact(boundary_histogram, label) > 0.0f,
                                static_cast<uint8_t>(mf_region[label])});
    }
    release_boundary_histogram(boundary_histogram);
    // Needs the chosen values, so it cannot move above select_region_values.
    if (explained != nullptr)
        tally_contours(*explained, planes.label_plane.plane, planes.source_plane.plane, image_height, image_width,
                       mf_region.get(), max_label, thread_count);

    fill_regions(planes.label_plane.plane, planes.fill_plane.plane, image_height, image_width, mf_region.get(),
                 max_label, thread_count, report);
    // Works on the fill plane that fill_regions has just written, together with the source. The
    // explanation is finished after it, and so sees the final picture.
    merge_and_fill_gaps(planes.source_plane.plane, planes.fill_plane.plane, image_height, image_width, thread_count);
    if (explained != nullptr)
        finish_explanation(*explained, planes.source_plane.plane, planes.fill_plane.plane, thread_count);
    return max_label;
}

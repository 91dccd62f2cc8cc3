// Paints every region with its chosen value on fill_plane, which is 0 wherever no region lies.
#pragma once

#include <cstdint>

#include "common/plane.h"
#include "common/report.h"

namespace linefill::detail {

// The "re_focus..Max_L_NO=" line, written before any pixel is touched.
void write_fill_report(int32_t max_label, ReportLines& report);

// Reads label_plane and mf_region entries 1 to max_label, grays as Samples in a run or as the
// plain stages' floats; writes every cell of fill_plane and the one report line.
template <typename Value>
void fill_regions(LabelPlane label_plane, SamplePlane fill_plane, int32_t image_height, int32_t image_width,
                  const Value* mf_region, int32_t max_label, int32_t thread_count, ReportLines& report);

// The same, fill_plane's rows laid over label_plane's block (allocate_rows_over), whose labels
// are lost as the rows are painted.
void fill_regions_over_labels(LabelPlane label_plane, SamplePlane fill_plane, int32_t image_height, int32_t image_width,
                              const Sample* mf_region, int32_t max_label, int32_t thread_count, ReportLines& report);

}  // namespace linefill::detail

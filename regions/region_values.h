// The third image stage: each region takes the one nonzero gray value its walk met, or 0 when
// it met none or several, and the per-region report is written.
#pragma once

#include <cstdint>

#include "common/report.h"
#include "regions/boundary_histogram.h"

namespace linefill::detail {

// How many of the grays 1 to 255 the walk of the label counted.
float boundary_value_count(const BoundaryHistogram& boundary_histogram, int32_t label);
// 1 when the walk of the label counted black beside its contour, else 0.
float black_contact(const BoundaryHistogram& boundary_histogram, int32_t label);

// Reads the histogram's entries 1 to max_label and writes mf_region entries 1 to max_label (no
// plane), then the 2 x max_label + 1 report lines. A run's value table holds Samples, a byte a
// region; the plain stages' tables hold the values as floats.
template <typename Value>
void select_region_values(const BoundaryHistogram& boundary_histogram, int32_t max_label, Value* mf_region,
                          ReportLines& report);

}  // namespace linefill::detail

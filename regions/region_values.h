// The third image stage: each region takes the one nonzero gray value its walk met, or 0 when
// it met none or several, and the per-region report is written.
#pragma once

#include <cstdint>

#include "regions/boundary_histogram.h"

void select_region_values(const BoundaryHistogram& boundary_histogram, int32_t max_label, float* mf_region);

// Allocation and release of the boundary histogram that trace_contours fills and
// select_region_values reads.
#include "regions/boundary_histogram.h"

#include <cstdlib>
#include <cstring>

#include "common/constants.h"
#include "common/memory.h"

void allocate_boundary_histogram(BoundaryHistogram& histogram, int32_t max_label)
{
    // A column for every label even when there are more than the customary MAX_LABELS - 1.
    histogram.columns = max_label < MAX_LABELS ? MAX_LABELS : max_label + 1;
    const size_t cells = static_cast<size_t>(GRAY_LEVELS) * static_cast<size_t>(histogram.columns);
    histogram.counts = allocate_table_or_fail<float>(cells);
    for (int32_t gray = 0; gray < GRAY_LEVELS; ++gray)
        std::memset(&histogram_cell(histogram, gray, 1), 0, static_cast<size_t>(max_label) * sizeof(float));
}

void release_boundary_histogram(BoundaryHistogram& histogram)
{
    histogram.counts.reset();
    histogram.columns = 0;
}

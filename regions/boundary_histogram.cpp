// Release of the boundary histogram that trace_contours allocates and select_region_values reads.
#include "regions/boundary_histogram.h"

#include <cstdlib>

void release_boundary_histogram(BoundaryHistogram& histogram)
{
    std::free(histogram.counts);
    histogram.counts = nullptr;
    histogram.columns = 0;
}

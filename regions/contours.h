// The second image stage: finds the highest label and walks the contour of every region with
// the eight-direction chain follower, tallying the gray values met beside it.
#pragma once

#include <cstdint>

#include "common/plane.h"
#include "regions/boundary_histogram.h"

// Returns max_label; allocates and fills the histogram, which the caller releases.
int32_t trace_contours(Plane label_plane, Plane source_plane, int32_t image_height, int32_t image_width,
                       BoundaryHistogram& boundary_histogram);

// The second image stage: finds the highest label and walks the contour of every region with
// the eight-direction chain follower, tallying the gray values met beside it.
#pragma once

#include <cstdint>

#include "common/plane.h"
#include "common/report.h"
#include "regions/boundary_histogram.h"

// The heading and the "Max_Label_Number=" line, written before any walk.
void write_contour_report(int32_t max_label, ReportLines& report);

// One walk round the region from its start pixel, at most TRACE_STEP_LIMIT steps, each counted
// step adding 1 to the cell of the gray value recorded last. last_gray carries over between
// walks; the first step always records before anything is counted.
void walk_contour(Plane label_plane, Plane source_plane, int32_t start_row, int32_t start_column, int32_t label,
                  BoundaryHistogram& boundary_histogram, int32_t& last_gray);

// Returns max_label; allocates and fills the histogram, which the caller releases.
int32_t trace_contours(Plane label_plane, Plane source_plane, int32_t image_height, int32_t image_width,
                       BoundaryHistogram& boundary_histogram, ReportLines& report);

// The plain stages, carried out step by step the slow way: repeated settling cycles, a scan of
// the picture per region and per label, a comparison with every label per pixel, a search of
// every distance per gap pixel and the stored byte through double precision. They are the
// oracle the fast stages are compared against.
#pragma once

#include <cstdint>

#include "common/plane.h"
#include "common/report.h"
#include "tests/support/gray_sets.h"

namespace linefill::detail {

// The plain stages work on planes of floats.
using Plane = float**;

namespace reference {

void label_zero_regions(Plane source_plane, Plane provisional_labels, Plane label_plane, int32_t image_height,
                        int32_t image_width, ReportLines& report);
int32_t trace_contours(Plane label_plane, Plane source_plane, int32_t image_height, int32_t image_width,
                       GraySets& boundary_histogram, ReportLines& report, bool whole_borders = false);
void fill_regions(Plane label_plane, Plane fill_plane, int32_t image_height, int32_t image_width,
                  const float* mf_region, int32_t max_label, ReportLines& report);
void merge_and_fill_gaps(Plane source_plane, Plane fill_plane, int32_t image_height, int32_t image_width);
uint8_t sample_to_byte(float sample);

}  // namespace reference

}  // namespace linefill::detail

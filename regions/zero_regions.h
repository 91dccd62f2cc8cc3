// The first image stage: finds the 8-connected areas of black pixels, drops the small ones and
// numbers the rest 1, 2, ... in label_plane, then clears the frame so that every labelled
// pixel is an interior pixel whose eight neighbours exist.
#pragma once

#include <cstdint>

#include "common/plane.h"
#include "common/report.h"

// Throws TooManyRegions when the regions outnumber the float labels that count them exactly.
void label_zero_regions(Plane source_plane, Plane provisional_labels, Plane label_plane, int32_t image_height,
                        int32_t image_width, ReportLines& report);
void clear_frame(Plane plane, int32_t image_height, int32_t image_width);

// The first image stage: finds the 8-connected areas of black pixels, drops the small ones and
// numbers the rest 1, 2, ... in label_plane, then clears the frame so that every labelled
// pixel is an interior pixel whose eight neighbours exist.
#pragma once

#include <cstdint>

#include "common/plane.h"
#include "common/report.h"

namespace linefill::detail {

// Reads source_plane (only 0 is black). Writes label_plane in rows 0 to H - 2 and columns 0 to
// W - 2 only (its scratch while it works, then the region numbers); its bottom row and right
// column are left as they were. When provisional_labels is given, writes every cell of it: the
// provisional label of each pixel, the black pixels counted up to its area's first pixel, which
// the region numbers are decided from. Writes the two report lines. Throws TooManyRegions past
// 2^24 regions.
void label_zero_regions(SamplePlane source_plane, LabelPlane label_plane, int32_t image_height, int32_t image_width,
                        int32_t thread_count, ReportLines& report, LabelPlane provisional_labels = nullptr);

// The most regions labelling can find in a picture of this size.
uint64_t max_region_count(int32_t image_height, int32_t image_width);

// The tables labelling holds beside the planes when it works in strips on thread_count threads.
uint64_t labelling_memory_bytes(int32_t image_height, int32_t image_width, int32_t thread_count);

// Writes 0 on every frame pixel of the plane and leaves its interior as it was.
void clear_frame(LabelPlane plane, int32_t image_height, int32_t image_width);

}  // namespace linefill::detail

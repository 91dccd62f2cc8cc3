// The last image stage: lays the painted regions over the input picture, then closes every pixel
// still 0 from the nearest positive pixel in its row or column, at most 499 pixels away.
#pragma once

#include <cstdint>

#include "common/plane.h"

namespace linefill::detail {

// Reads both planes and writes every cell of both: source_plane ends as the merged picture (the
// input with the regions laid over it), fill_plane as the finished picture, in which a missing
// pixel is MISSING_SAMPLE. Writes no report.
void merge_and_fill_gaps(SamplePlane source_plane, SamplePlane fill_plane, const MissingPixels& missing,
                         int32_t image_height, int32_t image_width, int32_t thread_count);

// The tables merge_and_fill_gaps holds beside the planes on thread_count threads.
uint64_t gap_fill_memory_bytes(int32_t image_height, int32_t image_width, int32_t thread_count);

}  // namespace linefill::detail

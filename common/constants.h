// The fixed sizes and limits shared by the bitmap files, the region analysis and the fill.
#pragma once

#include <cstddef>
#include <cstdint>

// LARGEST_SIDE, the most rows or columns of a picture, is the library's public limit.
#include "linefill/linefill.h"

namespace linefill::detail {

constexpr int32_t PIXEL_DATA_OFFSET = 1078;  // 14-byte file header + 40-byte info header + 256 x 4 palette
constexpr float MIN_REGION_PIXELS = 5.0f;    // an area becomes a region only with more counted pixels
constexpr int32_t TRACE_STEP_LIMIT = 9000;   // steps of one contour walk at most
constexpr int32_t MF_REGION_CAPACITY = 512;  // the region value table's entries when there are fewer regions
constexpr int32_t GAP_SEARCH_LIMIT = 500;    // search distances tried per gap pixel, 0 included
constexpr size_t MAX_NAME_BYTES = 4096;      // a longer word names no file: the system's own path limit
constexpr int32_t GRAY_LEVELS = 256;
// Rows of a file are read and written in chunks of about this many bytes, each converted side by
// side; two are held while one is read or written.
constexpr size_t ROW_CHUNK_BYTES = size_t{2} << 20;
constexpr int64_t LARGEST_EXACT_LABEL = 1 << 24;  // a float counter stops growing by 1.0 here

// Entries of the region value table for labels up to max_label: MF_REGION_CAPACITY, or one more
// than the highest label when there are more regions.
constexpr int32_t region_table_entries(int32_t max_label)
{
    return max_label < MF_REGION_CAPACITY ? MF_REGION_CAPACITY : max_label + 1;
}

}  // namespace linefill::detail

// Writing the finished picture: an uncompressed 8-bit BMP with the 256-level gray palette, rows
// bottom first, each padded to a multiple of 4 bytes, onto a stream that the safe replacement of
// common/files.h opened.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>

#include "common/plane.h"

namespace linefill::detail {

// Writes header, palette and rows to an open stream, converting the rows on up to thread_count
// threads; false when a write failed.
bool write_bitmap_bytes(std::FILE* file, SamplePlane plane, int32_t image_height, int32_t image_width,
                        int32_t thread_count);
// The same for rows that make_row writes: the width bytes of picture row `row`, row 0 the top.
using BitmapRow = std::function<void(int32_t row, uint8_t* bytes)>;
bool write_bitmap_rows(std::FILE* file, int32_t image_height, int32_t image_width, int32_t thread_count,
                       const BitmapRow& make_row);
// The same for 8-bit samples, row 0 the top row, each row stride bytes after the one before.
bool write_gray_bytes(std::FILE* file, const uint8_t* samples, std::ptrdiff_t stride, int32_t image_height,
                      int32_t image_width);

}  // namespace linefill::detail

// The raster every image stage works on: a table of row pointers to rows of 32-bit float
// samples. Gray values and labels alike are whole numbers held in these floats. The rows of a
// plane lie one after another in one block, but stages reach them only through the table.
#pragma once

#include <cstddef>
#include <cstdint>

namespace linefill::detail {

using Plane = float**;

// The frame of a plane is its first and last row and column; every other pixel is interior.
constexpr bool on_frame(int32_t row, int32_t column, int32_t image_height, int32_t image_width)
{
    return row == 0 || row == image_height - 1 || column == 0 || column == image_width - 1;
}

// A row that is frame from end to end: the first or the last, or any row of a picture too
// narrow to have interior pixels.
constexpr bool is_frame_row(int32_t row, int32_t image_height, int32_t image_width)
{
    return row == 0 || row == image_height - 1 || image_width < 3;
}

// A plane of this size or more is one block of whole huge pages.
constexpr size_t HUGE_PAGE_BYTES = size_t{2} << 20;

// The stored byte of a sample: truncated toward zero, then its lowest 8 bits.
uint8_t sample_to_byte(float sample);

// Returns nullptr when the rows or the row table cannot be had, so that the caller can report
// it instead of the process aborting. A plane of 0 rows or 0 columns is a valid, empty plane.
Plane allocate_plane(int32_t image_height, int32_t image_width);
// Takes the height the plane was allocated with.
void release_plane(Plane plane, int32_t image_height);

}  // namespace linefill::detail

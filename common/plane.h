// The rasters every image stage works on: a table of row pointers to rows of samples (the gray
// values of the picture, 8 bits) or of labels (32 bits). The rows of a plane lie one after
// another in one block, but stages reach them only through the table. A short file leaves its
// last pixels without bytes; they are described by one boundary rather than a sample value.
#pragma once

#include <cstddef>
#include <cstdint>

namespace linefill::detail {

// A gray value of the picture; the one choice a mode for wider values changes.
using Sample = uint8_t;
// A label, a count or a raster position while labelling works, a region number afterwards.
using Label = uint32_t;

using SamplePlane = Sample**;
using LabelPlane = Label**;

// What a pixel past the end of a short file holds in the sample planes: its output byte. Only
// MissingPixels tells it from a gray line of that value.
constexpr Sample MISSING_SAMPLE = 255;

// The file is stored bottom row first, so the pixels a short file leaves without bytes are the
// rows above row and, in row, the columns from first_column on. By default nothing is missing.
struct MissingPixels {
    int32_t row = -1;
    int32_t first_column = 0;
};

// The columns of a row that the file holds, from column 0 on.
constexpr int32_t present_columns(const MissingPixels& missing, int32_t row, int32_t image_width)
{
    return row < missing.row ? 0 : row == missing.row ? missing.first_column : image_width;
}

constexpr bool is_missing(const MissingPixels& missing, int32_t row, int32_t column)
{
    return row < missing.row || (row == missing.row && column >= missing.first_column);
}

constexpr int64_t missing_pixel_count(const MissingPixels& missing, int32_t image_width)
{
    return missing.row < 0 ? 0 : int64_t{missing.row} * image_width + (image_width - missing.first_column);
}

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

// Asks for huge pages for the whole huge pages that lie inside the block, so that first touching
// it costs one fault per 2 MiB; the rest of it, and a block without any, keep ordinary pages.
void advise_huge_pages(void* block, size_t bytes);

// The stored byte of a float sample: truncated toward zero, then its lowest 8 bits.
uint8_t sample_to_byte(float sample);

// Returns nullptr when the rows or the row table cannot be had, so that the caller can report
// it instead of the process aborting. A plane of 0 rows or 0 columns is a valid, empty plane.
void** allocate_rows(int32_t image_height, int32_t image_width, size_t cell_bytes);
// A row table over rows the caller owns, the first at first_cell and each row_bytes after the
// one before; the plane's memory is then only its table, which release_rows frees. nullptr when
// the table cannot be had.
void** rows_over(void* first_cell, std::ptrdiff_t row_bytes, int32_t image_height);
// Takes the height the plane was allocated with.
void release_rows(void** plane, int32_t image_height);

// A table of rows of one-byte cells laid one after another over the block of plane, a plane of
// wider cells, from the start of its first row: row r covers the wider plane's cells of rows up
// to r / cell_bytes only, so that a plane replacing it needs no block of its own. The rows stay
// the wider plane's block; free releases the table. nullptr when it cannot be had.
uint8_t** allocate_rows_over(void** plane, int32_t image_height, int32_t image_width);
// Gives the whole pages of a plane's block past its first kept_bytes of cells back to the system;
// those cells are lost.
void give_back_beyond(void** plane, int32_t image_height, int32_t image_width, size_t cell_bytes, size_t kept_bytes);

template <typename Cell>
Cell** allocate_plane(int32_t image_height, int32_t image_width)
{
    return reinterpret_cast<Cell**>(allocate_rows(image_height, image_width, sizeof(Cell)));
}

template <typename Cell>
Cell** plane_over(Cell* first_cell, std::ptrdiff_t row_cells, int32_t image_height)
{
    return reinterpret_cast<Cell**>(
        rows_over(first_cell, row_cells * static_cast<std::ptrdiff_t>(sizeof(Cell)), image_height));
}

template <typename Cell>
void release_plane(Cell** plane, int32_t image_height)
{
    release_rows(reinterpret_cast<void**>(plane), image_height);
}

}  // namespace linefill::detail

// Pictures for the benchmarks, drawn from code with fixed seeds so that every run measures the
// same pixels: line drawings of any size and the shapes that cost the stages most, each
// either drawn into a plane or written as the 8-bit BMP file the program reads.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/plane.h"
#include "common/report.h"

namespace linefill::detail {

// A portrait page of about `megapixels` million pixels, 5 columns to 7 rows like a comic page:
// panels and, inside them, nested outlines of rectangles, rings, polygons and hatching in gray
// values 1 to 255 over black, one gray per outline or two on two-tone ones; a share of shapes
// crosses the others, so that their pieces meet several values; the black gutter meets the frame.
void page_size(int32_t megapixels, int32_t& image_height, int32_t& image_width);
void draw_line_drawing(SamplePlane plane, int32_t image_height, int32_t image_width, uint32_t seed);

// One black corridor a pixel wide winding inwards from the top-left corner, separated from its
// next turn by a gray wall a pixel wide: a single region that spans the whole picture.
void draw_spiral_corridor(SamplePlane plane, int32_t image_height, int32_t image_width);

// Black cells of (row_pitch - 1) x (column_pitch - 1) pixels between gray lines one pixel wide,
// each line its own gray value; the picture is cell_rows * row_pitch + 1 rows high.
void draw_cell_grid(SamplePlane plane, int32_t cell_rows, int32_t cell_columns, int32_t row_pitch,
                    int32_t column_pitch);

// Black rows of run_length pixels between gray rows, closed at both ends by a gray pixel; the
// picture is 2 * runs + 1 rows by run_length + 2 columns.
void draw_long_runs(SamplePlane plane, int32_t runs, int32_t run_length);

// The benchmark pictures by name: "page-N" (a line drawing of N megapixels), "spiral" (4000 x
// 4000), "grid" (100,000 cells in about 16 megapixels) and "runs" (9000-pixel runs in about 16
// megapixels). drawing_size is false for an unknown name.
bool drawing_size(const std::string& name, int32_t& image_height, int32_t& image_width);
void draw_named(const std::string& name, SamplePlane plane, int32_t image_height, int32_t image_width);

// Writes the plane as the program's input file; false when the file cannot be written.
bool write_drawing_file(const std::string& path, SamplePlane plane, int32_t image_height, int32_t image_width);

// The stages report every region; a benchmark has the lines formatted and written, to /dev/null.
ReportLines discarded_report();

// FNV-1a of a picture's samples, so that runs on different thread counts can be seen to agree.
uint64_t fingerprint(const std::vector<uint8_t>& samples);

}  // namespace linefill::detail

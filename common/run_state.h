// The few values shared by the bitmap reader, the writer and the driver for one run: the name
// typed at the prompts, the picture's dimensions, the stored row length and the three files.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

extern std::string file_name;   // input name, later replaced by the output name; any length
extern int32_t image_width;
extern int32_t image_height;
extern int32_t padded_row_bytes;
extern std::FILE* probe_file;
extern std::FILE* pixel_file;
extern std::FILE* output_file;

// Bytes of one stored pixel row: the width rounded up to a multiple of 4.
int32_t padded_row_length(int32_t width);

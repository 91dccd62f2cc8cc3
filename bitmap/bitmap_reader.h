// Reading the input picture: the dialogue for its name, the signature and dimensions from the
// header, then the pixel rows into the source plane. The stream-level pieces never end the
// process, so they serve the in-process fuzzing harness as well as the program.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "common/plane.h"

// Asks for the input name, opens probe_file and sets image_width and image_height, then warns on
// standard error of each way the header differs from the layout read; ends the process when the
// file cannot be opened, is not a regular file, is not a bitmap or ends inside the dimensions.
void read_bitmap_header();

// Opens pixel_file on the same name and fills every sample of source_plane; ends the process
// when the name no longer leads to the same file of the same length.
void read_bitmap_pixels(const std::string& name, Plane source_plane, int32_t image_height, int32_t image_width);

// The pixel bytes the header claims and those the file holds of them.
struct PixelBytes {
    int64_t held;
    int64_t claimed;
};
PixelBytes pixel_bytes_of(int64_t file_bytes, int32_t image_height, int32_t image_width);

// A file holding less than half of what its header claims, with more than 2^24 pixels missing:
// a few kilobytes that would cost gigabytes and give a white page.
bool is_cut_short(const PixelBytes& pixel_bytes, int32_t image_height, int32_t image_width);

enum class HeaderResult { dimensions_read, not_a_bitmap };

// From the start of the file: tests the signature and reads the width and the height, leaving
// the file at byte 28.
HeaderResult read_header_fields(std::FILE* file, int32_t& width, int32_t& height);

// From the start of the file: skips to the pixel rows and reads them bottom row first; bytes
// past the end of the file become -1.
void read_pixel_rows(std::FILE* file, Plane plane, int32_t image_height, int32_t image_width);

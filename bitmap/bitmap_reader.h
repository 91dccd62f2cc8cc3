// Reading the input picture: the dialogue for its name, the signature and dimensions from the
// header, then the pixel rows into the source plane. The stream-level pieces never end the
// process, so they serve the in-process fuzzing harness as well as the program.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "common/plane.h"

// Asks for the input name, opens probe_file and sets image_width and image_height; ends the
// process when the file cannot be opened, is not a bitmap or ends inside the dimensions.
void read_bitmap_header();

// Opens pixel_file on the same name and fills every sample of source_plane.
void read_bitmap_pixels(const std::string& name, Plane source_plane, int32_t image_height, int32_t image_width,
                        int32_t thread_count);

enum class HeaderResult { dimensions_read, not_a_bitmap };

// From the start of the file: tests the signature and reads the width and the height, leaving
// the file at byte 28.
HeaderResult read_header_fields(std::FILE* file, int32_t& width, int32_t& height);

// From the start of the file: skips to the pixel rows and reads them bottom row first; bytes
// past the end of the file become -1. The rows are converted on up to thread_count threads.
void read_pixel_rows(std::FILE* file, Plane plane, int32_t image_height, int32_t image_width, int32_t thread_count);

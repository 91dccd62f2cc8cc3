// Writing the finished picture: the dialogue for the output name, then an uncompressed 8-bit
// BMP with the 256-level gray palette, rows bottom first, each padded to a multiple of 4 bytes.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "common/plane.h"

// Asks for the output name into file_name, creates output_file and writes the picture; ends the
// process when no name was given, the file cannot be created or a write fails.
void write_bitmap(std::string& name, Plane fill_plane, int32_t image_height, int32_t image_width,
                  int32_t thread_count);

// Writes header, palette and rows to an open stream, converting the rows on up to thread_count
// threads; false when a write failed.
bool write_bitmap_bytes(std::FILE* file, Plane plane, int32_t image_height, int32_t image_width,
                        int32_t thread_count);

// The stored byte of a sample: truncated toward zero, then its lowest 8 bits.
uint8_t sample_to_byte(float sample);

// Writing the finished picture: an uncompressed 8-bit BMP with the 256-level gray palette, rows
// bottom first, each padded to a multiple of 4 bytes. A regular file (or a new name) is written
// to a temporary file beside it and put in its place only once complete on disk, so that a
// failed or killed write never costs the file that was there.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "bitmap/bitmap_reader.h"
#include "common/plane.h"

// The file being written, and for a replacement, the temporary file and the file it replaces.
// Until finish_output has put it in place, dropping it removes the temporary file.
struct OutputFile {
    FileHandle file;
    std::string temporary_name;  // empty while writing in place (a device, a FIFO)
    std::string final_name;

    OutputFile() = default;
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    ~OutputFile();
};

// Opens the output for the name; throws linefill::Error with the write message when it cannot.
void create_output(const std::string& name, OutputFile& output);

// Flushes the output to disk, closes it and renames the temporary file over the final name;
// throws linefill::Error with the write message when any of it fails, the old file left alone.
void finish_output(OutputFile& output, const std::string& name);

// Writes header, palette and rows to an open stream; false when a write failed.
bool write_bitmap_bytes(std::FILE* file, Plane plane, int32_t image_height, int32_t image_width);
// The same for 8-bit samples, row 0 the top row, each row stride bytes after the one before.
bool write_gray_bytes(std::FILE* file, const uint8_t* samples, std::ptrdiff_t stride, int32_t image_height,
                      int32_t image_width);

// The stored byte of a sample: truncated toward zero, then its lowest 8 bits.
uint8_t sample_to_byte(float sample);

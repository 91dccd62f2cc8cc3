// Reading the input picture: the signature and dimensions from the header through a first open,
// the warnings about its layout, the check of what the header claims, then a second open of the
// same file for the pixel rows. Nothing here ends the process or touches the console: failures
// are linefill::Error with the console's message, and the stream-level pieces serve the in-process
// fuzzing harness as well.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "common/files.h"
#include "common/plane.h"

namespace linefill::detail {

// The file as the first open found it; the second open must find the same file of the same length,
// neither written nor changed since: a rewrite in place keeps the inode and may keep the length.
struct InputIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    int64_t bytes = 0;
    timespec modified{};
    timespec changed{};
};

// Opens a regular file without waiting, whatever its format, and takes its measure; throws with the
// open message, or with the bitmap message for a FIFO, a device or a folder.
FileHandle open_input_file(const std::string& name, InputIdentity& identity);

// Opens a regular file without waiting, tests the signature and reads the width and the height;
// the handle is left at byte 28. Throws with the open message, or with the bitmap message for a
// FIFO, a device, a folder or a file that is no bitmap or ends inside the dimensions.
FileHandle open_bitmap(const std::string& name, InputIdentity& identity, int32_t& image_width, int32_t& image_height);

// One sentence for each way the opened file differs from the layout the pixels are read in.
std::vector<std::string> layout_warnings(std::FILE* probe, const InputIdentity& identity, int32_t image_width,
                                         int32_t image_height);

// Throws with the cut-short message when the file holds too little of what its header claims.
void check_bitmap_claim(const std::string& name, const InputIdentity& identity, int32_t image_height,
                        int32_t image_width);

// Opens the file again for its pixels; throws with the open message when the name no longer
// leads to the same file of the same length and times.
FileHandle reopen_bitmap(const std::string& name, const InputIdentity& identity);

enum class HeaderResult { dimensions_read, not_a_bitmap };

// From the start of the file: tests the signature and reads the width and the height, leaving
// the file at byte 28.
HeaderResult read_header_fields(std::FILE* file, int32_t& width, int32_t& height);

// From the start of the file: skips to the pixel rows and reads them bottom row first; pixels
// past the end of the file become MISSING_SAMPLE, and the boundary returned says which they are.
// The rows are converted on up to thread_count threads.
MissingPixels read_pixel_rows(std::FILE* file, SamplePlane plane, int32_t image_height, int32_t image_width,
                              int32_t thread_count);

}  // namespace linefill::detail

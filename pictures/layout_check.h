// What a header says about a file that linefill reads in its own layout only: one sentence per
// way the file differs from that layout, for the warnings written before the conversion goes on.
// Nothing here changes how the file is read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace linefill::detail {

// front: the file's first bytes (up to the pixel rows at byte 1078), front_bytes how many it
// holds; file_bytes the whole file's length; width and height as the reader took them.
std::vector<std::string> layout_problems(const unsigned char* front, size_t front_bytes, int64_t file_bytes,
                                         int32_t image_width, int32_t image_height);

}  // namespace linefill::detail

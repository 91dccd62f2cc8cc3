// The decoders of each format behind read_picture_header and decode_picture, and what they share:
// the checks of a header's size and the failures they throw.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "pictures/picture_formats.h"

namespace linefill::detail {

[[noreturn]] void fail_picture(PictureFailure failure, std::string reason);
// Throws not_a_picture unless both sides are 1 to LARGEST_SIDE.
void check_sides(int64_t width, int64_t height);
// Throws cut_short when the file's header no longer gives the size read before.
void check_same_size(const PictureHeader& header, int64_t width, int64_t height);

PictureHeader read_png_header(std::FILE* file);
std::vector<std::string> decode_png(std::FILE* file, const PictureHeader& header, const GrayOptions& options,
                                    const GrayRowSink& sink);
PictureHeader read_jpeg_header(std::FILE* file);
std::vector<std::string> decode_jpeg(std::FILE* file, const PictureHeader& header, const GrayOptions& options,
                                     const GrayRowSink& sink);
PictureHeader read_tiff_header(std::FILE* file);
std::vector<std::string> decode_tiff(std::FILE* file, const PictureHeader& header, const GrayOptions& options,
                                     const GrayRowSink& sink);
PictureHeader read_pnm_header(std::FILE* file);
std::vector<std::string> decode_pnm(std::FILE* file, const PictureHeader& header, const GrayOptions& options,
                                    const GrayRowSink& sink);

}  // namespace linefill::detail

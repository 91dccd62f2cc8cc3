// The picture files beside the BMP: which format a file is by its first bytes, the decoders of
// PNG, JPEG, TIFF and PGM/PPM to 8-bit gray rows, and the encoders of PNG, TIFF and PGM chosen by
// the output name's ending. Every decoder works in two steps, so that the caller can check the
// memory a picture needs before a single pixel is decoded: the header step gives the size, the
// pixel step decodes from the start of the file again and hands the rows over top to bottom.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "pictures/png_file.h"

namespace linefill::detail {

enum class PictureFormat { bmp, png, jpeg, tiff, pnm, unknown };

// Enough of the file's start to tell every format apart.
constexpr size_t SIGNATURE_BYTES = 4;

// The format the file's first bytes say (length of them, fewer than SIGNATURE_BYTES at its end).
PictureFormat format_of_signature(const uint8_t* bytes, size_t length);
// The same from the start of an open file, which is left where it was.
PictureFormat format_of_file(std::FILE* file);
// "PNG", "JPEG", "TIFF", "PGM/PPM", "BMP".
const char* format_name(PictureFormat format);
// The line for standard error after "NAME is not a bitmap file.": the formats linefill reads.
std::string formats_read_sentence();

// How a decoder failed. not_a_picture: the header could not be read, so the size is unknown;
// cut_short: the header was read and the pixels are corrupt or end early; cannot_be_gray: a
// picture with no gray to give (floating-point samples, more than 4 channels). reason is the
// decoder's own account, one sentence for standard error.
enum class PictureFailure { not_a_picture, cut_short, cannot_be_gray };
struct PictureError {
    PictureFailure failure;
    std::string reason;
};

// The GeoTIFF tags of a TIFF input, as they are stored, carried to a TIFF output unchanged.
// Empty when the input has none.
struct GeoReference {
    std::vector<uint16_t> key_directory;  // GeoKeyDirectoryTag 34735
    std::vector<double> double_params;    // GeoDoubleParamsTag 34736
    std::string ascii_params;             // GeoAsciiParamsTag 34737
    std::vector<double> pixel_scale;      // ModelPixelScaleTag 33550
    std::vector<double> tiepoints;        // ModelTiepointTag 33922
    std::vector<double> transformation;   // ModelTransformationTag 34264
    bool empty() const
    {
        return key_directory.empty() && double_params.empty() && ascii_params.empty() && pixel_scale.empty() &&
               tiepoints.empty() && transformation.empty();
    }
};

struct PictureHeader {
    PictureFormat format = PictureFormat::unknown;
    int32_t width = 0;
    int32_t height = 0;
    // What the decoder itself holds beyond a row while it decodes: the whole picture for an
    // interlaced PNG, the coefficients of a progressive JPEG, a row of tiles of a TIFF.
    uint64_t decoder_bytes = 0;
    std::vector<std::string> warnings;  // found in the header, one sentence each
    GeoReference georeference;          // TIFF only
};

// The ground transparency is composited over: black, or white for ink drawings (before their
// inversion, so that a transparent pixel is paper either way).
struct GrayOptions {
    bool white_ground = false;
};

// Receives each row of the picture, top row first: width gray samples.
using GrayRowSink = std::function<void(int32_t row, const uint8_t* gray_row)>;

// The header step: from the start of the file, which must be of the format given (PNG, JPEG,
// TIFF, PGM/PPM), the picture's size. Sides of 0 or over LARGEST_SIDE throw not_a_picture; no
// pixel is decoded. Throws PictureError.
PictureHeader read_picture_header(std::FILE* file, PictureFormat format);

// The pixel step: from the start of the file again, every row to the sink as gray by the rules of
// pictures/gray_samples.h. The file's header must give header's format and size (else
// cut_short: the file changed). Returns the warnings about the samples (colours merged, 16-bit
// values merged). Throws PictureError, and whatever the sink throws.
std::vector<std::string> decode_picture(std::FILE* file, const PictureHeader& header, const GrayOptions& options,
                                        const GrayRowSink& sink);

// The format an output name asks for, by its ending, case-insensitive: .png, .tif/.tiff, .pgm;
// .jpg/.jpeg are refused; every other name, or none, is a BMP.
enum class OutputFormat { bmp, png, tiff, pgm, refused };
OutputFormat output_format_of_name(const std::string& name);
// Why a refused name is refused, naming the endings linefill writes.
std::string refused_output_sentence(const std::string& name);

// The encoders onto a stream the safe replacement opened (create_output or replace_file): rows
// from band, in bands of band_rows(width, 1). False when a write failed. The PNG encoder is
// write_png with one channel. georeference, when not empty, is stored in the TIFF as it came.
bool write_gray_tiff(std::FILE* file, int32_t width, int32_t height, const RowBand& band,
                     const GeoReference& georeference);
bool write_gray_pgm(std::FILE* file, int32_t width, int32_t height, const RowBand& band);

// The picture from band in the format given (a refused one is not asked for: BMP then), on up to
// thread_count threads where the format's writer works in strips. False when a write failed.
bool write_gray_picture(std::FILE* file, OutputFormat format, int32_t width, int32_t height, int32_t thread_count,
                        const RowBand& band, const GeoReference& georeference);

}  // namespace linefill::detail

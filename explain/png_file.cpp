// PNG files through libpng: the rows come band by band from the caller, each band is enlarged
// and handed to libpng row by row. libpng reports failures by a long jump, so the one function
// that calls it holds nothing that needs destroying, and its errors print nothing: the caller
// turns a failure into the program's own write message.
#include "explain/png_file.h"

#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <vector>

#include "bitmap/bitmap_layout.h"
#include "bitmap/bitmap_writer.h"
#include "common/errors.h"

namespace {

// Zlib's fastest level still shrinks the flat areas of a line drawing well; the Up filter turns
// the repeated rows of an enlarged picture into zeros.
constexpr int PNG_COMPRESSION_LEVEL = 1;

[[noreturn]] void jump_back(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void ignore_warning(png_structp, png_const_charp) {}

// libpng's structures, released however the writing ends, a band's failure included.
struct PngWriter {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, jump_back, ignore_warning);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    PngWriter() = default;
    PngWriter(const PngWriter&) = delete;
    PngWriter& operator=(const PngWriter&) = delete;
    ~PngWriter() { png_destroy_write_struct(&png, &info); }
};

// Enlarges one stored row by scale in both directions as it goes out.
struct Enlarging {
    uint8_t* wide_row;
    int32_t width;
    int32_t channels;
    int32_t scale;
};

void widen(const Enlarging& enlarging, const uint8_t* row)
{
    const int32_t channels = enlarging.channels;
    for (int32_t column = 0; column < enlarging.width; ++column)
        for (int32_t copy = 0; copy < enlarging.scale; ++copy)
            std::copy(row + column * channels, row + (column + 1) * channels,
                      enlarging.wide_row + (column * enlarging.scale + copy) * channels);
}

// False when libpng failed. Between setjmp and the long jump only this frame and libpng's own
// lie, and nothing here is changed after setjmp that is read after the jump.
bool encode(png_structp png, png_infop info, std::FILE* file, int32_t height, const Enlarging& enlarging,
            int32_t rows_per_band, const RowBand& band, uint8_t* band_bytes)
{
    if (setjmp(png_jmpbuf(png))) return false;
    png_init_io(png, file);
    const auto scaled_width = static_cast<png_uint_32>(enlarging.width) * static_cast<png_uint_32>(enlarging.scale);
    const auto scaled_height = static_cast<png_uint_32>(height) * static_cast<png_uint_32>(enlarging.scale);
    png_set_IHDR(png, info, scaled_width, scaled_height, 8, enlarging.channels == 1 ? PNG_COLOR_TYPE_GRAY : PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_compression_level(png, PNG_COMPRESSION_LEVEL);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_UP);
    png_write_info(png, info);
    const auto row_bytes = static_cast<size_t>(enlarging.width) * static_cast<size_t>(enlarging.channels);
    for (int32_t first_row = 0; first_row < height; first_row += rows_per_band) {
        const int32_t end_row = std::min(height, first_row + rows_per_band);
        band(first_row, end_row, band_bytes);
        for (int32_t row = first_row; row < end_row; ++row) {
            const uint8_t* stored = band_bytes + static_cast<size_t>(row - first_row) * row_bytes;
            const uint8_t* written = stored;
            if (enlarging.scale > 1) {
                widen(enlarging, stored);
                written = enlarging.wide_row;
            }
            for (int32_t copy = 0; copy < enlarging.scale; ++copy) png_write_row(png, written);
        }
    }
    png_write_end(png, info);
    return true;
}

}  // namespace

int32_t band_rows(int32_t width, int32_t channels)
{
    const size_t row_bytes = std::max<size_t>(1, static_cast<size_t>(width) * static_cast<size_t>(channels));
    return static_cast<int32_t>(std::clamp<size_t>(ROW_CHUNK_BYTES / row_bytes, 1, 65535));
}

void write_png(const std::string& path, int32_t width, int32_t height, int32_t channels, int32_t scale,
               const RowBand& band)
{
    if (width <= 0 || height <= 0 || scale < 1 || static_cast<int64_t>(width) * scale > PNG_UINT_31_MAX ||
        static_cast<int64_t>(height) * scale > PNG_UINT_31_MAX)
        throw linefill::Error(cannot_write_message(path));
    const int32_t rows_per_band = std::min(height, band_rows(width, channels));
    std::vector<uint8_t> band_bytes(static_cast<size_t>(rows_per_band) * static_cast<size_t>(width) *
                                    static_cast<size_t>(channels));
    std::vector<uint8_t> wide_row(scale > 1 ? static_cast<size_t>(width) * scale * channels : 0);
    const Enlarging enlarging{wide_row.data(), width, channels, scale};

    OutputFile output;
    create_output(path, output);
    const PngWriter writer;
    const bool encoded = writer.info != nullptr && encode(writer.png, writer.info, output.file.get(), height, enlarging,
                                                          rows_per_band, band, band_bytes.data());
    if (!encoded) throw linefill::Error(cannot_write_message(path));
    finish_output(output, path);
}

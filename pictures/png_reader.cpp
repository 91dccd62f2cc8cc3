// PNG files read through libpng: palettes, low bit depths and a transparent colour are expanded
// to 8-bit gray or RGB with alpha, 16-bit samples kept whole for the gray rules, an interlaced
// picture gathered whole by libpng's passes before its rows go out. libpng reports failures by a
// long jump, so the functions that call it hold nothing that needs destroying; the message it
// gave is kept for the caller, and its warnings (a doubtful colour profile) change nothing.
#include <png.h>

#include <bit>
#include <csetjmp>
#include <cstring>
#include <string>
#include <vector>

#include "pictures/gray_samples.h"
#include "pictures/picture_decoders.h"

namespace linefill::detail {

namespace {

constexpr size_t REASON_BYTES = 256;

struct PngFailureText {
    char reason[REASON_BYTES] = "";
};

[[noreturn]] void keep_reason_and_jump(png_structp png, png_const_charp message)
{
    auto* failure = static_cast<PngFailureText*>(png_get_error_ptr(png));
    std::snprintf(failure->reason, sizeof failure->reason, "libpng: %s.", message);
    png_longjmp(png, 1);
}

void ignore_warning(png_structp, png_const_charp) {}

struct PngReader {
    PngFailureText failure;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &failure, keep_reason_and_jump, ignore_warning);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    PngReader()
    {
        if (png == nullptr || info == nullptr) throw std::bad_alloc();
    }
    PngReader(const PngReader&) = delete;
    PngReader& operator=(const PngReader&) = delete;
    ~PngReader() { png_destroy_read_struct(&png, &info, nullptr); }
};

// What the picture becomes once the transforms are set.
struct PngRows {
    uint32_t width = 0;
    uint32_t height = 0;
    int32_t channels = 0;
    bool wide = false;
    bool interlaced = false;
    size_t row_bytes = 0;
};

// Reads the header and sets the transforms; false when libpng failed.
bool read_info(png_structp png, png_infop info, std::FILE* file, PngRows& rows)
{
    if (setjmp(png_jmpbuf(png))) return false;
    png_init_io(png, file);
    png_read_info(png, info);
    png_set_expand(png);
    if (png_get_bit_depth(png, info) == 16 && std::endian::native == std::endian::little) png_set_swap(png);
    rows.interlaced = png_get_interlace_type(png, info) != PNG_INTERLACE_NONE;
    if (rows.interlaced) png_set_interlace_handling(png);
    png_read_update_info(png, info);
    rows.width = png_get_image_width(png, info);
    rows.height = png_get_image_height(png, info);
    rows.channels = png_get_channels(png, info);
    rows.wide = png_get_bit_depth(png, info) == 16;
    rows.row_bytes = png_get_rowbytes(png, info);
    return true;
}

void hand_over_row(GrayConversion& conversion, const PngRows& rows, int32_t row, const uint8_t* samples, uint8_t* gray,
                   const GrayRowSink& sink)
{
    const auto width = static_cast<int32_t>(rows.width);
    if (rows.wide) gray_row(conversion, reinterpret_cast<const uint16_t*>(samples), width, gray);
    else gray_row(conversion, samples, width, gray);
    sink(row, gray);
}

// Reads every row into samples (one row, or the whole picture when interlaced) and hands each
// over; false when libpng failed. Nothing written after setjmp is read after the jump.
bool read_rows(png_structp png, const PngRows& rows, uint8_t* samples, png_bytepp row_pointers,
               GrayConversion& conversion, uint8_t* gray, const GrayRowSink& sink)
{
    if (setjmp(png_jmpbuf(png))) return false;
    if (rows.interlaced) {
        png_read_image(png, row_pointers);
        for (uint32_t row = 0; row < rows.height; ++row)
            hand_over_row(conversion, rows, static_cast<int32_t>(row), row_pointers[row], gray, sink);
    } else {
        for (uint32_t row = 0; row < rows.height; ++row) {
            png_read_row(png, samples, nullptr);
            hand_over_row(conversion, rows, static_cast<int32_t>(row), samples, gray, sink);
        }
    }
    // The end checks the last chunk's checksum and that the file is whole.
    png_read_end(png, nullptr);
    return true;
}

PngRows png_rows(const PngReader& reader, std::FILE* file)
{
    if (std::fseek(file, 0, SEEK_SET) != 0) fail_picture(PictureFailure::not_a_picture, "the file cannot be read.");
    PngRows rows;
    if (!read_info(reader.png, reader.info, file, rows))
        fail_picture(PictureFailure::not_a_picture, reader.failure.reason);
    check_sides(rows.width, rows.height);
    return rows;
}

}  // namespace

PictureHeader read_png_header(std::FILE* file)
{
    const PngReader reader;
    const PngRows rows = png_rows(reader, file);
    PictureHeader header;
    header.format = PictureFormat::png;
    header.width = static_cast<int32_t>(rows.width);
    header.height = static_cast<int32_t>(rows.height);
    if (rows.interlaced) header.decoder_bytes = static_cast<uint64_t>(rows.row_bytes) * rows.height;
    return header;
}

std::vector<std::string> decode_png(std::FILE* file, const PictureHeader& header, const GrayOptions& options,
                                    const GrayRowSink& sink)
{
    const PngReader reader;
    const PngRows rows = png_rows(reader, file);
    check_same_size(header, rows.width, rows.height);
    GrayConversion conversion = gray_conversion({rows.channels, false}, options.white_ground);
    // 16-bit samples are read in place as uint16_t, so the rows are kept in 16-bit units.
    const size_t row_units = (rows.row_bytes + 1) / 2;
    std::vector<uint16_t> samples(row_units * (rows.interlaced ? rows.height : 1));
    std::vector<png_bytep> row_pointers(rows.interlaced ? rows.height : 0);
    for (size_t row = 0; row < row_pointers.size(); ++row)
        row_pointers[row] = reinterpret_cast<png_bytep>(samples.data() + row * row_units);
    std::vector<uint8_t> gray(rows.width);
    if (!read_rows(reader.png, rows, reinterpret_cast<uint8_t*>(samples.data()), row_pointers.data(), conversion,
                   gray.data(), sink))
        fail_picture(PictureFailure::cut_short, reader.failure.reason);
    return gray_warnings(conversion);
}

}  // namespace linefill::detail

// JPEG files read through libjpeg-turbo: a gray JPEG as its gray, a colour one decoded to RGB and
// taken by luma as Pillow takes it, a CMYK one to RGB as Pillow does (ink taken off white, the
// inverted samples of an Adobe file turned back). libjpeg reports failures by a long jump, so the
// functions that call it hold nothing that needs destroying. Its warnings of corrupt data (a
// file that ends early, a bad Huffman code) end the decoding too: libjpeg would fill the rest
// with gray and linefill would fill around that.
#include <csetjmp>
#include <cstddef>
#include <cstdio>
#include <cstring>
// jpeglib.h takes size_t and FILE as declared before it.
#include <jerror.h>
#include <jpeglib.h>

#include <string>
#include <vector>

#include "pictures/gray_samples.h"
#include "pictures/picture_decoders.h"

namespace linefill::detail {

namespace {

struct JpegErrors {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
    char reason[JMSG_LENGTH_MAX];
};

[[noreturn]] void keep_reason_and_jump(j_common_ptr jpeg)
{
    auto* errors = reinterpret_cast<JpegErrors*>(jpeg->err);
    (*jpeg->err->format_message)(jpeg, errors->reason);
    std::longjmp(errors->jump, 1);
}

// Level -1 is a warning; the rest are traces, which say nothing here.
void judge_message(j_common_ptr jpeg, int level)
{
    if (level >= 0) return;
    const int code = jpeg->err->msg_code;
    if (code == JWRN_ADOBE_XFORM || code == JWRN_JFIF_MAJOR || code == JWRN_BOGUS_ICC) return;
    keep_reason_and_jump(jpeg);
}

struct JpegReader {
    JpegErrors errors{};
    jpeg_decompress_struct jpeg{};
    bool created = false;
    JpegReader() = default;
    JpegReader(const JpegReader&) = delete;
    JpegReader& operator=(const JpegReader&) = delete;
    ~JpegReader()
    {
        if (created) jpeg_destroy_decompress(&jpeg);
    }
};

// Creates the decompressor and reads the header; false when libjpeg failed.
bool read_header(JpegReader& reader, std::FILE* file)
{
    reader.jpeg.err = jpeg_std_error(&reader.errors.manager);
    reader.errors.manager.error_exit = keep_reason_and_jump;
    reader.errors.manager.emit_message = judge_message;
    if (setjmp(reader.errors.jump)) return false;
    jpeg_create_decompress(&reader.jpeg);
    reader.created = true;
    jpeg_stdio_src(&reader.jpeg, file);
    jpeg_read_header(&reader.jpeg, TRUE);
    return true;
}

// Pillow's CMYK to RGB, from samples that hold the ink (an Adobe file stores them inverted).
void cmyk_to_rgb(const uint8_t* cmyk, int32_t width, bool inverted, uint8_t* rgb)
{
    for (int32_t column = 0; column < width; ++column) {
        const uint8_t* ink = cmyk + 4 * static_cast<size_t>(column);
        const uint32_t not_black = inverted ? ink[3] : 255u - ink[3];
        for (int32_t primary = 0; primary < 3; ++primary) {
            const uint32_t colour_ink = inverted ? 255u - ink[primary] : ink[primary];
            const uint32_t product = colour_ink * not_black + 128;
            rgb[3 * static_cast<size_t>(column) + static_cast<size_t>(primary)] =
                static_cast<uint8_t>(not_black - (((product >> 8) + product) >> 8));
        }
    }
}

// Decodes every row and hands each over; false when libjpeg failed. Nothing written after setjmp
// is read after the jump.
bool read_rows(JpegReader& reader, uint8_t* samples, uint8_t* rgb, GrayConversion& conversion, uint8_t* gray,
               const GrayRowSink& sink)
{
    if (setjmp(reader.errors.jump)) return false;
    jpeg_decompress_struct& jpeg = reader.jpeg;
    jpeg_start_decompress(&jpeg);
    const auto width = static_cast<int32_t>(jpeg.output_width);
    const bool cmyk = jpeg.out_color_space == JCS_CMYK;
    while (jpeg.output_scanline < jpeg.output_height) {
        const auto row = static_cast<int32_t>(jpeg.output_scanline);
        JSAMPROW row_pointer = samples;
        jpeg_read_scanlines(&jpeg, &row_pointer, 1);
        if (cmyk) cmyk_to_rgb(samples, width, jpeg.saw_Adobe_marker, rgb);
        gray_row(conversion, cmyk ? rgb : samples, width, gray);
        sink(row, gray);
    }
    jpeg_finish_decompress(&jpeg);
    return true;
}

void read_jpeg_header_into(JpegReader& reader, std::FILE* file)
{
    if (std::fseek(file, 0, SEEK_SET) != 0) fail_picture(PictureFailure::not_a_picture, "the file cannot be read.");
    if (!read_header(reader, file))
        fail_picture(PictureFailure::not_a_picture, std::string("libjpeg: ") + reader.errors.reason + ".");
    check_sides(reader.jpeg.image_width, reader.jpeg.image_height);
}

}  // namespace

PictureHeader read_jpeg_header(std::FILE* file)
{
    JpegReader reader;
    read_jpeg_header_into(reader, file);
    PictureHeader header;
    header.format = PictureFormat::jpeg;
    header.width = static_cast<int32_t>(reader.jpeg.image_width);
    header.height = static_cast<int32_t>(reader.jpeg.image_height);
    // A progressive JPEG keeps every coefficient of the picture until its last scan.
    if (jpeg_has_multiple_scans(&reader.jpeg))
        header.decoder_bytes = ((uint64_t{reader.jpeg.image_width} + 15) & ~uint64_t{15}) *
                               ((uint64_t{reader.jpeg.image_height} + 15) & ~uint64_t{15}) *
                               static_cast<uint64_t>(reader.jpeg.num_components) * sizeof(JCOEF);
    return header;
}

std::vector<std::string> decode_jpeg(std::FILE* file, const PictureHeader& header, const GrayOptions& options,
                                     const GrayRowSink& sink)
{
    JpegReader reader;
    read_jpeg_header_into(reader, file);
    check_same_size(header, reader.jpeg.image_width, reader.jpeg.image_height);
    const J_COLOR_SPACE space = reader.jpeg.jpeg_color_space;
    const bool cmyk = space == JCS_CMYK || space == JCS_YCCK;
    reader.jpeg.out_color_space = space == JCS_GRAYSCALE ? JCS_GRAYSCALE : cmyk ? JCS_CMYK : JCS_RGB;
    const int32_t channels = space == JCS_GRAYSCALE ? 1 : cmyk ? 4 : 3;
    GrayConversion conversion = gray_conversion({channels == 4 ? 3 : channels, false}, options.white_ground);
    std::vector<uint8_t> samples(static_cast<size_t>(header.width) * static_cast<size_t>(channels));
    std::vector<uint8_t> rgb(cmyk ? static_cast<size_t>(header.width) * 3 : 0);
    std::vector<uint8_t> gray(static_cast<size_t>(header.width));
    if (!read_rows(reader, samples.data(), rgb.data(), conversion, gray.data(), sink))
        fail_picture(PictureFailure::cut_short, std::string("libjpeg: ") + reader.errors.reason + ".");
    return gray_warnings(conversion);
}

}  // namespace linefill::detail

// Telling the formats apart by their first bytes, naming them, choosing the output format by the
// name's ending, and handing each step to the decoder of the file's format.
#include "pictures/picture_formats.h"

#include <sys/types.h>

#include <algorithm>
#include <cctype>
#include <cstring>

#include "common/constants.h"
#include "pictures/bitmap_writer.h"
#include "pictures/picture_decoders.h"

namespace linefill::detail {

namespace {

// Recognises a picture file by its first bytes and passes it to the matching decoder, and picks
// the matching encoder for the output by its name. On the way in, the detected format selects the
// header reader, and the format inside the resulting PictureHeader then selects the pixel decoder.
// Failures on that side leave as a PictureError thrown through fail_picture, while the writing
// side reports them by returning false. BMP is recognised and written here, but both reading steps
// refuse it.
bool starts_with(const uint8_t* bytes, size_t length, const char* signature, size_t signature_length)
{
    return length >= signature_length && std::memcmp(bytes, signature, signature_length) == 0;
}

// The size test must come first: for a name shorter than the ending, the unsigned subtraction
// would wrap around.
bool ends_with(const std::string& lower_name, const char* ending)
{
    const size_t length = std::strlen(ending);
    return lower_name.size() >= length && lower_name.compare(lower_name.size() - length, length, ending) == 0;
}

}  // namespace

PictureFormat format_of_signature(const uint8_t* bytes, size_t length)
{
    if (starts_with(bytes, length, "BM", 2)) return PictureFormat::bmp;
    // PNG's signature is eight bytes; its first four are already no other format's.
    if (starts_with(bytes, length, "\x89PNG", 4)) return PictureFormat::png;
    if (starts_with(bytes, length, "\xFF\xD8\xFF", 3)) return PictureFormat::jpeg;
    // These signatures contain a zero byte, so their length is passed explicitly; strlen would
    // stop at that byte. The two cover little-endian and big-endian files.
    if (starts_with(bytes, length, "II*\0", 4) || starts_with(bytes, length, "MM\0*", 4)) return PictureFormat::tiff;
    // Two bytes decide here, so a file of only "P5" already counts as pnm, while P1 and P4 bitmaps
    // come out as unknown.
    if (length >= 2 && bytes[0] == 'P' && (bytes[1] == '2' || bytes[1] == '3' || bytes[1] == '5' || bytes[1] == '6'))
        return PictureFormat::pnm;
    return PictureFormat::unknown;
}

PictureFormat format_of_file(std::FILE* file)
{
    uint8_t bytes[SIGNATURE_BYTES];
    // The position is saved first so that it can be restored; a stream that cannot seek, such as a
    // pipe, fails here and counts as unknown.
    const off_t start = ftello(file);
    if (start < 0 || std::fseek(file, 0, SEEK_SET) != 0) return PictureFormat::unknown;
    const size_t length = std::fread(bytes, 1, sizeof bytes, file);
    // A file shorter than the signature sets the end-of-file mark, which later users of the stream
    // should not meet. The short read itself is no failure, as the length goes along with the
    // bytes.
    std::clearerr(file);
    if (fseeko(file, start, SEEK_SET) != 0) return PictureFormat::unknown;
    return format_of_signature(bytes, length);
}

const char* format_name(PictureFormat format)
{
    switch (format) {
    case PictureFormat::bmp: return "BMP";
    case PictureFormat::png: return "PNG";
    case PictureFormat::jpeg: return "JPEG";
    case PictureFormat::tiff: return "TIFF";
    case PictureFormat::pnm: return "PGM/PPM";
    case PictureFormat::unknown: break;
    }
    return "unknown";
}

std::string formats_read_sentence()
{
    return "linefill reads BMP, PNG, JPEG, TIFF and PGM/PPM (P2, P3, P5, P6) pictures.";
}

void fail_picture(PictureFailure failure, std::string reason) { throw PictureError{failure, std::move(reason)}; }

void check_sides(int64_t width, int64_t height)
{
    if (width < 1 || height < 1)
        fail_picture(PictureFailure::not_a_picture, "the header gives a picture without pixels.");
    if (width > linefill::LARGEST_SIDE || height > linefill::LARGEST_SIDE)
        fail_picture(PictureFailure::not_a_picture,
                     "the header gives a side of " + std::to_string(std::max(width, height)) +
                         " pixels, more than the " + std::to_string(linefill::LARGEST_SIDE) + " linefill takes.");
}

// The pixel step reads the header afresh, so a file replaced between the two steps may no longer
// fit what the caller prepared for. A change that keeps both sides is not noticed here.
void check_same_size(const PictureHeader& header, int64_t width, int64_t height)
{
    if (width != header.width || height != header.height)
        fail_picture(PictureFailure::cut_short, "the file changed while it was read.");
}

PictureHeader read_picture_header(std::FILE* file, PictureFormat format)
{
    switch (format) {
    case PictureFormat::png: return read_png_header(file);
    case PictureFormat::jpeg: return read_jpeg_header(file);
    case PictureFormat::tiff: return read_tiff_header(file);
    case PictureFormat::pnm: return read_pnm_header(file);
    case PictureFormat::bmp:
    case PictureFormat::unknown: break;
    }
    // fail_picture is declared noreturn, so this path needs no return value.
    fail_picture(PictureFailure::not_a_picture, "the file is none of the formats decoded here.");
}

std::vector<std::string> decode_picture(std::FILE* file, const PictureHeader& header, const GrayOptions& options,
                                        const GrayRowSink& sink)
{
    // Goes by the format stored in the header without looking at the file again; a
    // default-constructed header is unknown and therefore throws.
    switch (header.format) {
    case PictureFormat::png: return decode_png(file, header, options, sink);
    case PictureFormat::jpeg: return decode_jpeg(file, header, options, sink);
    case PictureFormat::tiff: return decode_tiff(file, header, options, sink);
    case PictureFormat::pnm: return decode_pnm(file, header, options, sink);
    case PictureFormat::bmp:
    case PictureFormat::unknown: break;
    }
    fail_picture(PictureFailure::not_a_picture, "the file is none of the formats decoded here.");
}

OutputFormat output_format_of_name(const std::string& name)
{
    std::string lower = name;
    // The letter is taken as unsigned char because tolower is undefined for negative values, which
    // bytes above 127 can be in a plain char.
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char letter) { return static_cast<char>(std::tolower(letter)); });
    if (ends_with(lower, ".png")) return OutputFormat::png;
    if (ends_with(lower, ".tif") || ends_with(lower, ".tiff")) return OutputFormat::tiff;
    if (ends_with(lower, ".pgm")) return OutputFormat::pgm;
    if (ends_with(lower, ".jpg") || ends_with(lower, ".jpeg")) return OutputFormat::refused;
    return OutputFormat::bmp;
}

std::string refused_output_sentence(const std::string& name)
{
    // Going through c_str ends the printed name at its first zero byte.
    return std::string(name.c_str()) +
           ": linefill does not write JPEG, since a lossy file would change the grays it stores; it writes .png, "
           ".tif, .tiff and .pgm, and a BMP under any other name.";
}

// Only the TIFF branch uses georeference. The PNG branch calls band from its worker threads, so
// band must bear calls side by side when thread_count is over 1.
bool write_gray_picture(std::FILE* file, OutputFormat format, int32_t width, int32_t height, int32_t thread_count,
                        const RowBand& band, const GeoReference& georeference)
{
    switch (format) {
    case OutputFormat::png: return write_png_to(file, width, height, 1, 1, thread_count, band);
    case OutputFormat::tiff: return write_gray_tiff(file, width, height, band, georeference);
    case OutputFormat::pgm: return write_gray_pgm(file, width, height, band);
    case OutputFormat::bmp:
    case OutputFormat::refused: break;
    }
    // This writer takes the height before the width and asks for single rows, so the lambda turns
    // row 5 into the band from 5 up to, but not including, 6.
    return write_bitmap_rows(file, height, width, thread_count,
                             [&](int32_t row, uint8_t* bytes) { band(row, row + 1, bytes); });
}

}  // namespace linefill::detail

// PGM and PPM files, read and written here: the formats are a few lines of rules. The header is
// the magic (P2, P5 gray; P3, P6 RGB; P2 and P3 with the samples in decimal), then the width, the
// height and the largest sample value (maxval, 1 to 65535), separated by whitespace, where a '#'
// begins a comment up to the end of its line. One whitespace byte ends the header of a binary
// file; its samples are one byte each, or two, most significant first, when maxval is over 255.
// Samples are scaled to 0..255 as round(v * 255 / maxval), halves to even as Pillow does.
#include <cctype>
#include <string>
#include <vector>

#include "pictures/gray_samples.h"
#include "pictures/picture_decoders.h"

namespace linefill::detail {

namespace {

constexpr int32_t LARGEST_MAXVAL = 65535;
constexpr int32_t BYTE_MAXVAL = 255;

struct PnmHeader {
    bool plain = false;  // samples in decimal
    int32_t channels = 1;
    int64_t width = 0;
    int64_t height = 0;
    int64_t maxval = 0;
};

bool is_space(int byte)
{
    return byte == ' ' || byte == '\t' || byte == '\n' || byte == '\r' || byte == '\v' || byte == '\f';
}

// The next decimal number of the header, past whitespace and comments; -1 when there is none.
// Digits beyond what any field allows keep the number just over the limit.
int64_t header_number(std::FILE* file)
{
    int byte = std::fgetc(file);
    while (is_space(byte) || byte == '#') {
        if (byte == '#')
            while (byte != '\n' && byte != '\r' && byte != EOF) byte = std::fgetc(file);
        byte = std::fgetc(file);
    }
    if (byte == EOF || !std::isdigit(byte)) return -1;
    int64_t number = 0;
    while (byte != EOF && std::isdigit(byte)) {
        number = std::min<int64_t>(number * 10 + (byte - '0'), int64_t{1} << 32);
        byte = std::fgetc(file);
    }
    // The byte that ended the number is whitespace (the single one after a binary maxval) or
    // the start of what follows.
    if (byte != EOF && !is_space(byte)) std::ungetc(byte, file);
    return number;
}

PnmHeader pnm_header(std::FILE* file)
{
    if (std::fseek(file, 0, SEEK_SET) != 0) fail_picture(PictureFailure::not_a_picture, "the file cannot be read.");
    const int first = std::fgetc(file);
    const int second = std::fgetc(file);
    PnmHeader header;
    if (first != 'P' || (second != '2' && second != '3' && second != '5' && second != '6'))
        fail_picture(PictureFailure::not_a_picture, "the file does not start as a PGM or PPM file.");
    header.plain = second == '2' || second == '3';
    header.channels = second == '3' || second == '6' ? 3 : 1;
    header.width = header_number(file);
    header.height = header_number(file);
    header.maxval = header_number(file);
    if (header.width < 0 || header.height < 0 || header.maxval < 0)
        fail_picture(PictureFailure::not_a_picture, "the header ends before its width, height and maxval.");
    if (header.maxval < 1 || header.maxval > LARGEST_MAXVAL)
        fail_picture(PictureFailure::not_a_picture,
                     "the header gives a maxval of " + std::to_string(header.maxval) + ", not 1 to 65535.");
    check_sides(header.width, header.height);
    return header;
}

// The next sample of a plain file: a decimal number, whitespace before it.
int64_t plain_sample(std::FILE* file)
{
    int byte = std::fgetc(file);
    while (is_space(byte)) byte = std::fgetc(file);
    if (byte == EOF) fail_picture(PictureFailure::cut_short, "the samples end before the picture does.");
    if (!std::isdigit(byte)) fail_picture(PictureFailure::cut_short, "a sample is not a decimal number.");
    int64_t number = 0;
    while (byte != EOF && std::isdigit(byte)) {
        number = std::min<int64_t>(number * 10 + (byte - '0'), int64_t{1} << 32);
        byte = std::fgetc(file);
    }
    if (byte != EOF) std::ungetc(byte, file);
    return number;
}

// value * 255 / maxval, rounded to nearest with halves to even.
uint8_t scaled(int64_t value, int64_t maxval)
{
    const int64_t product = value * BYTE_MAXVAL;
    int64_t quotient = product / maxval;
    const int64_t twice_remainder = 2 * (product % maxval);
    if (twice_remainder > maxval || (twice_remainder == maxval && quotient % 2 == 1)) ++quotient;
    return static_cast<uint8_t>(quotient);
}

void read_row_samples(std::FILE* file, const PnmHeader& header, GrayConversion& conversion, std::vector<uint8_t>& raw,
                      std::vector<uint8_t>& samples)
{
    const size_t count = static_cast<size_t>(header.width) * static_cast<size_t>(header.channels);
    const bool wide = header.maxval > BYTE_MAXVAL;
    if (!header.plain) {
        const size_t bytes = count * (wide ? 2 : 1);
        if (std::fread(raw.data(), 1, bytes, file) != bytes)
            fail_picture(PictureFailure::cut_short, "the samples end before the picture does.");
    }
    for (size_t index = 0; index < count; ++index) {
        const int64_t value = header.plain ? plain_sample(file)
                              : wide       ? raw[2 * index] * 256 + raw[2 * index + 1]
                                           : raw[index];
        if (value > header.maxval)
            fail_picture(PictureFailure::cut_short, "a sample of " + std::to_string(value) + " is over the maxval of " +
                                                        std::to_string(header.maxval) + ".");
        samples[index] = header.maxval == BYTE_MAXVAL ? static_cast<uint8_t>(value) : scaled(value, header.maxval);
        if (wide) note_wide_value(conversion, static_cast<uint16_t>(value), samples[index]);
    }
}

}  // namespace

PictureHeader read_pnm_header(std::FILE* file)
{
    const PnmHeader pnm = pnm_header(file);
    PictureHeader header;
    header.format = PictureFormat::pnm;
    header.width = static_cast<int32_t>(pnm.width);
    header.height = static_cast<int32_t>(pnm.height);
    return header;
}

std::vector<std::string> decode_pnm(std::FILE* file, const PictureHeader& header, const GrayOptions& options,
                                    const GrayRowSink& sink)
{
    const PnmHeader pnm = pnm_header(file);
    check_same_size(header, pnm.width, pnm.height);
    GrayConversion conversion = gray_conversion({pnm.channels, false}, options.white_ground);
    const size_t count = static_cast<size_t>(pnm.width) * static_cast<size_t>(pnm.channels);
    std::vector<uint8_t> raw(pnm.plain ? 0 : count * (pnm.maxval > BYTE_MAXVAL ? 2 : 1));
    std::vector<uint8_t> samples(count);
    std::vector<uint8_t> gray(static_cast<size_t>(pnm.width));
    for (int32_t row = 0; row < header.height; ++row) {
        read_row_samples(file, pnm, conversion, raw, samples);
        gray_row(conversion, samples.data(), header.width, gray.data());
        sink(row, gray.data());
    }
    return gray_warnings(conversion);
}

bool write_gray_pgm(std::FILE* file, int32_t width, int32_t height, const RowBand& band)
{
    if (std::fprintf(file, "P5\n%d %d\n255\n", width, height) < 0) return false;
    const int32_t rows_per_band = std::max<int32_t>(1, std::min(height, band_rows(width, 1)));
    std::vector<uint8_t> rows(static_cast<size_t>(rows_per_band) * static_cast<size_t>(width));
    for (int32_t first_row = 0; first_row < height; first_row += rows_per_band) {
        const int32_t end_row = std::min(height, first_row + rows_per_band);
        band(first_row, end_row, rows.data());
        const size_t bytes = static_cast<size_t>(end_row - first_row) * static_cast<size_t>(width);
        if (std::fwrite(rows.data(), 1, bytes, file) != bytes) return false;
    }
    return true;
}

}  // namespace linefill::detail

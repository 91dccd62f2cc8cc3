// Reads the header fields the conversion ignores (pixel offset, header size, the full width and
// height, bit count, compression, palette) and the file's length against the rows it claims.
// A field the file is too short to hold is not judged; the row count covers such a file.
#include "pictures/layout_check.h"

#include <algorithm>
#include <string>

#include "common/constants.h"
#include "pictures/bitmap_layout.h"

namespace linefill::detail {

namespace {

// Compares the first bytes of a BMP with the one layout linefill reads and words a sentence for
// each difference found. layout_problems wraps the bytes in a Front, reads the header fields
// through it and gathers the sentences in one vector, to which the dimension checks append too.
// The header size is read first, since it decides which other fields can be judged at their
// offsets. The row count comes last and rests on the file's length and the size the reader took.
constexpr uint32_t OS2_INFO_HEADER_BYTES = 12;
constexpr int32_t DIMENSION_LIMIT = LARGEST_SIDE + 1;

struct Front {
    const unsigned char* bytes;
    size_t length;

    bool holds(size_t offset, size_t size) const { return offset + size <= length; }
    // Joins the bytes lowest first, as BMP stores them: hex 36 04 00 00 gives 54 + 4 * 256 = 1078.
    // A size over 4 would shift past the 32-bit value. The length is not checked here; holds
    // answers that.
    uint32_t field(size_t offset, size_t size) const
    {
        uint32_t value = 0;
        for (size_t byte = 0; byte < size; ++byte) value |= static_cast<uint32_t>(bytes[offset + byte]) << (8 * byte);
        return value;
    }
};

// Asked only for nonzero values, since 0 means uncompressed; a number not listed is still
// reported, as itself.
std::string compression_name(uint32_t compression)
{
    switch (compression) {
    case 1: return "RLE8 compression";
    case 2: return "RLE4 compression";
    case 3: return "bit-field masks";
    case 4: return "JPEG compression";
    case 5: return "PNG compression";
    case 6: return "alpha bit-field masks";
    default: return "compression type " + std::to_string(compression);
    }
}

std::string header_name(uint32_t header_bytes)
{
    switch (header_bytes) {
    case 12: return " (OS/2)";
    case 16:
    case 64: return " (OS/2 2.x)";
    case 108: return " (V4)";
    case 124: return " (V5)";
    default: return "";
    }
}

// The first palette entry whose blue, green and red are not its own index, or -1.
int first_palette_mismatch(const Front& front)
{
    for (int entry = 0; entry < GRAY_LEVELS; ++entry) {
        const size_t offset = PALETTE_START + PALETTE_ENTRY_BYTES * static_cast<size_t>(entry);
        // A palette cut off by the end of the bytes counts as matching as far as it goes.
        if (!front.holds(offset, 3)) return -1;
        for (size_t channel = 0; channel < 3; ++channel)
            if (front.bytes[offset + channel] != entry) return entry;
    }
    return -1;
}

// field is the header's full value, taken what the reader made of it. They part when a value needs
// more than 16 bits: 70000 leaves 4464.
void check_dimension(std::vector<std::string>& problems, const char* what, int32_t field, int32_t taken)
{
    if (field == 0) {
        problems.push_back(std::string("a ") + what +
                           " of 0; the result holds no pixels, and common readers reject such a file");
    } else if (field >= DIMENSION_LIMIT || field < 0) {
        problems.push_back(std::string("a ") + what + " of " + std::to_string(field) +
                           "; linefill takes its low 16 bits, " + std::to_string(taken) +
                           ", so the result will be wrong");
    }
}

// A negative height marks rows stored top first, so it gets its own warning here and never reaches
// the negative branch of check_dimension; a negative width does.
void check_dimensions(std::vector<std::string>& problems, const Front& front, int32_t image_width, int32_t image_height)
{
    const auto width_field = static_cast<int32_t>(front.field(WIDTH_FIELD, 4));
    const auto height_field = static_cast<int32_t>(front.holds(HEIGHT_FIELD, 4) ? front.field(HEIGHT_FIELD, 4)
                                                                                : front.field(HEIGHT_FIELD, 2));
    check_dimension(problems, "width", width_field, image_width);
    if (height_field < 0)
        problems.push_back("rows stored top row first (height " + std::to_string(height_field) +
                           "); linefill reads the bottom row first and takes " + std::to_string(image_height) +
                           " rows, so the result will be wrong");
    else check_dimension(problems, "height", height_field, image_height);
}

// Rows whose pixel bytes lie wholly inside the file, bottom row first as they are stored.
int64_t rows_held(int64_t file_bytes, int32_t image_width, int32_t image_height)
{
    // Without a width there is no row length to divide by; the full height keeps layout_problems
    // from reporting missing rows.
    if (image_width == 0) return image_height;
    const int64_t row_bytes = padded_row_length(image_width);
    const int64_t pixel_bytes = file_bytes - PIXEL_DATA_OFFSET;
    // Also catches a file that ends before the pixels. Without this test, 3 bytes at width 5 would
    // divide -2 by 8, get 0 and count as one row.
    if (pixel_bytes < image_width) return 0;
    // The last row may lack its padding, so it needs only image_width bytes. At width 5, padded to
    // 8, 21 bytes hold (21 - 5) / 8 + 1 = 3 rows and 20 bytes hold 2.
    return std::min<int64_t>(image_height, (pixel_bytes - image_width) / row_bytes + 1);
}

}  // namespace

std::vector<std::string> layout_problems(const unsigned char* front_bytes, size_t length, int64_t file_bytes,
                                         int32_t image_width, int32_t image_height)
{
    const Front front{front_bytes, length};
    const std::string wrong = ", so the result will be wrong";
    std::vector<std::string> problems;

    // A field out of reach takes the value linefill expects, so the tests below stay quiet about
    // it.
    const uint32_t header_bytes =
        front.holds(INFO_HEADER_SIZE_FIELD, 4) ? front.field(INFO_HEADER_SIZE_FIELD, 4) : INFO_HEADER_BYTES;
    // A shorter header has no bit count or compression at these offsets.
    const bool full_info_header = header_bytes >= INFO_HEADER_BYTES;
    const uint32_t bits =
        full_info_header && front.holds(BIT_COUNT_FIELD, 2) ? front.field(BIT_COUNT_FIELD, 2) : BITS_PER_PIXEL;

    if (bits != BITS_PER_PIXEL)
        problems.push_back(std::to_string(bits) + (bits == 1 ? " bit" : " bits") +
                           " a pixel; linefill reads 8-bit gray pixels from byte 1078" + wrong);
    if (full_info_header && front.holds(COMPRESSION_FIELD, 4) && front.field(COMPRESSION_FIELD, 4) != 0)
        problems.push_back(compression_name(front.field(COMPRESSION_FIELD, 4)) +
                           "; linefill reads uncompressed pixels" + wrong);
    if (header_bytes != INFO_HEADER_BYTES)
        problems.push_back("a " + std::to_string(header_bytes) + "-byte information header" +
                           header_name(header_bytes) + "; linefill reads the 40-byte one" + wrong);
    if (front.holds(PIXEL_OFFSET_FIELD, 4) &&
        front.field(PIXEL_OFFSET_FIELD, 4) != static_cast<uint32_t>(PIXEL_DATA_OFFSET))
        problems.push_back("pixels at byte " + std::to_string(front.field(PIXEL_OFFSET_FIELD, 4)) +
                           "; linefill reads them from byte 1078" + wrong);
    // Another header size or bit count moves the palette or changes its meaning, and is already
    // reported above.
    if (bits == BITS_PER_PIXEL && header_bytes == INFO_HEADER_BYTES) {
        const int entry = first_palette_mismatch(front);
        if (entry >= 0)
            problems.push_back("palette entry " + std::to_string(entry) + " is not gray " + std::to_string(entry) +
                               "; linefill takes each pixel byte as its gray value" + wrong);
    }

    // The OS/2 header's 16-bit width and height lie where linefill reads the width and the colour
    // planes; the header-size warning says so already.
    if (header_bytes != OS2_INFO_HEADER_BYTES) check_dimensions(problems, front, image_width, image_height);

    const int64_t held = rows_held(file_bytes, image_width, image_height);
    if (held < image_height)
        problems.push_back("holds " + std::to_string(held) + " of " + std::to_string(image_height) +
                           " rows; the missing rows are written white");
    return problems;
}

}  // namespace linefill::detail

// The output side of a run: stores the finished picture as an uncompressed 8-bit BMP with a
// 256-level gray palette, so each stored byte is its gray value. The header and palette are
// always the same apart from the width, the height and the size.
#include "pictures/bitmap_writer.h"

#include <cstring>

#include "common/constants.h"
#include "common/row_chunks.h"
#include "pictures/bitmap_layout.h"

namespace linefill::detail {

namespace {

void put_u16(unsigned char* at, uint16_t value)
{
    at[0] = static_cast<unsigned char>(value & 0xFF);
    at[1] = static_cast<unsigned char>(value >> 8);
}

void put_u32(unsigned char* at, uint32_t value)
{
    for (int byte = 0; byte < 4; ++byte) at[byte] = static_cast<unsigned char>((value >> (8 * byte)) & 0xFF);
}

bool write_all(std::FILE* file, const unsigned char* bytes, size_t length)
{
    // A row of no bytes may come from an empty buffer whose data pointer is null.
    return length == 0 || std::fwrite(bytes, 1, length, file) == length;
}

bool write_header_and_palette(std::FILE* file, int32_t image_height, int32_t image_width)
{
    const uint64_t file_size =
        static_cast<uint64_t>(padded_row_length(image_width)) * static_cast<uint64_t>(image_height) +
        static_cast<uint64_t>(PIXEL_DATA_OFFSET);

    // Fields not set here (reserved, compression, image size, resolutions, colour counts) are 0.
    unsigned char header[HEADER_BYTES] = {'B', 'M'};
    put_u32(header + FILE_SIZE_FIELD, static_cast<uint32_t>(file_size));
    put_u32(header + PIXEL_OFFSET_FIELD, static_cast<uint32_t>(PIXEL_DATA_OFFSET));
    put_u32(header + INFO_HEADER_SIZE_FIELD, INFO_HEADER_BYTES);
    put_u32(header + WIDTH_FIELD, static_cast<uint32_t>(image_width));
    put_u32(header + HEIGHT_FIELD, static_cast<uint32_t>(image_height));
    put_u16(header + COLOUR_PLANES_FIELD, COLOUR_PLANES);
    put_u16(header + BIT_COUNT_FIELD, BITS_PER_PIXEL);
    if (!write_all(file, header, HEADER_BYTES)) return false;

    unsigned char palette[GRAY_LEVELS * PALETTE_ENTRY_BYTES];
    for (int gray = 0; gray < GRAY_LEVELS; ++gray) {
        unsigned char* entry = palette + gray * PALETTE_ENTRY_BYTES;
        entry[0] = entry[1] = entry[2] = static_cast<unsigned char>(gray);
        entry[3] = 0;
    }
    return write_all(file, palette, sizeof palette);
}

// The rows bottom first, each made by make_row into a chunk of rows whose pad bytes stay 0, the
// rows of a chunk side by side on up to thread_count threads.
template <typename MakeRow>
bool write_rows(std::FILE* file, int32_t image_height, int32_t image_width, int32_t thread_count, MakeRow make_row)
{
    const auto row_length = static_cast<size_t>(padded_row_length(image_width));
    // Stored rows count from the bottom row of the picture.
    return pass_row_chunks(
        ChunkFlow::to_file, image_height, row_length, thread_count,
        [&](const RowChunk& chunk) {
            return write_all(file, chunk.bytes, static_cast<size_t>(chunk.row_count) * row_length);
        },
        [&](const RowChunk& chunk, const Strip& rows) {
            for (int32_t stored = rows.first; stored < rows.end; ++stored)
                make_row(image_height - 1 - chunk.first_row - stored,
                         chunk.bytes + static_cast<size_t>(stored) * row_length);
        });
}

}  // namespace

bool write_bitmap_bytes(std::FILE* file, SamplePlane plane, int32_t image_height, int32_t image_width,
                        int32_t thread_count)
{
    static_assert(sizeof(Sample) == 1, "a sample is its stored byte");
    return write_header_and_palette(file, image_height, image_width) &&
           write_rows(file, image_height, image_width, thread_count, [&](int32_t row, unsigned char* bytes) {
               if (image_width > 0) std::memcpy(bytes, plane[row], static_cast<size_t>(image_width));
           });
}

bool write_bitmap_rows(std::FILE* file, int32_t image_height, int32_t image_width, int32_t thread_count,
                       const BitmapRow& make_row)
{
    return write_header_and_palette(file, image_height, image_width) &&
           write_rows(file, image_height, image_width, thread_count, make_row);
}

bool write_gray_bytes(std::FILE* file, const uint8_t* samples, std::ptrdiff_t stride, int32_t image_height,
                      int32_t image_width)
{
    return write_header_and_palette(file, image_height, image_width) &&
           write_rows(file, image_height, image_width, 1, [&](int32_t row, unsigned char* bytes) {
               if (image_width > 0) std::memcpy(bytes, samples + row * stride, static_cast<size_t>(image_width));
           });
}

}  // namespace linefill::detail

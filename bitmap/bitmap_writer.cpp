// The output side of a run: asks for the name of the finished picture and stores it as an
// uncompressed 8-bit BMP with a 256-level gray palette, so each stored byte is its gray value.
// The header and palette are always the same apart from the width, the height and the size.
#include "bitmap/bitmap_writer.h"

#include <algorithm>
#include <iostream>
#include <thread>
#include <vector>

#include "common/console.h"
#include "common/constants.h"
#include "common/failures.h"
#include "common/run_state.h"
#include "common/strips.h"

namespace {

constexpr size_t HEADER_BYTES = 54;
constexpr uint32_t INFO_HEADER_BYTES = 40;
constexpr uint16_t COLOUR_PLANES = 1;
constexpr uint16_t BITS_PER_PIXEL = 8;
constexpr size_t PALETTE_ENTRY_BYTES = 4;
constexpr size_t CHUNK_BYTES = 8 << 20;  // rows converted side by side, then written with one call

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

}  // namespace

uint8_t sample_to_byte(float sample)
{
    // A sample that is not finite, or whose whole part does not fit in 32 bits, has no integer
    // to take the low byte of; it is stored as 0, black, rather than as an arbitrary byte. The
    // floats from -2^31 up to below 2^31 are exactly those whose whole part fits, and for them
    // the conversion truncates toward zero by itself.
    if (!(sample >= -2147483648.0f && sample < 2147483648.0f)) return 0;
    return static_cast<uint8_t>(static_cast<int32_t>(sample));
}

bool write_bitmap_bytes(std::FILE* file, Plane plane, int32_t image_height, int32_t image_width,
                        int32_t thread_count)
{
    const int32_t row_length = padded_row_length(image_width);
    const uint64_t file_size = static_cast<uint64_t>(row_length) * static_cast<uint64_t>(image_height) +
                               static_cast<uint64_t>(PIXEL_DATA_OFFSET);

    // Fields not set here (reserved, compression, image size, resolutions, colour counts) are 0.
    unsigned char header[HEADER_BYTES] = {'B', 'M'};
    put_u32(header + 2, static_cast<uint32_t>(file_size));
    put_u32(header + 10, static_cast<uint32_t>(PIXEL_DATA_OFFSET));
    put_u32(header + 14, INFO_HEADER_BYTES);
    put_u32(header + 18, static_cast<uint32_t>(image_width));
    put_u32(header + 22, static_cast<uint32_t>(image_height));
    put_u16(header + 26, COLOUR_PLANES);
    put_u16(header + 28, BITS_PER_PIXEL);
    if (!write_all(file, header, HEADER_BYTES)) return false;

    unsigned char palette[GRAY_LEVELS * PALETTE_ENTRY_BYTES];
    for (int gray = 0; gray < GRAY_LEVELS; ++gray) {
        unsigned char* entry = palette + gray * PALETTE_ENTRY_BYTES;
        entry[0] = entry[1] = entry[2] = static_cast<unsigned char>(gray);
        entry[3] = 0;
    }
    if (!write_all(file, palette, sizeof palette)) return false;

    if (row_length == 0) return true;
    // Stored rows count from the bottom row of the picture; the pad bytes at the end of each
    // row of a chunk stay 0 for every chunk. With several threads, one chunk is written on a
    // thread of its own while the next is converted into the other buffer.
    const auto stored_row_length = static_cast<size_t>(row_length);
    const int32_t chunk_rows = static_cast<int32_t>(
        std::clamp<size_t>(CHUNK_BYTES / stored_row_length, 1, static_cast<size_t>(std::max(image_height, 1))));
    std::vector<unsigned char> chunks[2];
    for (std::vector<unsigned char>& chunk : chunks) chunk.assign(static_cast<size_t>(chunk_rows) * stored_row_length, 0);
    std::thread writer;
    bool written = true;
    for (int32_t first_stored = 0, index = 0; first_stored < image_height; first_stored += chunk_rows, ++index) {
        const int32_t rows = std::min(chunk_rows, image_height - first_stored);
        unsigned char* chunk = chunks[index % 2].data();
        run_in_strips(rows, thread_count, [&](const Strip& strip) {
            for (int32_t stored = strip.first; stored < strip.end; ++stored) {
                const float* samples = plane[image_height - 1 - first_stored - stored];
                unsigned char* bytes = chunk + static_cast<size_t>(stored) * stored_row_length;
                for (int32_t column = 0; column < image_width; ++column) bytes[column] = sample_to_byte(samples[column]);
            }
        });
        if (writer.joinable()) writer.join();
        if (!written) return false;
        const size_t length = static_cast<size_t>(rows) * stored_row_length;
        if (thread_count > 1)
            writer = std::thread([&written, file, chunk, length] { written = write_all(file, chunk, length); });
        else
            written = write_all(file, chunk, length);
    }
    if (writer.joinable()) writer.join();
    return written;
}

void write_bitmap(std::string& name, Plane fill_plane, int32_t image_height, int32_t image_width,
                  int32_t thread_count)
{
    write_text("PLEASE ENTER THE SAVE FILENAME::");
    end_line();
    // At the end of the input the input name is still in the buffer; it must not be taken as
    // the output name, or the picture the user started from would be overwritten.
    if (!(std::cin >> name)) {
        name.clear();
        fail_cannot_write();
    }

    output_file = std::fopen(name.c_str(), "wb");
    if (output_file == nullptr) fail_cannot_write();
    padded_row_bytes = padded_row_length(image_width);
    if (!write_bitmap_bytes(output_file, fill_plane, image_height, image_width, thread_count)) fail_cannot_write();
}

// Turns a bitmap as linefill reads it into a gray PNG for the README's pictures, optionally
// enlarged by a whole factor. It reads through the program's own reader, so the PNG shows every
// pixel byte as the gray value linefill takes it for, and it needs nothing but the standard
// library: the PNG's deflate stream uses the fixed code and encodes runs of equal bytes.
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bitmap/bitmap_reader.h"
#include "bitmap/bitmap_writer.h"
#include "common/plane.h"
#include "common/strips.h"

namespace {

using Bytes = std::vector<uint8_t>;

constexpr int PNG_FILTER_UP = 2;  // each row as its difference from the row above: still rows become zeros
constexpr size_t SHORTEST_RUN = 3;
constexpr size_t LONGEST_RUN = 258;

// Bits go out least significant first, as deflate packs them.
struct BitSink {
    Bytes bytes;
    uint32_t pending = 0;
    int pending_bits = 0;
};

void put_bits(BitSink& sink, uint32_t value, int count)
{
    sink.pending |= value << sink.pending_bits;
    sink.pending_bits += count;
    while (sink.pending_bits >= 8) {
        sink.bytes.push_back(static_cast<uint8_t>(sink.pending));
        sink.pending >>= 8;
        sink.pending_bits -= 8;
    }
}

// Huffman codes are defined most significant bit first, so they go out reversed.
void put_code(BitSink& sink, uint32_t code, int length)
{
    uint32_t reversed = 0;
    for (int bit = 0; bit < length; ++bit) reversed |= ((code >> bit) & 1u) << (length - 1 - bit);
    put_bits(sink, reversed, length);
}

// The fixed literal/length code of deflate.
void put_symbol(BitSink& sink, int symbol)
{
    if (symbol < 144)
        put_code(sink, 0x30 + symbol, 8);
    else if (symbol < 256)
        put_code(sink, 0x190 + (symbol - 144), 9);
    else if (symbol < 280)
        put_code(sink, symbol - 256, 7);
    else
        put_code(sink, 0xC0 + (symbol - 280), 8);
}

// A copy of the previous byte, repeated length times: a match at distance 1.
void put_run(BitSink& sink, size_t length)
{
    static constexpr std::array<int, 29> base = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                                 31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
    static constexpr std::array<int, 29> extra = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                                  2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
    size_t code = base.size() - 1;
    while (static_cast<size_t>(base[code]) > length) --code;
    put_symbol(sink, 257 + static_cast<int>(code));
    put_bits(sink, static_cast<uint32_t>(length) - base[code], extra[code]);
    put_code(sink, 0, 5);  // distance code 0: distance 1
}

uint32_t adler32(const Bytes& data)
{
    uint32_t low = 1;
    uint32_t high = 0;
    for (uint8_t byte : data) {
        low = (low + byte) % 65521;
        high = (high + low) % 65521;
    }
    return (high << 16) | low;
}

void append_big_endian(Bytes& out, uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(value >> shift));
}

// A zlib stream of one final deflate block with the fixed code.
Bytes zlib_compress(const Bytes& data)
{
    BitSink sink;
    sink.bytes = {0x78, 0x01};
    put_bits(sink, 1, 1);  // final block
    put_bits(sink, 1, 2);  // fixed code
    size_t position = 0;
    while (position < data.size()) {
        size_t run = 0;
        if (position > 0)
            while (run < LONGEST_RUN && position + run < data.size() && data[position + run] == data[position - 1])
                ++run;
        if (run >= SHORTEST_RUN) {
            put_run(sink, run);
            position += run;
        } else {
            put_symbol(sink, data[position]);
            ++position;
        }
    }
    put_symbol(sink, 256);  // end of block
    if (sink.pending_bits > 0) put_bits(sink, 0, 8 - sink.pending_bits);
    append_big_endian(sink.bytes, adler32(data));
    return sink.bytes;
}

uint32_t crc32(const Bytes& data)
{
    uint32_t crc = 0xFFFFFFFFu;
    for (uint8_t byte : data) {
        crc ^= byte;
        for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return crc ^ 0xFFFFFFFFu;
}

void append_chunk(Bytes& png, const char* kind, const Bytes& data)
{
    append_big_endian(png, static_cast<uint32_t>(data.size()));
    Bytes typed(kind, kind + 4);
    typed.insert(typed.end(), data.begin(), data.end());
    png.insert(png.end(), typed.begin(), typed.end());
    append_big_endian(png, crc32(typed));
}

// Every pixel becomes a scale x scale square of the byte linefill would store for its sample.
Bytes png_bytes(Plane plane, int32_t height, int32_t width, int32_t scale)
{
    const uint32_t png_width = static_cast<uint32_t>(width) * scale;
    const uint32_t png_height = static_cast<uint32_t>(height) * scale;
    Bytes filtered;
    Bytes above(png_width, 0);
    Bytes row(png_width);
    for (int32_t r = 0; r < height; ++r) {
        for (int32_t c = 0; c < width; ++c)
            for (int32_t copy = 0; copy < scale; ++copy)
                row[static_cast<size_t>(c) * scale + copy] = sample_to_byte(plane[r][c]);
        for (int32_t copy = 0; copy < scale; ++copy) {
            filtered.push_back(PNG_FILTER_UP);
            for (uint32_t x = 0; x < png_width; ++x) filtered.push_back(static_cast<uint8_t>(row[x] - above[x]));
            above = row;
        }
    }

    Bytes header;
    append_big_endian(header, png_width);
    append_big_endian(header, png_height);
    header.insert(header.end(), {8, 0, 0, 0, 0});  // 8-bit gray, deflate, adaptive filters, no interlace

    Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    append_chunk(png, "IHDR", header);
    append_chunk(png, "IDAT", zlib_compress(filtered));
    append_chunk(png, "IEND", {});
    return png;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 3 || argc > 4) {
        std::fprintf(stderr, "usage: %s IN.bmp OUT.png [SCALE]\n", argv[0]);
        return 2;
    }
    const int32_t scale = argc == 4 ? std::atoi(argv[3]) : 1;
    if (scale < 1 || scale > 16) {
        std::fprintf(stderr, "bmp_to_png: SCALE must be a whole number from 1 to 16\n");
        return 2;
    }

    std::FILE* input = std::fopen(argv[1], "rb");
    if (input == nullptr) {
        std::fprintf(stderr, "bmp_to_png: cannot open %s\n", argv[1]);
        return 1;
    }
    int32_t width = 0;
    int32_t height = 0;
    if (read_header_fields(input, width, height) != HeaderResult::dimensions_read) {
        std::fprintf(stderr, "bmp_to_png: %s is not a bitmap file\n", argv[1]);
        return 1;
    }
    Plane plane = allocate_plane(height, width);
    if (plane == nullptr) {
        std::fprintf(stderr, "bmp_to_png: not enough memory for %s\n", argv[1]);
        return 1;
    }
    std::rewind(input);
    read_pixel_rows(input, plane, height, width, available_thread_count());
    std::fclose(input);

    const Bytes png = png_bytes(plane, height, width, scale);
    release_plane(plane, height);
    std::FILE* output = std::fopen(argv[2], "wb");
    const bool written = output != nullptr && std::fwrite(png.data(), 1, png.size(), output) == png.size();
    if (output == nullptr || std::fclose(output) != 0 || !written) {
        std::fprintf(stderr, "bmp_to_png: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}

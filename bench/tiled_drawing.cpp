// The largest pictures from tiles whose results are known: a drawing walled off by a gray line
// round its edge is one tile, and the big picture is the tile repeated across and down, so that
// no black area, contour walk or gap search crosses from one tile into another. The big picture
// and its result are streamed row by row, never held whole.
//
//   tiled_drawing make DRAWING.bmp ACROSS DOWN TILE.bmp BIG.bmp
//       walls the drawing off into TILE.bmp and writes BIG.bmp of ACROSS x DOWN tiles
//   tiled_drawing check ACROSS DOWN TILE_FILLED.bmp BIG_FILLED.bmp
//       succeeds when the big result is the tile's result repeated
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "linefill/linefill.h"

namespace {

constexpr uint8_t WALL_GRAY = 128;
constexpr int32_t HEADER_BYTES = 1078;  // file and info headers, then 256 palette entries

size_t padded_row_bytes(int32_t width) { return (static_cast<size_t>(width) + 3) / 4 * 4; }

void put_little_endian(unsigned char* at, uint32_t value, int bytes)
{
    for (int index = 0; index < bytes; ++index) at[index] = static_cast<unsigned char>(value >> (8 * index));
}

// The 8-bit gray BMP header the program reads: 1078 bytes, pixels from byte 1078, bottom row first.
std::vector<unsigned char> bmp_header(int32_t width, int32_t height)
{
    std::vector<unsigned char> header(HEADER_BYTES, 0);
    const uint64_t pixel_bytes = padded_row_bytes(width) * static_cast<uint64_t>(height);
    header[0] = 'B';
    header[1] = 'M';
    put_little_endian(&header[2], static_cast<uint32_t>(HEADER_BYTES + pixel_bytes), 4);
    put_little_endian(&header[10], HEADER_BYTES, 4);
    put_little_endian(&header[14], 40, 4);
    put_little_endian(&header[18], static_cast<uint32_t>(width), 4);
    put_little_endian(&header[22], static_cast<uint32_t>(height), 4);
    put_little_endian(&header[26], 1, 2);
    put_little_endian(&header[28], 8, 2);
    put_little_endian(&header[34], static_cast<uint32_t>(pixel_bytes), 4);
    put_little_endian(&header[46], 256, 4);
    for (int gray = 0; gray < 256; ++gray)
        for (int channel = 0; channel < 3; ++channel)
            header[54 + 4 * gray + channel] = static_cast<unsigned char>(gray);
    return header;
}

[[noreturn]] void fail(const std::string& message)
{
    std::fprintf(stderr, "tiled_drawing: %s\n", message.c_str());
    std::exit(1);
}

int make(const std::string& drawing_path, int32_t across, int32_t down, const std::string& tile_path,
         const std::string& big_path)
{
    linefill::Bitmap tile = linefill::read_bitmap(drawing_path);
    const int32_t width = tile.width;
    const int32_t height = tile.height;
    for (int32_t row = 0; row < height; ++row)
        for (int32_t column = 0; column < width; ++column)
            if (row == 0 || column == 0 || row == height - 1 || column == width - 1)
                tile.pixels[static_cast<size_t>(row) * width + column] = WALL_GRAY;
    linefill::write_bitmap(tile_path, {tile.pixels.data(), width, height, width});

    const int64_t big_width = int64_t{across} * width;
    const int64_t big_height = int64_t{down} * height;
    if (big_width > linefill::LARGEST_SIDE || big_height > linefill::LARGEST_SIDE)
        fail("the big picture is too wide or too high");
    std::FILE* big = std::fopen(big_path.c_str(), "wb");
    if (big == nullptr) fail("cannot write " + big_path);
    const std::vector<unsigned char> header =
        bmp_header(static_cast<int32_t>(big_width), static_cast<int32_t>(big_height));
    std::fwrite(header.data(), 1, header.size(), big);
    std::vector<unsigned char> row_bytes(padded_row_bytes(static_cast<int32_t>(big_width)), 0);
    for (int64_t stored = 0; stored < big_height; ++stored) {
        const int64_t tile_row = height - 1 - stored % height;  // stored rows count from the bottom
        const uint8_t* samples = tile.pixels.data() + tile_row * width;
        for (int32_t copy = 0; copy < across; ++copy)
            std::memcpy(row_bytes.data() + int64_t{copy} * width, samples, static_cast<size_t>(width));
        if (std::fwrite(row_bytes.data(), 1, row_bytes.size(), big) != row_bytes.size())
            fail("cannot write " + big_path);
    }
    if (std::fclose(big) != 0) fail("cannot write " + big_path);
    std::printf("%lld x %lld pixels, %d x %d tiles of %d x %d\n", static_cast<long long>(big_width),
                static_cast<long long>(big_height), across, down, width, height);
    return 0;
}

int check(int32_t across, int32_t down, const std::string& tile_path, const std::string& big_path)
{
    const linefill::Bitmap tile = linefill::read_bitmap(tile_path);
    const int64_t big_width = int64_t{across} * tile.width;
    const int64_t big_height = int64_t{down} * tile.height;
    std::FILE* big = std::fopen(big_path.c_str(), "rb");
    if (big == nullptr) fail("cannot open " + big_path);
    std::vector<unsigned char> header(HEADER_BYTES);
    if (std::fread(header.data(), 1, header.size(), big) != header.size()) fail(big_path + " is cut short");
    const auto field = [&](int at) {
        return static_cast<int64_t>(header[at] | header[at + 1] << 8 | header[at + 2] << 16 | header[at + 3] << 24);
    };
    if (field(18) != big_width || field(22) != big_height) fail(big_path + " is not the size of the tiles");
    std::vector<unsigned char> row_bytes(padded_row_bytes(static_cast<int32_t>(big_width)));
    for (int64_t stored = 0; stored < big_height; ++stored) {
        if (std::fread(row_bytes.data(), 1, row_bytes.size(), big) != row_bytes.size())
            fail(big_path + " is cut short");
        const int64_t row = big_height - 1 - stored;
        const uint8_t* samples = tile.pixels.data() + (row % tile.height) * tile.width;
        for (int32_t copy = 0; copy < across; ++copy)
            if (std::memcmp(row_bytes.data() + int64_t{copy} * tile.width, samples, static_cast<size_t>(tile.width)) !=
                0)
                fail("row " + std::to_string(row) + ", tile " + std::to_string(copy) +
                     " differs from the tile's result");
    }
    std::fclose(big);
    std::printf("every tile of %s is the tile's result\n", big_path.c_str());
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    try {
        if (argc == 7 && std::strcmp(argv[1], "make") == 0)
            return make(argv[2], std::atoi(argv[3]), std::atoi(argv[4]), argv[5], argv[6]);
        if (argc == 6 && std::strcmp(argv[1], "check") == 0)
            return check(std::atoi(argv[2]), std::atoi(argv[3]), argv[4], argv[5]);
    } catch (const linefill::Error& error) {
        fail(error.what());
    }
    std::fprintf(stderr,
                 "usage: tiled_drawing make DRAWING.bmp ACROSS DOWN TILE.bmp BIG.bmp\n"
                 "       tiled_drawing check ACROSS DOWN TILE_FILLED.bmp BIG_FILLED.bmp\n");
    return 2;
}

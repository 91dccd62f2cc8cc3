// BMP files for the tests, built here byte by byte rather than by the program's own writer, so
// that a test compares the program with an independent picture of the layout; plus temporary
// folders and reading and writing whole files.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/planes.h"

namespace linefill::detail {

using Bytes = std::vector<uint8_t>;
// Pixel bytes as the picture is seen: the first inner vector is the top row.
using ByteGrid = std::vector<std::vector<uint8_t>>;

// Header fields a test may want to differ from what the program writes. By default the bytes
// are exactly those of the program's output for the same picture.
struct BmpFields {
    std::optional<uint32_t> width;   // default: the grid's width
    std::optional<uint32_t> height;  // default: the grid's height
    uint8_t signature[2] = {'B', 'M'};
    uint32_t pixel_data_offset = 1078;
    uint16_t bits_per_pixel = 8;
    uint8_t pad_value = 0;
};

Bytes bmp_bytes(const ByteGrid& pixels, const BmpFields& fields = {});
// The samples must be whole numbers from 0 to 255.
Bytes bmp_bytes(const Rows& samples, const BmpFields& fields = {});

// Overwrites size (1, 2 or 4) bytes at offset with value, lowest byte first.
void put_little_endian(Bytes& bytes, size_t offset, uint32_t value, int size);

// Each character of the strings becomes the byte the legend gives it.
ByteGrid grid_from_strings(const std::vector<std::string>& lines, const std::map<char, uint8_t>& legend);

// A new empty folder under the test temporary folder; the caller removes it.
std::filesystem::path make_temp_folder();
void write_file(const std::filesystem::path& path, const Bytes& bytes);
// The whole file; empty when it cannot be read.
Bytes read_file(const std::filesystem::path& path);

}  // namespace linefill::detail

// Building BMP bytes and handling files for the tests; see bmp_files.h.
#include "tests/support/bmp_files.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

namespace linefill::detail {

namespace {

// Lays out an 8-bit gray BMP in memory: file header, 40-byte info header, 256-entry palette, then
// the rows from the bottom up with padding. The append helpers grow the buffer in file order,
// while put_little_endian changes bytes already there, so a test can damage a finished file.
// Header values taken from BmpFields can disagree with the grid, but the file size and the stored
// rows follow the grid. The file helpers report trouble as a test failure and carry on.
void append_u16(Bytes& bytes, uint16_t value)
{
    bytes.push_back(static_cast<uint8_t>(value));
    bytes.push_back(static_cast<uint8_t>(value >> 8));
}

void append_u32(Bytes& bytes, uint32_t value)
{
    for (int shift = 0; shift < 32; shift += 8) bytes.push_back(static_cast<uint8_t>(value >> shift));
}

}  // namespace

Bytes bmp_bytes(const ByteGrid& pixels, const BmpFields& fields)
{
    const size_t width = pixels.empty() ? 0 : pixels.front().size();
    // BMP rows fill whole groups of four bytes: a width of 5 is stored in 8, a width of 4 in 4.
    const size_t stored_row = (width + 3) / 4 * 4;
    // 1078 is 14 bytes of file header, 40 of info header and 256 palette entries of 4 bytes.
    const uint32_t file_size = static_cast<uint32_t>(1078 + stored_row * pixels.size());

    Bytes bytes{fields.signature[0], fields.signature[1]};
    append_u32(bytes, file_size);
    append_u32(bytes, 0);
    append_u32(bytes, fields.pixel_data_offset);
    append_u32(bytes, 40);
    append_u32(bytes, fields.width.value_or(static_cast<uint32_t>(width)));
    append_u32(bytes, fields.height.value_or(static_cast<uint32_t>(pixels.size())));
    append_u16(bytes, 1);
    append_u16(bytes, fields.bits_per_pixel);
    // Six zero fields of 4 bytes bring the info header to the 40 bytes it declares.
    for (int zero_field = 0; zero_field < 6; ++zero_field) append_u32(bytes, 0);
    for (int gray = 0; gray < 256; ++gray) bytes.insert(bytes.end(), {uint8_t(gray), uint8_t(gray), uint8_t(gray), 0});
    for (auto row = pixels.rbegin(); row != pixels.rend(); ++row) {
        bytes.insert(bytes.end(), row->begin(), row->end());
        // The count is unsigned, so no row may be longer than stored_row, which comes from the
        // first row.
        bytes.insert(bytes.end(), stored_row - row->size(), fields.pad_value);
    }
    return bytes;
}

void put_little_endian(Bytes& bytes, size_t offset, uint32_t value, int size)
{
    // Nothing is appended here: offset + size must lie within bytes.
    for (int byte = 0; byte < size; ++byte) bytes[offset + byte] = static_cast<uint8_t>(value >> (8 * byte));
}

Bytes bmp_bytes(const Rows& samples, const BmpFields& fields)
{
    ByteGrid pixels;
    for (const std::vector<float>& row : samples) pixels.emplace_back(row.begin(), row.end());
    return bmp_bytes(pixels, fields);
}

ByteGrid grid_from_strings(const std::vector<std::string>& lines, const std::map<char, uint8_t>& legend)
{
    ByteGrid pixels;
    for (const std::string& line : lines) {
        std::vector<uint8_t> row;
        // A symbol missing from the legend throws instead of becoming a silent zero.
        for (char symbol : line) row.push_back(legend.at(symbol));
        pixels.push_back(row);
    }
    return pixels;
}

std::filesystem::path make_temp_folder()
{
    std::string pattern = testing::TempDir() + "linefill-XXXXXX";
    // mkdtemp writes the name it chose over the X characters, so pattern afterwards holds the real
    // folder.
    if (mkdtemp(pattern.data()) == nullptr) ADD_FAILURE() << "cannot create a folder like " << pattern;
    return pattern;
}

void write_file(const std::filesystem::path& path, const Bytes& bytes)
{
    std::ofstream file(path, std::ios::binary);
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!file) ADD_FAILURE() << "cannot write " << path;
}

Bytes read_file(const std::filesystem::path& path)
{
    std::ifstream file(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

}  // namespace linefill::detail

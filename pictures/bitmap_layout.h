// The one BMP layout linefill reads and writes, field by field: a 14-byte file header, the 40-byte
// information header, 256 palette entries of gray i at entry i, then the pixel rows from byte
// PIXEL_DATA_OFFSET, bottom row first, each padded to a multiple of 4 bytes. Multi-byte fields are
// little-endian.
#pragma once

#include <cstddef>
#include <cstdint>

namespace linefill::detail {

constexpr size_t FILE_SIZE_FIELD = 2;
constexpr size_t PIXEL_OFFSET_FIELD = 10;
constexpr size_t INFO_HEADER_SIZE_FIELD = 14;
constexpr size_t WIDTH_FIELD = 18;
constexpr size_t HEIGHT_FIELD = 22;
constexpr size_t COLOUR_PLANES_FIELD = 26;
constexpr size_t BIT_COUNT_FIELD = 28;
constexpr size_t COMPRESSION_FIELD = 30;
constexpr size_t PALETTE_START = 54;

constexpr size_t HEADER_BYTES = 54;
constexpr uint32_t INFO_HEADER_BYTES = 40;
constexpr uint16_t COLOUR_PLANES = 1;
constexpr uint16_t BITS_PER_PIXEL = 8;
constexpr size_t PALETTE_ENTRY_BYTES = 4;

// Bytes of one stored pixel row: the width rounded up to a multiple of 4, in 64 bits so that no
// width a caller can hold overflows on the way.
constexpr int64_t padded_row_length(int64_t width) { return (width + 3) / 4 * 4; }

}  // namespace linefill::detail

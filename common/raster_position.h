// A pixel's position in one 32-bit number, (row << 16) | column: positions compare in raster
// order (top to bottom, then left to right), and every picture the header can describe (at most
// LARGEST_SIDE rows and columns) fits. Labelling joins and numbers areas by them; contour tracing keeps
// each region's start pixel as one.
#pragma once

#include <cstdint>

#include "common/constants.h"

namespace linefill::detail {

using Position = uint32_t;

constexpr int32_t COLUMN_BITS = 16;
static_assert(LARGEST_SIDE < (1 << COLUMN_BITS), "a column must fit in the low bits of a position");

constexpr Position position_of(int32_t row, int32_t column)
{
    return (static_cast<Position>(row) << COLUMN_BITS) | static_cast<Position>(column);
}

constexpr int32_t row_of(Position position) { return static_cast<int32_t>(position >> COLUMN_BITS); }
constexpr int32_t column_of(Position position)
{
    return static_cast<int32_t>(position & ((Position{1} << COLUMN_BITS) - 1));
}

}  // namespace linefill::detail

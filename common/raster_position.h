// A pixel's position in one 32-bit number, (row << 16) | column: positions compare in raster
// order (top to bottom, then left to right), and every picture the header can describe (at most
// 65535 rows and columns) fits. Labelling joins and numbers areas by them; contour tracing keeps
// each region's start pixel as one.
#pragma once

#include <cstdint>

using Position = uint32_t;

constexpr Position position_of(int32_t row, int32_t column)
{
    return (static_cast<Position>(row) << 16) | static_cast<Position>(column);
}

constexpr int32_t row_of(Position position) { return static_cast<int32_t>(position >> 16); }
constexpr int32_t column_of(Position position) { return static_cast<int32_t>(position & 0xFFFF); }

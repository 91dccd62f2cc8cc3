// The raster every image stage works on: a table of row pointers to rows of 32-bit float
// samples. Gray values and labels alike are whole numbers held in these floats. The rows of a
// plane lie one after another in one block, but stages reach them only through the table.
#pragma once

#include <cstdint>

using Plane = float**;

// Returns nullptr when the rows or the row table cannot be had, so that the caller can report
// it instead of the process aborting. A plane of 0 rows or 0 columns is a valid, empty plane.
Plane allocate_plane(int32_t image_height, int32_t image_width);
// Takes the height the plane was allocated with.
void release_plane(Plane plane, int32_t image_height);

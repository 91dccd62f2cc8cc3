// Allocation of planes: row pointers first, then one separately allocated row each, so that
// exhausted memory comes back as a null pointer the caller can report.
#include "common/plane.h"

#include <algorithm>
#include <cstdlib>

#include "common/allocation.h"

Plane allocate_plane(int32_t image_height, int32_t image_width)
{
    const size_t table_rows = image_height > 0 ? static_cast<size_t>(image_height) : 1;
    Plane plane = static_cast<Plane>(allocate_block(table_rows * sizeof(float*)));
    if (plane == nullptr) return nullptr;
    std::fill(plane, plane + table_rows, nullptr);
    const size_t row_bytes = (image_width > 0 ? static_cast<size_t>(image_width) : 1) * sizeof(float);
    for (int32_t row = 0; row < image_height; ++row) {
        plane[row] = static_cast<float*>(allocate_block(row_bytes));
        if (plane[row] == nullptr) {
            release_plane(plane, row);
            return nullptr;
        }
    }
    return plane;
}

void release_plane(Plane plane, int32_t image_height)
{
    if (plane == nullptr) return;
    for (int32_t row = 0; row < image_height; ++row) std::free(plane[row]);
    std::free(plane);
}

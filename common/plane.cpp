// Allocation of planes: the table of row pointers, and all rows carved one after another from a
// single block. A large block is aligned to and asked for huge pages, so that first touching a
// plane of a big picture costs one fault per 2 MiB instead of one per 4 KiB, and its release is
// one unmapping. Exhausted memory comes back as a null pointer that the caller can report.
#include "common/plane.h"

#include <sys/mman.h>

#include <cstdlib>

#include "common/allocation.h"

namespace {

float* allocate_samples(size_t sample_count)
{
    const size_t bytes = sample_count * sizeof(float);
    if (bytes < HUGE_PAGE_BYTES) return static_cast<float*>(allocate_block(bytes));
    const size_t whole_pages = (bytes + HUGE_PAGE_BYTES - 1) / HUGE_PAGE_BYTES * HUGE_PAGE_BYTES;
    void* block = allocate_aligned_block(HUGE_PAGE_BYTES, whole_pages);
    // Without huge pages on offer the block still works with ordinary ones.
    if (block != nullptr) madvise(block, whole_pages, MADV_HUGEPAGE);
    return static_cast<float*>(block);
}

}  // namespace

Plane allocate_plane(int32_t image_height, int32_t image_width)
{
    const size_t rows = image_height > 0 ? static_cast<size_t>(image_height) : 0;
    const size_t columns = image_width > 0 ? static_cast<size_t>(image_width) : 0;
    // The first entry holds the block even when there are no rows, so release finds it there.
    const size_t table_entries = rows > 0 ? rows : 1;
    Plane plane = static_cast<Plane>(allocate_block(table_entries * sizeof(float*)));
    if (plane == nullptr) return nullptr;
    float* samples = allocate_samples(rows * columns > 0 ? rows * columns : 1);
    if (samples == nullptr) {
        std::free(plane);
        return nullptr;
    }
    plane[0] = samples;
    for (size_t row = 1; row < rows; ++row) plane[row] = samples + row * columns;
    return plane;
}

void release_plane(Plane plane, int32_t)
{
    if (plane == nullptr) return;
    std::free(plane[0]);
    std::free(plane);
}

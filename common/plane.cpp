// Allocation of planes: the table of row pointers, and all rows carved one after another from a
// single block. A large block is aligned to and asked for huge pages, so that first touching a
// plane of a big picture costs one fault per 2 MiB instead of one per 4 KiB, and its release is
// one unmapping. Exhausted memory comes back as a null pointer that the caller can report.
#include "common/plane.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "common/allocation.h"

namespace linefill::detail {

namespace {

constexpr size_t CACHE_LINE_BYTES = 64;
constexpr size_t STAGGER_STEPS = 61;  // cache lines a plane's first row may start after its block

// Blocks aligned to huge pages would put the same pixel of every plane at the same address
// bits, so that stages reading one plane and writing another at the same position keep
// evicting their own lines and stall on false store-to-load dependencies. The rows start a
// number of cache lines into the block that depends on where the row table lies, which differs
// from plane to plane.
size_t stagger_bytes(const void* const* row_table)
{
    return reinterpret_cast<uintptr_t>(row_table) / alignof(std::max_align_t) % STAGGER_STEPS * CACHE_LINE_BYTES;
}

constexpr size_t whole_huge_pages(size_t bytes)
{
    return (bytes + HUGE_PAGE_BYTES - 1) / HUGE_PAGE_BYTES * HUGE_PAGE_BYTES;
}

void* allocate_sample_block(size_t bytes)
{
    // A plane without samples still gets a block of its own, so that a null block means failure.
    if (bytes < HUGE_PAGE_BYTES) return allocate_block(bytes > 0 ? bytes : 1);
    const size_t whole_pages = whole_huge_pages(bytes);
    void* block = allocate_aligned_block(HUGE_PAGE_BYTES, whole_pages);
    if (block != nullptr) advise_huge_pages(block, whole_pages);
    return block;
}

}  // namespace

void advise_huge_pages(void* block, size_t bytes)
{
    const uintptr_t first = reinterpret_cast<uintptr_t>(block);
    const uintptr_t start = (first + HUGE_PAGE_BYTES - 1) / HUGE_PAGE_BYTES * HUGE_PAGE_BYTES;
    const uintptr_t end = (first + bytes) / HUGE_PAGE_BYTES * HUGE_PAGE_BYTES;
    // Without huge pages on offer the block still works with ordinary ones.
    if (start < end) madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE);
}

namespace {

// One entry past the last row keeps the block for release, null where there is none.
void** allocate_row_table(size_t rows)
{
    auto** plane = static_cast<void**>(allocate_block((rows + 1) * sizeof(void*)));
    if (plane != nullptr) std::fill(plane, plane + rows + 1, nullptr);
    return plane;
}

}  // namespace

void** allocate_rows(int32_t image_height, int32_t image_width, size_t cell_bytes)
{
    const size_t rows = image_height > 0 ? static_cast<size_t>(image_height) : 0;
    const size_t columns = image_width > 0 ? static_cast<size_t>(image_width) : 0;
    void** plane = allocate_row_table(rows);
    if (plane == nullptr) return nullptr;
    const size_t stagger = stagger_bytes(plane);
    void* block = allocate_sample_block(stagger + rows * columns * cell_bytes);
    if (block == nullptr) {
        std::free(plane);
        return nullptr;
    }
    plane[rows] = block;
    char* cells = static_cast<char*>(block) + stagger;
    for (size_t row = 0; row < rows; ++row) plane[row] = cells + row * columns * cell_bytes;
    return plane;
}

void** rows_over(void* first_cell, std::ptrdiff_t row_bytes, int32_t image_height)
{
    const size_t rows = image_height > 0 ? static_cast<size_t>(image_height) : 0;
    void** plane = allocate_row_table(rows);
    if (plane == nullptr) return nullptr;
    for (size_t row = 0; row < rows; ++row)
        plane[row] = static_cast<char*>(first_cell) + static_cast<std::ptrdiff_t>(row) * row_bytes;
    return plane;
}

void release_rows(void** plane, int32_t image_height)
{
    if (plane == nullptr) return;
    std::free(plane[image_height > 0 ? image_height : 0]);
    std::free(plane);
}

uint8_t** allocate_rows_over(void** plane, int32_t image_height, int32_t image_width)
{
    const size_t rows = image_height > 0 ? static_cast<size_t>(image_height) : 0;
    const size_t columns = image_width > 0 ? static_cast<size_t>(image_width) : 0;
    auto** table = static_cast<uint8_t**>(allocate_block((rows + 1) * sizeof(uint8_t*)));
    if (table == nullptr) return nullptr;
    uint8_t* cells = static_cast<uint8_t*>(plane[rows]) + stagger_bytes(plane);
    for (size_t row = 0; row < rows; ++row) table[row] = cells + row * columns;
    table[rows] = nullptr;
    return table;
}

void give_back_beyond(void** plane, int32_t image_height, int32_t image_width, size_t cell_bytes, size_t kept_bytes)
{
    const size_t rows = image_height > 0 ? static_cast<size_t>(image_height) : 0;
    const size_t columns = image_width > 0 ? static_cast<size_t>(image_width) : 0;
    const size_t bytes = stagger_bytes(plane) + rows * columns * cell_bytes;
    // Only whole pages inside the block go, whatever lies next to a small one.
    const auto block = reinterpret_cast<uintptr_t>(plane[rows]);
    const auto page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    const uintptr_t first = (block + stagger_bytes(plane) + kept_bytes + page - 1) / page * page;
    const uintptr_t end = (block + (bytes < HUGE_PAGE_BYTES ? bytes : whole_huge_pages(bytes))) / page * page;
    if (first < end) madvise(reinterpret_cast<void*>(first), end - first, MADV_DONTNEED);
}

uint8_t sample_to_byte(float sample)
{
    // A sample that is not finite, or whose whole part does not fit in 32 bits, has no integer
    // to take the low byte of; it is stored as 0, black, rather than as an arbitrary byte. The
    // floats from -2^31 up to below 2^31 are exactly those whose whole part fits, and for them
    // the conversion truncates toward zero by itself.
    if (!(sample >= -2147483648.0f && sample < 2147483648.0f)) return 0;
    return static_cast<uint8_t>(static_cast<int32_t>(sample));
}

}  // namespace linefill::detail

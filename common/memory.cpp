// The estimate covers every block a run holds at its peak: the four planes with their row
// tables, the tables of a row's or a column's length, and the per-region tables for as many
// regions as the picture can hold. The limit is the smallest of the memory the system says is
// available, the cgroup's remaining allowance and the address-space and data limits of the
// process.
#include "common/memory.h"

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "common/allocation.h"
#include "common/constants.h"
#include "common/strips.h"
#include "common/errors.h"

namespace {

constexpr uint64_t PLANES_PER_RUN = 4;

// The allocator serves small blocks from its heap with an 8-byte header in 16-byte steps, and
// blocks from 128 KiB on from mappings of their own, in whole pages.
constexpr uint64_t HEAP_HEADER_BYTES = 8;
constexpr uint64_t HEAP_STEP_BYTES = 16;
constexpr uint64_t MAPPING_HEADER_BYTES = 16;
constexpr uint64_t MAPPED_BLOCK_BYTES = 128 * 1024;
constexpr uint64_t PAGE_BYTES = 4096;

// What one region costs at most, all tables counted as if held at once: its start pixel in
// contour tracing, its set of a bit per gray value and its entry in mf_region.
constexpr uint64_t REGION_BYTES = sizeof(uint32_t) + GRAY_LEVELS / 8 + sizeof(float);

constexpr uint64_t rounded_up(uint64_t bytes, uint64_t step) { return (bytes + step - 1) / step * step; }

uint64_t block_bytes(uint64_t bytes)
{
    if (bytes + HEAP_HEADER_BYTES < MAPPED_BLOCK_BYTES) return rounded_up(bytes + HEAP_HEADER_BYTES, HEAP_STEP_BYTES);
    return rounded_up(bytes + MAPPING_HEADER_BYTES, PAGE_BYTES);
}

// Labelling holds two rows of runs (two 32-bit columns each, at most one run per two columns)
// for every strip, a float and a flag per row; gap fill a flag per row for every band and once
// more, a 32-bit entry per column for every strip and one more, and reading or writing two chunks
// of rows. They are counted together, although each stage releases its tables before the
// next begins.
uint64_t line_table_bytes(uint64_t rows, uint64_t columns, uint64_t strips)
{
    const uint64_t runs = block_bytes(strips * 2 * (columns / 2 + 1) * 2 * sizeof(int32_t));
    const uint64_t labelling = runs + block_bytes(rows * sizeof(float)) + block_bytes(rows);
    const uint64_t gap_fill = (strips + 1) * block_bytes(rows * sizeof(bool)) +
                              (strips + 1) * block_bytes(columns * sizeof(int32_t));
    return labelling + gap_fill + 2 * block_bytes(ROW_CHUNK_BYTES + columns + 3);
}

// A plane's rows lie in one block, starting up to a page into it, which a plane of a huge page or
// more fills to whole huge pages.
uint64_t plane_block_bytes(uint64_t samples)
{
    const uint64_t bytes = samples * sizeof(float) + PAGE_BYTES;
    if (bytes < HUGE_PAGE_BYTES) return block_bytes(bytes);
    return rounded_up(bytes, HUGE_PAGE_BYTES);
}

uint64_t read_meminfo_available()
{
    std::FILE* meminfo = std::fopen("/proc/meminfo", "r");
    if (meminfo == nullptr) return std::numeric_limits<uint64_t>::max();
    uint64_t available_kib = std::numeric_limits<uint64_t>::max() / 1024;
    char line[256];
    while (std::fgets(line, sizeof line, meminfo) != nullptr) {
        unsigned long long kib = 0;
        if (std::sscanf(line, "MemAvailable: %llu kB", &kib) == 1) available_kib = kib;
    }
    std::fclose(meminfo);
    return available_kib * 1024;
}

uint64_t read_cgroup_remaining()
{
    unsigned long long limit = 0;
    unsigned long long current = 0;
    std::FILE* max_file = std::fopen("/sys/fs/cgroup/memory.max", "r");
    if (max_file == nullptr) return std::numeric_limits<uint64_t>::max();
    const bool limited = std::fscanf(max_file, "%llu", &limit) == 1;
    std::fclose(max_file);
    if (!limited) return std::numeric_limits<uint64_t>::max();
    if (std::FILE* current_file = std::fopen("/sys/fs/cgroup/memory.current", "r")) {
        if (std::fscanf(current_file, "%llu", &current) != 1) current = 0;
        std::fclose(current_file);
    }
    return current < limit ? limit - current : 0;
}

uint64_t read_rlimit(int resource)
{
    rlimit limit{};
    if (getrlimit(resource, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return std::numeric_limits<uint64_t>::max();
    return limit.rlim_cur;
}

}  // namespace

// An area is a set of 8-connected black interior pixels, so no two areas touch, not even at a
// corner. Grow every area by a 2 x 2 block (each pixel p also covers p + (0, 1), p + (1, 0) and
// p + (1, 1)): two grown areas never share a cell, since the pixels behind a shared cell would be
// at most a row and a column apart, and all of them lie in rows 1 to H - 1 and columns 1 to
// W - 1. An area of n pixels over r rows and c columns grows to at least n + r + c + 1 cells:
// growing to the right adds a cell per row, growing downwards one per column of the result,
// which spans c + 1 columns; and r * c >= n. A region needs 6 counted pixels. One that carries
// the label of its own first pixel is a single area of 6 pixels or more: r + c >= 5, so it grows
// to 12 cells at least, a 2 x 3 block in a 3 x 4 cell. One that carries the label of a black
// frame pixel counts that pixel too, so its areas hold 5 pixels or more and grow to 11 cells at
// least; there is at most one such region per frame pixel, fewer than 2 (H + W). So
// 12 * regions <= (H - 1) * (W - 1) + 2 (H + W) = (H + 1) * (W + 1), which the grid of 2 x 3 black
// blocks between lines one pixel wide reaches but for its edges. Labelling refuses pictures with
// more regions than a float numbers exactly.
uint64_t max_region_count(int32_t image_height, int32_t image_width)
{
    const uint64_t rows = static_cast<uint64_t>(std::max(image_height, 0));
    const uint64_t columns = static_cast<uint64_t>(std::max(image_width, 0));
    return std::min((rows + 1) * (columns + 1) / 12, static_cast<uint64_t>(LARGEST_EXACT_LABEL));
}

uint64_t run_memory_bytes(int32_t image_height, int32_t image_width, int32_t thread_count)
{
    const uint64_t rows = static_cast<uint64_t>(std::max(image_height, 0));
    const uint64_t columns = static_cast<uint64_t>(std::max(image_width, 0));
    const uint64_t plane_bytes = block_bytes((rows + 1) * sizeof(float*)) + plane_block_bytes(rows * columns);
    const auto region_entries = static_cast<uint64_t>(
        region_table_entries(static_cast<int32_t>(max_region_count(image_height, image_width))));
    const auto strips = static_cast<uint64_t>(strip_count(image_height, thread_count));
    return PLANES_PER_RUN * plane_bytes + line_table_bytes(rows, columns, strips) + region_entries * REGION_BYTES;
}

void* allocate_or_fail(size_t bytes)
{
    void* block = allocate_block(bytes > 0 ? bytes : 1);
    if (block == nullptr) throw OutOfMemory();
    return block;
}

OwnedPlane::OwnedPlane(int32_t image_height, int32_t image_width)
    : plane(allocate_plane(image_height, image_width)), rows(image_height)
{
    if (plane == nullptr) throw OutOfMemory();
}

bool memory_can_hold(uint64_t bytes)
{
    const uint64_t limit = std::min({read_meminfo_available(), read_cgroup_remaining(), read_rlimit(RLIMIT_AS),
                                     read_rlimit(RLIMIT_DATA)});
    return bytes <= limit;
}

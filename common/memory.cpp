// What the allocator makes of a request, for the estimates each stage gives of its own tables,
// and the limit they are held to: the smallest of the memory the system says is available, the
// cgroup's remaining allowance and the address-space and data limits of the process.
#include "common/memory.h"

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <limits>

#include "common/allocation.h"
#include "common/errors.h"

namespace linefill::detail {

namespace {

// The allocator serves small blocks from its heap with an 8-byte header in 16-byte steps, and
// blocks from 128 KiB on from mappings of their own, in whole pages.
constexpr uint64_t HEAP_HEADER_BYTES = 8;
constexpr uint64_t HEAP_STEP_BYTES = 16;
constexpr uint64_t MAPPING_HEADER_BYTES = 16;
constexpr uint64_t MAPPED_BLOCK_BYTES = 128 * 1024;
constexpr uint64_t PAGE_BYTES = 4096;

constexpr uint64_t rounded_up(uint64_t bytes, uint64_t step) { return (bytes + step - 1) / step * step; }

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

uint64_t block_bytes(uint64_t bytes)
{
    if (bytes + HEAP_HEADER_BYTES < MAPPED_BLOCK_BYTES) return rounded_up(bytes + HEAP_HEADER_BYTES, HEAP_STEP_BYTES);
    return rounded_up(bytes + MAPPING_HEADER_BYTES, PAGE_BYTES);
}

// A plane's row table, and its rows in one block, starting up to a page into it, which a plane of a
// huge page or more fills to whole huge pages.
uint64_t plane_memory_bytes(int32_t image_height, int32_t image_width)
{
    const uint64_t rows = static_cast<uint64_t>(std::max(image_height, 0));
    const uint64_t samples = rows * static_cast<uint64_t>(std::max(image_width, 0));
    const uint64_t table = block_bytes((rows + 1) * sizeof(float*));
    const uint64_t bytes = samples * sizeof(float) + PAGE_BYTES;
    if (bytes < HUGE_PAGE_BYTES) return table + block_bytes(bytes);
    return table + rounded_up(bytes, HUGE_PAGE_BYTES);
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
    const uint64_t limit =
        std::min({read_meminfo_available(), read_cgroup_remaining(), read_rlimit(RLIMIT_AS), read_rlimit(RLIMIT_DATA)});
    return bytes <= limit;
}

}  // namespace linefill::detail

// The estimate covers the four planes with their row tables and the fixed tables; the limit is
// the smallest of the memory the system says is available, the cgroup's remaining allowance and
// the address-space and data limits of the process.
#include "common/memory.h"

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "common/constants.h"
#include "common/failures.h"

namespace {

constexpr uint64_t PLANES_PER_RUN = 4;
constexpr uint64_t ROW_OVERHEAD_BYTES = sizeof(float*);       // the row's entry in the table
// A plane's block ends on a whole huge page, and its rows start up to a page into it.
constexpr uint64_t BLOCK_SLACK_BYTES = (uint64_t{2} << 20) + 4096;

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

uint64_t run_memory_bytes(int32_t image_height, int32_t image_width)
{
    const uint64_t rows = static_cast<uint64_t>(std::max(image_height, 0));
    const uint64_t columns = static_cast<uint64_t>(std::max(image_width, 0));
    const uint64_t plane_bytes = rows * (columns * sizeof(float) + ROW_OVERHEAD_BYTES) + BLOCK_SLACK_BYTES;
    const uint64_t table_bytes = static_cast<uint64_t>(MF_REGION_CAPACITY) * sizeof(float) +
                                 static_cast<uint64_t>(GRAY_LEVELS) * MAX_LABELS * sizeof(float);
    return PLANES_PER_RUN * plane_bytes + table_bytes;
}

void* allocate_or_fail(size_t bytes)
{
    void* block = std::malloc(bytes > 0 ? bytes : 1);
    if (block == nullptr) fail_not_enough_memory();
    return block;
}

Plane allocate_plane_or_fail(int32_t image_height, int32_t image_width)
{
    Plane plane = allocate_plane(image_height, image_width);
    if (plane == nullptr) fail_not_enough_memory();
    return plane;
}

bool memory_can_hold(uint64_t bytes)
{
    const uint64_t limit = std::min({read_meminfo_available(), read_cgroup_remaining(), read_rlimit(RLIMIT_AS),
                                     read_rlimit(RLIMIT_DATA)});
    return bytes <= limit;
}

// What the allocator makes of a request, for the estimates each stage gives of its own tables,
// and the limit they are held to: the smallest of the memory the system says is available, what
// the memory controllers (cgroup v1 and v2) still allow the process's group and every group above
// it, and the address-space and data limits of the process.
#include "common/memory.h"

#include <malloc.h>
#include <sys/resource.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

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

constexpr uint64_t NO_LIMIT = std::numeric_limits<uint64_t>::max();

std::vector<std::string> lines_of(const std::string& path)
{
    std::vector<std::string> lines;
    std::ifstream file(path);
    for (std::string line; std::getline(file, line);) lines.push_back(line);
    return lines;
}

std::vector<std::string> split(const std::string& text, char separator)
{
    std::vector<std::string> parts;
    std::string part;
    std::istringstream stream(text);
    while (std::getline(stream, part, separator)) parts.push_back(part);
    return parts;
}

bool lists(const std::string& comma_list, const std::string& word)
{
    const std::vector<std::string> words = split(comma_list, ',');
    return std::find(words.begin(), words.end(), word) != words.end();
}

// The mount table writes a space in a name as \040, and so on for tabs, new lines and backslashes.
std::string unescaped(const std::string& field)
{
    std::string text;
    for (size_t at = 0; at < field.size(); ++at) {
        if (field[at] == '\\' && at + 3 < field.size() && std::isdigit(static_cast<unsigned char>(field[at + 1]))) {
            text += static_cast<char>(std::stoi(field.substr(at + 1, 3), nullptr, 8));
            at += 3;
        } else {
            text += field[at];
        }
    }
    return text;
}

// A number of bytes from a controller's file; "max", a missing file or other text is no limit.
uint64_t bytes_in(const std::string& path, uint64_t when_absent)
{
    std::ifstream file(path);
    unsigned long long bytes = 0;
    return file >> bytes ? bytes : when_absent;
}

// One hierarchy's memory controller: where it is mounted, which group of it that mount shows as
// its root, and the process's own group in it.
struct MemoryHierarchy {
    std::string mount_point;
    std::string mount_root;
    std::string group;
};

// The least any group from the process's own up to the hierarchy's root still allows: a parent's
// limit holds its children too, however loose theirs are.
uint64_t hierarchy_remaining(const MemoryHierarchy& hierarchy, const std::string& root, const char* limit_file,
                             const char* usage_file)
{
    std::string group = hierarchy.group;
    // Without a namespace of its own the process sees its group from the machine's root, and a
    // container's mount from its own group down.
    if (hierarchy.mount_root != "/" && group.compare(0, hierarchy.mount_root.size(), hierarchy.mount_root) == 0)
        group.erase(0, hierarchy.mount_root.size());
    uint64_t remaining = NO_LIMIT;
    for (;;) {
        const std::string folder = root + hierarchy.mount_point + group + "/";
        const uint64_t limit = bytes_in(folder + limit_file, NO_LIMIT);
        if (limit != NO_LIMIT) {
            const uint64_t usage = bytes_in(folder + usage_file, 0);
            remaining = std::min(remaining, usage < limit ? limit - usage : 0);
        }
        const size_t last_slash = group.find_last_of('/');
        if (group.empty() || last_slash == std::string::npos) break;
        group.erase(last_slash);
    }
    return remaining;
}

}  // namespace

uint64_t cgroup_memory_remaining(const CgroupFiles& files)
{
    std::string v2_group;
    std::string v1_group;
    bool in_v2 = false;
    bool in_v1 = false;
    for (const std::string& line : lines_of(files.root + files.own_groups)) {
        // "ID:CONTROLLERS:PATH"; cgroup v2 is the line of ID 0 and no controllers.
        const size_t first = line.find(':');
        const size_t second = first == std::string::npos ? first : line.find(':', first + 1);
        if (second == std::string::npos) continue;
        const std::string controllers = line.substr(first + 1, second - first - 1);
        const std::string path = line.substr(second + 1);
        if (line.compare(0, first, "0") == 0 && controllers.empty()) {
            v2_group = path;
            in_v2 = true;
        } else if (lists(controllers, "memory")) {
            v1_group = path;
            in_v1 = true;
        }
    }
    uint64_t remaining = NO_LIMIT;
    for (const std::string& line : lines_of(files.root + files.mount_table)) {
        // "ID PARENT DEVICE ROOT MOUNT_POINT OPTIONS [OPTIONAL...] - TYPE SOURCE SUPER_OPTIONS"
        const size_t separator = line.find(" - ");
        if (separator == std::string::npos) continue;
        const std::vector<std::string> fields = split(line.substr(0, separator), ' ');
        const std::vector<std::string> filesystem = split(line.substr(separator + 3), ' ');
        if (fields.size() < 5 || filesystem.size() < 3) continue;
        const std::string mount_root = unescaped(fields[3]);
        const std::string mount_point = unescaped(fields[4]);
        if (in_v2 && filesystem[0] == "cgroup2")
            remaining = std::min(remaining, hierarchy_remaining({mount_point, mount_root, v2_group}, files.root,
                                                                "memory.max", "memory.current"));
        else if (in_v1 && filesystem[0] == "cgroup" && lists(filesystem[2], "memory"))
            remaining = std::min(remaining, hierarchy_remaining({mount_point, mount_root, v1_group}, files.root,
                                                                "memory.limit_in_bytes", "memory.usage_in_bytes"));
    }
    return remaining;
}

namespace {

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
uint64_t plane_memory_bytes(int32_t image_height, int32_t image_width, uint64_t cell_bytes)
{
    const uint64_t rows = static_cast<uint64_t>(std::max(image_height, 0));
    const uint64_t samples = rows * static_cast<uint64_t>(std::max(image_width, 0));
    const uint64_t table = row_table_memory_bytes(image_height);
    const uint64_t bytes = samples * cell_bytes + PAGE_BYTES;
    if (bytes < HUGE_PAGE_BYTES) return table + block_bytes(bytes);
    return table + rounded_up(bytes, HUGE_PAGE_BYTES);
}

uint64_t row_table_memory_bytes(int32_t image_height)
{
    return block_bytes((static_cast<uint64_t>(std::max(image_height, 0)) + 1) * sizeof(void*));
}

void* allocate_or_fail(size_t bytes)
{
    void* block = allocate_block(bytes > 0 ? bytes : 1);
    if (block == nullptr) throw OutOfMemory();
    return block;
}

void throw_out_of_memory() { throw OutOfMemory(); }

void map_large_blocks_apart() { mallopt(M_MMAP_THRESHOLD, static_cast<int>(MAPPED_BLOCK_BYTES)); }

bool memory_can_hold(uint64_t bytes)
{
    const uint64_t limit = std::min({read_meminfo_available(), cgroup_memory_remaining(CgroupFiles{}),
                                     read_rlimit(RLIMIT_AS), read_rlimit(RLIMIT_DATA)});
    return bytes <= limit;
}

}  // namespace linefill::detail

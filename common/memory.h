// What blocks cost and whether the machine can give them, asked before the planes are allocated
// so that a header claiming a huge picture ends with a message instead of the out-of-memory
// killer; and the blocks of a run, which are released however the run ends.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "common/plane.h"

namespace linefill::detail {

// What a request for bytes takes from the allocator, its bookkeeping and rounding included.
uint64_t block_bytes(uint64_t bytes);
// What one plane of the picture with cells of cell_bytes takes, its row table included.
uint64_t plane_memory_bytes(int32_t image_height, int32_t image_width, uint64_t cell_bytes);
// What the row table of a plane takes, all that a plane over the caller's rows holds.
uint64_t row_table_memory_bytes(int32_t image_height);
bool memory_can_hold(uint64_t bytes);

// For a program's own start, since it sets how the process allocates: every block from 128 KiB on
// is mapped on its own and unmapped when it goes, as block_bytes counts it. Left to itself, the
// allocator raises that size to the largest block it has given back, and keeps the later tables
// below it in its heap once they go, beyond what the memory check counts.
void map_large_blocks_apart();

// Where the memory controllers' limits are read from: the process's groups, its mount table, and
// a folder both those and the mount points are under ("" for the machine's own), so that a test can
// give a tree of its own.
struct CgroupFiles {
    std::string own_groups = "/proc/self/cgroup";
    std::string mount_table = "/proc/self/mountinfo";
    std::string root;
};
// The least that cgroup v2's memory.max less memory.current, and cgroup v1's limit_in_bytes less
// usage_in_bytes, leave in the process's own group or any group above it; the largest number when
// no group is limited.
uint64_t cgroup_memory_remaining(const CgroupFiles& files);

struct FreeBlock {
    void operator()(void* block) const { std::free(block); }
};

template <typename T>
using Table = std::unique_ptr<T[], FreeBlock>;

// Blocks a run cannot do without: when one cannot be had, OutOfMemory is thrown. A request for no
// bytes still gives a block, so callers need no special case for empty rows.
void* allocate_or_fail(size_t bytes);
[[noreturn]] void throw_out_of_memory();

template <typename T>
Table<T> allocate_table_or_fail(size_t entries)
{
    return Table<T>(static_cast<T*>(allocate_or_fail(entries * sizeof(T))));
}

// The picture's planes, released when they go or as soon as the run is done with them; a plane
// made without a size is had only when its stage comes, by allocate, laid over the block of a
// plane of wider cells that it replaces (allocate_rows_over), which must outlive it, or laid over
// the caller's rows, row_cells apart, of which only the row table is the plane's own.
template <typename Cell>
class OwnedPlane {
public:
    OwnedPlane() = default;
    OwnedPlane(int32_t image_height, int32_t image_width) { allocate(image_height, image_width); }
    ~OwnedPlane() { release(); }
    OwnedPlane(const OwnedPlane&) = delete;
    OwnedPlane& operator=(const OwnedPlane&) = delete;

    void allocate(int32_t image_height, int32_t image_width)  // throws OutOfMemory
    {
        release();
        plane = allocate_plane<Cell>(image_height, image_width);
        rows = image_height;
        if (plane == nullptr) throw_out_of_memory();
    }

    void lay_over_callers(int32_t image_height, Cell* first_cell, std::ptrdiff_t row_cells)  // throws OutOfMemory
    {
        release();
        plane = plane_over(first_cell, row_cells, image_height);
        rows = image_height;
        if (plane == nullptr) throw_out_of_memory();
    }

    template <typename WiderCell>
    void allocate_over(const OwnedPlane<WiderCell>& wider, int32_t image_height, int32_t image_width)
    {
        static_assert(sizeof(Cell) == 1 && sizeof(WiderCell) > 1);
        release();
        plane = reinterpret_cast<Cell**>(
            allocate_rows_over(reinterpret_cast<void**>(wider.plane), image_height, image_width));
        rows = image_height;
        laid_over = true;
        if (plane == nullptr) throw_out_of_memory();
    }

    void release()
    {
        if (laid_over) std::free(plane);
        else release_plane(plane, rows);
        plane = nullptr;
        rows = 0;
        laid_over = false;
    }

    Cell** plane = nullptr;

private:
    int32_t rows = 0;
    bool laid_over = false;  // the rows are another plane's block
};

}  // namespace linefill::detail

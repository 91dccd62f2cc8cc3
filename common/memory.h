// How much memory a run needs and whether the machine can give it, asked before the planes are
// allocated so that a header claiming a huge picture ends with a message instead of the
// out-of-memory killer.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/plane.h"

// The most regions labelling can find in a picture of this size.
uint64_t max_region_count(int32_t image_height, int32_t image_width);
uint64_t run_memory_bytes(int32_t image_height, int32_t image_width);
bool memory_can_hold(uint64_t bytes);

// Blocks a run cannot do without: when one cannot be had, the run ends with the memory message.
// A request for no bytes still gives a block, so callers need no special case for empty rows.
void* allocate_or_fail(size_t bytes);
Plane allocate_plane_or_fail(int32_t image_height, int32_t image_width);

template <typename T>
T* allocate_table_or_fail(size_t entries)
{
    return static_cast<T*>(allocate_or_fail(entries * sizeof(T)));
}

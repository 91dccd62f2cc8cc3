// How much memory a run needs and whether the machine can give it, asked before the planes are
// allocated so that a header claiming a huge picture ends with a message instead of the
// out-of-memory killer.
#pragma once

#include <cstdint>

uint64_t run_memory_bytes(int32_t image_height, int32_t image_width);
bool memory_can_hold(uint64_t bytes);

// Every block of a run, planes and tables alike, is asked for here: null when the memory cannot
// be had. A build made to test failure handling (LINEFILL_ALLOCATION_FAILURES) can make the n-th
// request of a thread fail, so that every way out of a run is walked.
#pragma once

#include <cstddef>
#include <cstdint>

namespace linefill::detail {

void* allocate_block(size_t bytes);
// The same, starting at a multiple of alignment (a power of two; bytes a multiple of it).
void* allocate_aligned_block(size_t alignment, size_t bytes);

#ifdef LINEFILL_ALLOCATION_FAILURES
// Requests still granted before one is refused; negative: none is refused.
extern thread_local int64_t allocations_until_failure;
#endif

}  // namespace linefill::detail

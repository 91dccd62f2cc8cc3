// The one call to the allocator for the blocks of a run.
#include "common/allocation.h"

#include <cstdlib>

namespace linefill::detail {

#ifdef LINEFILL_ALLOCATION_FAILURES
thread_local int64_t allocations_until_failure = -1;
#endif

namespace {

bool request_granted()
{
#ifdef LINEFILL_ALLOCATION_FAILURES
    if (allocations_until_failure == 0) return false;
    if (allocations_until_failure > 0) --allocations_until_failure;
#endif
    return true;
}

}  // namespace

void* allocate_block(size_t bytes) { return request_granted() ? std::malloc(bytes) : nullptr; }

void* allocate_aligned_block(size_t alignment, size_t bytes)
{
    return request_granted() ? std::aligned_alloc(alignment, bytes) : nullptr;
}

}  // namespace linefill::detail

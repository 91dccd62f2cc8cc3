// The one call to the allocator for the blocks of a run.
#include "common/allocation.h"

#include <cstdlib>

#ifdef LINEFILL_ALLOCATION_FAILURES
thread_local int64_t allocations_until_failure = -1;
#endif

void* allocate_block(size_t bytes)
{
#ifdef LINEFILL_ALLOCATION_FAILURES
    if (allocations_until_failure == 0) return nullptr;
    if (allocations_until_failure > 0) --allocations_until_failure;
#endif
    return std::malloc(bytes);
}

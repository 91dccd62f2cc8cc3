// Work on a picture split into strips of rows (or bands of columns) that run side by side, one
// thread a strip, and the number of threads a run may use. The driver works the count out once
// and hands it to every stage, so the stages keep no thread state between calls.
#pragma once

#include <cstdint>
#include <functional>
#include <thread>

namespace linefill::detail {

// Items [first, end) of one strip; strips are numbered from 0 in the order of their items.
struct Strip {
    int32_t index;
    int32_t first;
    int32_t end;
};

// The CPUs this process may run on, bounded by the cgroup's CPU quota; at least 1.
int32_t available_thread_count();

// The threads a call asks for (0: as many as it may use), held to the CPUs it may use and
// to the rows of its picture, since more threads than either only wait for each other; at least 1.
int32_t bounded_thread_count(int32_t asked_count, int32_t row_count);

// The thread count a cgroup quota file ("max 100000" or "QUOTA PERIOD") leaves of cpu_count.
int32_t threads_within_quota(const char* cpu_max_text, int32_t cpu_count);

// As many strips as threads but never more than items, and always one, even for no items, so
// that a stage's per-strip results need no special case.
int32_t strip_count(int32_t item_count, int32_t thread_count);

// Splits items 0 to item_count - 1 into strip_count(...) strips of nearly equal length and runs
// work on each, strip 0 on the calling thread; returns when all strips are done, and then throws
// what a strip threw, if one did.
void run_in_strips(int32_t item_count, int32_t thread_count, const std::function<void(const Strip&)>& work);

// Starts work on a thread of its own when thread_count leaves room for one and a thread can be
// had, and otherwise does it at once; the thread is joined when it goes, so a failure of the
// caller's own work meanwhile still waits for it before anything work uses goes.
std::jthread run_beside(int32_t thread_count, const std::function<void()>& work);

}  // namespace linefill::detail

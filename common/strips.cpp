// Thread count and strip runner: the affinity mask says which CPUs the scheduler gives this
// process (taskset, container limits), the cgroup quota how much of them it may use.
#include "common/strips.h"

#include <sched.h>

#include <algorithm>
#include <cstdio>
#include <exception>
#include <thread>
#include <vector>

namespace linefill::detail {

int32_t threads_within_quota(const char* cpu_max_text, int32_t cpu_count)
{
    long long quota = 0;
    long long period = 0;
    if (std::sscanf(cpu_max_text, "%lld %lld", &quota, &period) != 2 || quota <= 0 || period <= 0) return cpu_count;
    const long long quota_cpus = std::max(1LL, (quota + period - 1) / period);
    return static_cast<int32_t>(std::min<long long>(cpu_count, quota_cpus));
}

int32_t available_thread_count()
{
    cpu_set_t cpus;
    CPU_ZERO(&cpus);
    int32_t cpu_count = 1;
    if (sched_getaffinity(0, sizeof cpus, &cpus) == 0) cpu_count = std::max(1, CPU_COUNT(&cpus));
    std::FILE* cpu_max = std::fopen("/sys/fs/cgroup/cpu.max", "r");
    if (cpu_max == nullptr) return cpu_count;
    char text[64] = {};
    const bool read = std::fgets(text, sizeof text, cpu_max) != nullptr;
    std::fclose(cpu_max);
    return read ? threads_within_quota(text, cpu_count) : cpu_count;
}

int32_t strip_count(int32_t item_count, int32_t thread_count)
{
    return std::max(1, std::min(item_count, thread_count));
}

int32_t bounded_thread_count(int32_t asked_count, int32_t row_count)
{
    const int32_t usable = asked_count > 0 ? std::min(asked_count, available_thread_count()) : available_thread_count();
    return std::max(1, std::min(usable, row_count));
}

std::jthread run_beside(int32_t thread_count, const std::function<void()>& work)
{
    // The thread is given a copy of the work, so that when none can be had (no memory for its
    // stack or its state, the process limit reached) the work is still whole to run here.
    if (thread_count > 1) {
        try {
            return std::jthread(work);
        } catch (const std::exception&) {
        }
    }
    work();
    return std::jthread();
}

void run_in_strips(int32_t item_count, int32_t thread_count, const std::function<void(const Strip&)>& work)
{
    const int32_t strips = strip_count(item_count, thread_count);
    auto strip = [&](int32_t index) {
        const auto boundary = [&](int32_t at) {
            return static_cast<int32_t>(static_cast<int64_t>(item_count) * at / strips);
        };
        return Strip{index, boundary(index), boundary(index + 1)};
    };
    // A failure of a strip (the memory for a table, say) reaches the caller once every strip has
    // ended; a strip no thread can be had for runs on the calling thread.
    std::vector<std::exception_ptr> failures(static_cast<size_t>(strips));
    auto run = [&](int32_t index) {
        try {
            work(strip(index));
        } catch (...) {
            failures[static_cast<size_t>(index)] = std::current_exception();
        }
    };
    std::vector<std::thread> threads;
    int32_t started = 1;
    try {
        threads.reserve(static_cast<size_t>(strips - 1));
        for (; started < strips; ++started) threads.emplace_back(run, started);
    } catch (const std::exception&) {
    }
    run(0);
    for (int32_t index = started; index < strips; ++index) run(index);
    for (std::thread& thread : threads) thread.join();
    for (const std::exception_ptr& failure : failures)
        if (failure) std::rethrow_exception(failure);
}

}  // namespace linefill::detail

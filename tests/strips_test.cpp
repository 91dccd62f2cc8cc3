// Strips and thread counts: every item in exactly one strip, strips in order and as many as
// threads but never more than items, and the thread count bounded by the affinity mask and by
// the cgroup's CPU quota.
#include "common/strips.h"

#include <gtest/gtest.h>

#include <sched.h>

#include <atomic>
#include <vector>

using namespace linefill::detail;

namespace {

// Runs the strip splitter and the thread-count functions over small tables of cases and compares
// the results with answers worked out by hand or bounded by the CPUs at hand. In the strip test
// the callback records what it was given, and the checks run on the calling thread once
// run_in_strips has returned. The affinity test narrows the calling thread's own CPU mask for a
// moment and puts it back, since the other thread-count results depend on that mask.
TEST(RunInStrips, GivesEveryItemToExactlyOneStripInOrder)
{
    for (const auto& [items, threads] : {std::pair{0, 4}, std::pair{1, 4}, std::pair{3, 4}, std::pair{4, 4},
                                         std::pair{10, 3}, std::pair{1000, 15}, std::pair{7, 1}}) {
        SCOPED_TRACE(std::to_string(items) + " items on " + std::to_string(threads) + " threads");
        const int32_t strips = strip_count(items, threads);
        EXPECT_EQ(strips, std::max(1, std::min(items, threads)));
        // The -1 entries make a strip that was never run fail the index check below.
        std::vector<Strip> seen(static_cast<size_t>(strips), Strip{-1, -1, -1});
        // The counters are atomic because strips may run at the same time; a plain count could
        // lose an increment and hide an item handed out twice.
        std::vector<std::atomic<int32_t>> taken(static_cast<size_t>(items));
        run_in_strips(items, threads, [&](const Strip& strip) {
            seen[static_cast<size_t>(strip.index)] = strip;
            for (int32_t item = strip.first; item < strip.end; ++item) ++taken[static_cast<size_t>(item)];
        });
        for (int32_t index = 0; index < strips; ++index) {
            EXPECT_EQ(seen[index].index, index);
            // A first strip starting at 0, each later one starting where the one before ended, and
            // a last end equal to items leave no room for a gap or an overlap.
            EXPECT_EQ(seen[index].first, index == 0 ? 0 : seen[index - 1].end);
            // With no items there is still one strip, from 0 to 0, so an empty strip is allowed in
            // that case alone.
            if (items > 0) {
                EXPECT_GT(seen[index].end, seen[index].first) << "strip " << index << " is empty";
            }
        }
        EXPECT_EQ(seen.back().end, items);
        for (int32_t item = 0; item < items; ++item) EXPECT_EQ(taken[static_cast<size_t>(item)].load(), 1);
    }
}

TEST(ThreadsWithinQuota, RoundsTheQuotaUpAndNeverExceedsTheCpus)
{
    struct Case {
        const char* cpu_max;
        int32_t cpus;
        int32_t threads;
    };
    // 150000 of 100000 is one and a half CPUs and gives 2 threads; 50000 gives 1. 400000 allows 4,
    // which 2 CPUs cut to 2. The word max, or text that is no quota, leaves the CPU count.
    for (const Case& example :
         {Case{"max 100000\n", 15, 15}, Case{"150000 100000\n", 15, 2}, Case{"50000 100000\n", 15, 1},
          Case{"400000 100000\n", 2, 2}, Case{"400000 100000\n", 8, 4}, Case{"", 6, 6}, Case{"garbage", 6, 6}})
        EXPECT_EQ(threads_within_quota(example.cpu_max, example.cpus), example.threads) << example.cpu_max;
}

TEST(BoundedThreadCount, NeverMoreThanTheCpusOrTheRows)
{
    const int32_t cpus = available_thread_count();
    struct Case {
        int32_t asked;
        int32_t rows;
        int32_t threads;
    };
    // Asking for 0 means all the CPUs, and 0 rows still give one thread.
    for (const Case& example : {Case{0, 65535, cpus}, Case{100000, 65535, cpus}, Case{100000, 2, std::min(cpus, 2)},
                                Case{1, 65535, 1}, Case{0, 1, 1}, Case{0, 0, 1}, Case{3, 65535, std::min(cpus, 3)}})
        EXPECT_EQ(bounded_thread_count(example.asked, example.rows), example.threads)
            << example.asked << " asked for " << example.rows << " rows";
}

TEST(AvailableThreadCount, FollowsTheAffinityMask)
{
    cpu_set_t allowed;
    ASSERT_EQ(sched_getaffinity(0, sizeof allowed, &allowed), 0);
    const int32_t all = available_thread_count();
    EXPECT_GE(all, 1);
    // At most, not equal: a CPU quota can hold the count below the size of the mask.
    EXPECT_LE(all, CPU_COUNT(&allowed));

    cpu_set_t first_cpu;
    CPU_ZERO(&first_cpu);
    // The CPU is picked from the present mask, because the system may refuse one outside it.
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
        if (CPU_ISSET(cpu, &allowed)) {
            CPU_SET(cpu, &first_cpu);
            break;
        }
    }
    ASSERT_EQ(sched_setaffinity(0, sizeof first_cpu, &first_cpu), 0);
    EXPECT_EQ(available_thread_count(), 1);
    ASSERT_EQ(sched_setaffinity(0, sizeof allowed, &allowed), 0);
    EXPECT_EQ(available_thread_count(), all);
}

}  // namespace

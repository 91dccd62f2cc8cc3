// Planes: every row its own samples though all share one block, planes without rows or columns,
// and a null plane instead of an abort when the memory cannot be had.
#include "common/plane.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>

using namespace linefill::detail;

namespace {

TEST(Plane, GivesEveryRowSamplesOfItsOwn)
{
    // Big enough for the block to be asked for huge pages.
    const int32_t height = 700;
    const int32_t width = 1001;
    Plane plane = allocate_plane(height, width);
    ASSERT_NE(plane, nullptr);
    for (int32_t row = 0; row < height; ++row)
        for (int32_t column = 0; column < width; ++column)
            plane[row][column] = static_cast<float>(row * width + column);
    int64_t misplaced = 0;
    for (int32_t row = 0; row < height; ++row)
        for (int32_t column = 0; column < width; ++column)
            misplaced += plane[row][column] != static_cast<float>(row * width + column);
    EXPECT_EQ(misplaced, 0);
    release_plane(plane, height);
}

TEST(Plane, WithoutRowsOrColumnsIsValidAndReleased)
{
    for (const auto& [height, width] : {std::pair{0, 0}, std::pair{0, 5}, std::pair{5, 0}}) {
        Plane plane = allocate_plane(height, width);
        EXPECT_NE(plane, nullptr) << height << " x " << width;
        release_plane(plane, height);
    }
}

TEST(Plane, ComesBackNullWhenItsBlockCannotBeHad)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer ends the process when an allocation fails";
#else
    // In a child, so that the address-space limit stays there.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const rlimit limit{rlim_t{1} << 30, rlim_t{1} << 30};
        setrlimit(RLIMIT_AS, &limit);
        Plane plane = allocate_plane(60000, 60000);
        _exit(plane == nullptr ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
#endif
}

}  // namespace

// Pictures with more black pixels than a 32-bit float counts exactly (2^24): every black pixel
// still has a raster position of its own, so areas far down the picture stay apart.
#include <gtest/gtest.h>

#include "common/plane.h"
#include "regions/zero_regions.h"
#include "tests/support/planes.h"

using namespace linefill::detail;

namespace {

TEST(LargePicture, AreasPastTheSixteenMillionthBlackPixelStayApart)
{
    constexpr int32_t height = 4300;
    constexpr int32_t width = 4000;
    static_assert(static_cast<int64_t>(height - 2) * (width - 2) > (1 << 24));
    SamplePlane source = allocate_plane<Sample>(height, width);
    LabelPlane provisional = allocate_plane<Label>(height, width);
    LabelPlane labels = allocate_plane<Label>(height, width);
    ASSERT_NE(source, nullptr);
    ASSERT_NE(provisional, nullptr);
    ASSERT_NE(labels, nullptr);
    // Black everywhere but a gray column splitting the picture, and near the bottom a gray ring
    // round a 3 x 3 black block, whose pixels come long after the 2^24th black one.
    for (int32_t row = 0; row < height; ++row)
        for (int32_t column = 0; column < width; ++column) source[row][column] = column == width / 2 ? 50 : 0;
    for (int32_t row = height - 8; row <= height - 4; ++row)
        for (int32_t column = 10; column <= 14; ++column) source[row][column] = 60;
    for (int32_t row = height - 7; row <= height - 5; ++row)
        for (int32_t column = 11; column <= 13; ++column) source[row][column] = 0;

    for (int32_t thread_count : thread_counts_to_test()) {
        SCOPED_TRACE(std::to_string(thread_count) + " threads");
        const std::string report = console_output_of([&](ReportLines& report) {
            label_zero_regions(source, labels, height, width, thread_count, report, provisional);
        });
        clear_frame(labels, height, width);

        EXPECT_NE(report.find("Region No.=3\n"), std::string::npos) << report;
        EXPECT_EQ(labels[1][1], 1u);
        EXPECT_EQ(labels[height - 2][width / 2 - 1], 1u);
        EXPECT_EQ(labels[1][width / 2 + 1], 2u);
        EXPECT_EQ(labels[height - 2][width - 2], 2u);
        EXPECT_EQ(labels[height - 6][12], 3u);
        EXPECT_EQ(labels[height - 8][12], 0u);
        // Raster labels past 2^24 stay at the counter's last exact value.
        EXPECT_EQ(provisional[height - 6][12], 16777216u);
    }
    release_plane(source, height);
    release_plane(provisional, height);
    release_plane(labels, height);
}

}  // namespace

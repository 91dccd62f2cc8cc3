// Region fill: the report line, the clearing of the whole fill plane, and the painting of each
// pixel whose label is a whole number from 1 to max_label with that label's value, copied as
// stored.
#include "fill/region_fill.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "tests/support/planes.h"

using namespace linefill::detail;

namespace {

// What the fill plane holds before the call: anything not written shows as a NaN.
const float UNWRITTEN = std::numeric_limits<float>::quiet_NaN();

struct Filling {
    Rows fill;
    std::string report;
};

Filling fill_on(const Rows& labels, const std::vector<float>& mf_region, int32_t max_label, int32_t thread_count)
{
    TestPlane label_plane = plane_from_rows(labels);
    TestPlane fill_plane = uniform_plane(label_plane.height(), label_plane.width(), UNWRITTEN);
    const std::string report = console_output_of([&](ReportLines& report) {
        fill_regions(label_plane.labels(), fill_plane.samples(), label_plane.height(), label_plane.width(),
                     mf_region.data(), max_label, thread_count, report);
    });
    EXPECT_TRUE(same_samples(label_plane.rows(), labels)) << "the label plane is only read";
    return {fill_plane.rows(), report};
}

// The filling on one thread, after checking that every other thread count gives the same.
Filling fill(const Rows& labels, const std::vector<float>& mf_region, int32_t max_label)
{
    const Filling one_thread = fill_on(labels, mf_region, max_label, 1);
    for (int32_t thread_count : thread_counts_to_test()) {
        const Filling result = fill_on(labels, mf_region, max_label, thread_count);
        EXPECT_TRUE(same_samples(result.fill, one_thread.fill)) << thread_count << " threads";
        EXPECT_EQ(result.report, one_thread.report) << thread_count << " threads";
    }
    return one_thread;
}

TEST(FillRegions, PaintsEachLabelFromOneToMaxLabelWithItsValue)
{
    // Label 4 has a table entry but lies above max_label; 5 and the highest label (-1 here)
    // have none. Regions 1 and 3 share a value; region 2's value is a negative zero, which is
    // painted as the gray 0.
    const Rows labels = {{0, 0, 0, 0, 0, 0}, {0, 1, 1, 2, 3, 0}, {0, 4, 5, -1, 3, 0}, {0, 0, 0, 0, 0, 0}};
    const std::vector<float> mf_region = {UNWRITTEN, 120, -0.0f, 120, 99};
    const Filling result = fill(labels, mf_region, 3);
    EXPECT_EQ(result.report, "re_focus..Max_L_NO=3\n");
    EXPECT_TRUE(same_samples(result.fill,
                             {{0, 0, 0, 0, 0, 0}, {0, 120, 120, 0, 120, 0}, {0, 0, 0, 0, 120, 0}, {0, 0, 0, 0, 0, 0}}));
}

TEST(FillRegions, RegionWithValueZeroStaysLikeTheBackground)
{
    const Filling result = fill({{0, 0, 0}, {0, 1, 0}, {0, 2, 0}, {0, 0, 0}}, {UNWRITTEN, 0, 40}, 2);
    EXPECT_TRUE(same_samples(result.fill, {{0, 0, 0}, {0, 0, 0}, {0, 40, 0}, {0, 0, 0}}));
}

TEST(FillRegions, WithoutRegionsClearsTheWholePlane)
{
    const Filling result = fill({{0, 0, 0}, {0, 1, 0}, {0, 0, 0}}, {UNWRITTEN, 50}, 0);
    EXPECT_EQ(result.report, "re_focus..Max_L_NO=0\n");
    EXPECT_TRUE(same_samples(result.fill, {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}}));
}

TEST(FillRegions, EmptyPlanesGetOnlyTheReport)
{
    const std::vector<float> mf_region = {UNWRITTEN, 50};
    EXPECT_EQ(fill({}, mf_region, 1).report, "re_focus..Max_L_NO=1\n");
    EXPECT_EQ(fill({{}, {}, {}}, mf_region, 1).report, "re_focus..Max_L_NO=1\n");
}

// The value table has exactly one entry per label, so that any access past it shows under the
// sanitizers.
TEST(FillRegions, PaintsMoreThanAThousandRegions)
{
    const Rows labels = boxed_regions_labels(30, 40);
    std::vector<float> mf_region(1201, UNWRITTEN);
    for (int32_t label = 1; label <= 1200; ++label) mf_region[label] = boxed_ring_gray(label);
    Rows expected = labels;
    for (std::vector<float>& row : expected)
        for (float& sample : row)
            if (sample > 0) sample = boxed_ring_gray(static_cast<int32_t>(sample));
    const Filling result = fill(labels, mf_region, 1200);
    EXPECT_EQ(result.report, "re_focus..Max_L_NO=1200\n");
    EXPECT_TRUE(same_samples(result.fill, expected));
}

}  // namespace

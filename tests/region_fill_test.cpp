// Region fill: the report line, the clearing of the whole fill plane, and the painting of each
// pixel whose label is a whole number from 1 to max_label with that label's value, copied as
// stored; and the same painting onto rows laid over the label plane's own block.
#include "fill/region_fill.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "common/memory.h"
#include "tests/support/named_cases.h"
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

struct PlaneSize : NamedCase {
    int32_t height;
    int32_t width;
};

class FillOverLabels : public testing::TestWithParam<PlaneSize> {};

// The rows laid over the label plane's block come out as a plane of their own would, on every
// number of threads, also once the rest of the block is given back; the largest plane is a block
// of whole huge pages, whose tail goes back to the system. Labels run past max_label and the
// table's values cover every gray.
TEST_P(FillOverLabels, PaintsWhatAPlaneOfItsOwnWouldHold)
{
    const int32_t height = GetParam().height;
    const int32_t width = GetParam().width;
    constexpr int32_t max_label = 300;
    std::vector<Sample> mf_region(max_label + 1);
    for (int32_t label = 1; label <= max_label; ++label) mf_region[label] = static_cast<Sample>(label * 7 % 256);
    std::mt19937 random(static_cast<uint32_t>(height * 65536 + width));
    Rows labels(static_cast<size_t>(height), std::vector<float>(static_cast<size_t>(width)));
    for (std::vector<float>& row : labels)
        for (float& label : row) label = static_cast<float>(random() % (max_label + 3));
    TestPlane label_plane = plane_from_rows(labels);
    TestPlane own_plane = uniform_plane(height, width, UNWRITTEN);
    const std::string report = console_output_of([&](ReportLines& lines) {
        fill_regions(label_plane.labels(), own_plane.samples(), height, width, mf_region.data(), max_label, 1, lines);
    });

    for (int32_t thread_count : thread_counts_to_test()) {
        OwnedPlane<Label> block_labels(height, width);
        for (int32_t row = 0; row < height; ++row)
            std::memcpy(block_labels.plane[row], label_plane.labels()[row], static_cast<size_t>(width) * sizeof(Label));
        OwnedPlane<Sample> over_labels;
        over_labels.allocate_over(block_labels, height, width);
        const std::string report_over = console_output_of([&](ReportLines& lines) {
            fill_regions_over_labels(block_labels.plane, over_labels.plane, height, width, mf_region.data(), max_label,
                                     thread_count, lines);
        });
        give_back_beyond(reinterpret_cast<void**>(block_labels.plane), height, width, sizeof(Label),
                         static_cast<size_t>(height) * static_cast<size_t>(width));
        EXPECT_EQ(report_over, report) << thread_count << " threads";
        for (int32_t row = 0; row < height; ++row)
            for (int32_t column = 0; column < width; ++column)
                ASSERT_EQ(over_labels.plane[row][column], own_plane.samples()[row][column])
                    << thread_count << " threads, row " << row << ", column " << column;
    }
}

INSTANTIATE_TEST_SUITE_P(Sizes, FillOverLabels,
                         testing::Values(PlaneSize{"one_pixel", 1, 1}, PlaneSize{"one_row", 1, 9},
                                         PlaneSize{"one_column", 9, 1}, PlaneSize{"three_by_three", 3, 3},
                                         PlaneSize{"seventeen_by_five", 17, 5}, PlaneSize{"tall", 301, 7},
                                         PlaneSize{"huge_pages", 801, 700}),
                         testing::PrintToStringParamName());

}  // namespace

// Region value selection: which value each region takes from the gray values its walk counted,
// the per-region report lines, the summary line, and tables with more labels than the
// MF_REGION_CAPACITY entries the value table has at least.
#include "regions/region_values.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/planes.h"

using namespace linefill::detail;

namespace {

struct Counts {
    int32_t gray;
    int32_t count;
};

// A histogram held by the test for labels 1 to max_label, each gray counted as often as given
// (entry L - 1 for label L): how often must not matter.
struct TestHistogram {
    BoundaryHistogram histogram;

    TestHistogram(int32_t max_label, const std::vector<std::vector<Counts>>& labels)
    {
        allocate_boundary_histogram(histogram, max_label);
        for (size_t index = 0; index < labels.size(); ++index) {
            GraySet grays{};
            for (const Counts& counts : labels[index])
                for (int32_t step = 0; step < counts.count; ++step) add_gray(grays, counts.gray);
            record_grays(histogram, static_cast<int32_t>(index) + 1, grays);
        }
    }
    ~TestHistogram() { release_boundary_histogram(histogram); }
};

std::string select(const TestHistogram& counted, int32_t max_label, std::vector<float>& mf_region)
{
    return console_output_of(
        [&](ReportLines& report) { select_region_values(counted.histogram, max_label, mf_region.data(), report); });
}

// Labels 9 and 10 have gray values in the later words of the set.
TEST(SelectRegionValues, TakesTheOneNonzeroGrayValueBesideTheContour)
{
    const TestHistogram counted(10, {
                                        {{100, 7}},
                                        {{100, 3}, {0, 2}},
                                        {{100, 50}, {200, 1}},
                                        {{0, 4}},
                                        {},
                                        {{255, 9}},
                                        {{1, 1}},
                                        {{10, 1}, {20, 1}, {30, 1}},
                                        {{0, 1}, {63, 1}, {64, 1}, {128, 1}},
                                        {{0, 1}, {64, 2}},
                                    });
    std::vector<float> mf_region(12, NEVER_WRITTEN);
    const std::string report = select(counted, 10, mf_region);

    EXPECT_EQ(report,
              "L_NO=1 1 0\n"
              "L_NO=2 1 1\n"
              "L_NO=3 2 0\n"
              "L_NO=4 0 1\n"
              "L_NO=5 0 0\n"
              "L_NO=6 1 0\n"
              "L_NO=7 1 0\n"
              "L_NO=8 3 0\n"
              "L_NO=9 3 1\n"
              "L_NO=10 1 1\n"
              "e_boundry=Max_L_NO=10\n"
              "mf_region[1]=100\n"
              "mf_region[2]=100\n"
              "mf_region[3]=0\n"
              "mf_region[4]=0\n"
              "mf_region[5]=0\n"
              "mf_region[6]=255\n"
              "mf_region[7]=1\n"
              "mf_region[8]=0\n"
              "mf_region[9]=0\n"
              "mf_region[10]=64\n");
    EXPECT_EQ(mf_region, (std::vector<float>{NEVER_WRITTEN, 100, 100, 0, 0, 0, 255, 1, 0, 0, 64, NEVER_WRITTEN}));
}

TEST(SelectRegionValues, WithoutRegionsWritesOnlyTheSummary)
{
    const TestHistogram counted(0, {});
    std::vector<float> mf_region(4, NEVER_WRITTEN);
    EXPECT_EQ(select(counted, 0, mf_region), "e_boundry=Max_L_NO=0\n");
    EXPECT_EQ(mf_region, std::vector<float>(4, NEVER_WRITTEN));
}

// Tables sized exactly for the labels, so that any access past them shows under the sanitizers.
TEST(SelectRegionValues, ServesMoreThanAThousandLabels)
{
    constexpr int32_t max_label = 1200;
    std::vector<std::vector<Counts>> labels;
    for (int32_t label = 1; label <= max_label; ++label) {
        labels.push_back({{static_cast<int32_t>(boxed_ring_gray(label)), 5}});
        if (label % 3 == 0) labels.back().push_back({0, 2});
        if (label % 7 == 0) labels.back().push_back({static_cast<int32_t>(boxed_ring_gray(label + 1)), 1});
    }
    const TestHistogram counted(max_label, labels);
    std::vector<float> mf_region(max_label + 1, NEVER_WRITTEN);
    const std::string report = select(counted, max_label, mf_region);

    std::string expected_counts;
    std::string expected_values;
    for (int32_t label = 1; label <= max_label; ++label) {
        const bool several = label % 7 == 0;
        const int value = several ? 0 : static_cast<int>(boxed_ring_gray(label));
        expected_counts +=
            "L_NO=" + std::to_string(label) + (several ? " 2 " : " 1 ") + (label % 3 == 0 ? "1" : "0") + "\n";
        expected_values += "mf_region[" + std::to_string(label) + "]=" + std::to_string(value) + "\n";
        EXPECT_EQ(mf_region[label], static_cast<float>(value)) << "label " << label;
    }
    EXPECT_EQ(report, expected_counts + "e_boundry=Max_L_NO=1200\n" + expected_values);
    EXPECT_EQ(mf_region[0], NEVER_WRITTEN);
}

}  // namespace

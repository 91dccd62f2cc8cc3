// The image stages one after another, as the driver runs them, on pictures with more than a
// thousand regions, more than MF_REGION_CAPACITY value entries: every table has to grow with the
// highest label, and each region must still end up with the gray of its own ring.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fill/gap_fill.h"
#include "fill/region_fill.h"
#include "regions/contours.h"
#include "regions/region_values.h"
#include "regions/zero_regions.h"
#include "tests/support/planes.h"

using namespace linefill::detail;

namespace {

// Runs labelling, contour tracing, value selection, region filling and gap filling in sequence on
// a generated grid of boxed regions, and checks both the report text and the finished plane. The
// product of the two cell counts is the number of regions expected, so 20 by 30 gives 600.
struct GridCase {
    int32_t cell_rows;
    int32_t cell_columns;
};

class ManyRegions : public testing::TestWithParam<GridCase> {};

TEST_P(ManyRegions, EveryRegionTakesTheGrayOfItsRing)
{
    const GridCase grid = GetParam();
    // Planes and tables are built anew for each thread count, and the expected result does not
    // depend on that count.
    for (int32_t thread_count : thread_counts_to_test()) {
        SCOPED_TRACE(std::to_string(thread_count) + " threads");
        const int32_t region_count = grid.cell_rows * grid.cell_columns;
        TestPlane source_plane = plane_from_rows(boxed_regions_picture(grid.cell_rows, grid.cell_columns));
        const int32_t height = source_plane.height();
        const int32_t width = source_plane.width();
        // A pixel that no stage writes keeps this marker, so it can show up in the final
        // comparison.
        TestPlane provisional_labels = uniform_plane(height, width, NEVER_WRITTEN);
        TestPlane label_plane = uniform_plane(height, width, NEVER_WRITTEN);
        TestPlane fill_plane = uniform_plane(height, width, NEVER_WRITTEN);

        int32_t max_label = 0;
        // One entry per label and no more, so that any access past the table shows under the
        // sanitizers.
        std::vector<float> mf_region;
        // Captures by reference let max_label and mf_region outlive the lambda for the checks
        // below; the inner report is the sink the stages write to, the outer one the collected
        // text.
        const std::string report = console_output_of([&](ReportLines& report) {
            label_zero_regions(source_plane.samples(), label_plane.labels(), height, width, thread_count, report,
                               provisional_labels.labels());
            clear_frame(label_plane.labels(), height, width);
            BoundaryHistogram boundary_histogram;
            max_label = trace_contours(label_plane.labels(), source_plane.samples(), MissingPixels{}, height, width,
                                       TRACE_STEP_LIMIT, boundary_histogram, thread_count, report);
            // The size is known only once tracing has returned the highest label. Labels index the
            // table directly, so 600 regions need 601 entries, 0 to 600.
            mf_region.assign(static_cast<size_t>(max_label) + 1, NEVER_WRITTEN);
            select_region_values(boundary_histogram, max_label, mf_region.data(), report);
            // The histogram can go here because filling reads only mf_region.
            release_boundary_histogram(boundary_histogram);
            fill_regions(label_plane.labels(), fill_plane.samples(), height, width, mf_region.data(), max_label,
                         thread_count, report);
            merge_and_fill_gaps(source_plane.samples(), fill_plane.samples(), MissingPixels{}, height, width,
                                thread_count);
        });

        ASSERT_EQ(max_label, region_count);
        const std::string count = std::to_string(region_count);
        // The newlines on both sides make the whole line match, so 600 is not found inside 1600 or
        // 6000.
        EXPECT_NE(report.find("\nRegion No.=" + count + "\n"), std::string::npos);
        EXPECT_NE(report.find("\nMax_Label_Number=" + count + "\n"), std::string::npos);
        EXPECT_NE(report.find("\nL_NO=" + count + " 1 0\ne_boundry=Max_L_NO=" + count + "\nmf_region[1]="),
                  std::string::npos);
        EXPECT_NE(report.find("\nmf_region[" + count + "]="), std::string::npos);

        // Starting from the source picture means that pixels without a label must come out
        // unchanged.
        Rows expected = boxed_regions_picture(grid.cell_rows, grid.cell_columns);
        const Rows labels = boxed_regions_labels(grid.cell_rows, grid.cell_columns);
        for (int32_t row = 0; row < height; ++row)
            for (int32_t column = 0; column < width; ++column)
                if (labels[row][column] > 0)
                    expected[row][column] = boxed_ring_gray(static_cast<int32_t>(labels[row][column]));
        EXPECT_TRUE(same_samples(fill_plane.rows(), expected));
    }
}

INSTANTIATE_TEST_SUITE_P(Grids, ManyRegions, testing::Values(GridCase{20, 30}, GridCase{30, 40}),
                         [](const testing::TestParamInfo<GridCase>& info) {
                             // Test names must be unique within the suite, so two grids with equal
                             // products, such as 20 by 30 and 30 by 20, would clash.
                             return std::to_string(info.param.cell_rows * info.param.cell_columns) + "_regions";
                         });

}  // namespace

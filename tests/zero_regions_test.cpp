// Labelling of the black areas and clearing of the frame: which areas become regions, how they
// are numbered, the count window that leaves out the bottom row and the right column, and the
// report lines.
#include "regions/zero_regions.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/report.h"
#include "tests/support/named_cases.h"
#include "tests/support/planes.h"

using namespace linefill::detail;

namespace {

// '#' is a black pixel, '.' a pixel of a gray line.
const std::map<char, float> PICTURE = {{'#', 0.0f}, {'.', 128.0f}};
const std::map<char, float> LABELS = {{'.', 0.0f}, {'1', 1.0f}, {'2', 2.0f}, {'3', 3.0f}};

struct Labelling {
    Rows labels;
    Rows provisional_labels;
    std::string report;
};

Labelling label_and_clear_on(const Rows& picture, int32_t thread_count)
{
    TestPlane source = plane_from_rows(picture);
    TestPlane provisional_labels = uniform_plane(source.height(), source.width(), NEVER_WRITTEN);
    TestPlane label_plane = uniform_plane(source.height(), source.width(), NEVER_WRITTEN);
    const std::string report = console_output_of([&](ReportLines& report) {
        label_zero_regions(source.samples(), label_plane.labels(), source.height(), source.width(), thread_count,
                           report, provisional_labels.labels());
        clear_frame(label_plane.labels(), source.height(), source.width());
    });
    return {label_plane.rows(), provisional_labels.rows(), report};
}

// The labelling on one thread, after checking that every other thread count gives the same.
Labelling label_and_clear(const Rows& picture)
{
    const Labelling one_thread = label_and_clear_on(picture, 1);
    for (int32_t thread_count : thread_counts_to_test()) {
        const Labelling result = label_and_clear_on(picture, thread_count);
        EXPECT_TRUE(same_samples(result.labels, one_thread.labels)) << thread_count << " threads";
        EXPECT_TRUE(same_samples(result.provisional_labels, one_thread.provisional_labels))
            << thread_count << " threads";
        EXPECT_EQ(result.report, one_thread.report) << thread_count << " threads";
    }
    return one_thread;
}

std::string report_for(int region_count)
{
    return std::string(LABELLING_HEADING) + "\nRegion No.=" + std::to_string(region_count) + "\n";
}

struct LabellingCase : NamedCase {
    std::vector<std::string> picture;
    std::vector<std::string> labels;
    int region_count;
};

class LabellingCases : public testing::TestWithParam<LabellingCase> {};

TEST_P(LabellingCases, NumbersTheRegionsThatCountMoreThanFivePixels)
{
    const LabellingCase& example = GetParam();
    const Labelling result = label_and_clear(rows_from_strings(example.picture, PICTURE));
    EXPECT_TRUE(same_samples(result.labels, rows_from_strings(example.labels, LABELS)));
    EXPECT_EQ(result.report, report_for(example.region_count));
}

const LabellingCase LABELLING_CASES[] = {
    {"no_black_pixel", {".....", ".....", ".....", "....."}, {".....", ".....", ".....", "....."}, 0},
    {"five_pixels_are_dropped",
     {".......", ".##....", ".##....", ".#.....", "......."},
     {".......", ".......", ".......", ".......", "......."},
     0},
    {"six_pixels_make_a_region",
     {".......", ".##....", ".##....", ".##....", "......."},
     {".......", ".11....", ".11....", ".11....", "......."},
     1},
    {"bottom_row_is_not_counted",
     {".......", "..##...", "..##...", "..#....", "..#...."},
     {".......", ".......", ".......", ".......", "......."},
     0},
    {"right_column_is_not_counted",
     {".......", "....##.", "....###", ".....#.", "......."},
     {".......", ".......", ".......", ".......", "......."},
     0},
    {"top_row_pixel_lends_its_label_and_counts",
     {"..#....", "..##...", "..##...", "..#....", "......."},
     {".......", "..11...", "..11...", "..1....", "......."},
     1},
    {"left_column_pixel_first_in_raster_order_counts",
     {".......", "#......", ".##....", ".##....", ".#.....", "......."},
     {".......", ".......", ".11....", ".11....", ".1.....", "......."},
     1},
    {"left_column_pixel_after_the_interior_keeps_its_own_label",
     {".......", ".##....", "###....", ".#.....", ".......", "......."},
     {".......", ".......", ".......", ".......", ".......", "......."},
     0},
    {"corner_contact_joins",
     {".........", ".###.....", ".###.....", ".###.....", "....###..", "....###..", "....###..", "........."},
     {".........", ".111.....", ".111.....", ".111.....", "....111..", "....111..", "....111..", "........."},
     1},
    {"contact_through_the_frame_does_not_join",
     {"..###....", "..#.#....", "..#.#....", "..#.#....", "........."},
     {".........", ".........", ".........", ".........", "........."},
     0},
    {"one_frame_pixel_touching_both_columns_joins_them",
     {"...#.....", "..#.#....", "..#.#....", "..#.#....", "........."},
     {".........", "..1.1....", "..1.1....", "..1.1....", "........."},
     1},
    {"all_black", {"#####", "#####", "#####", "#####"}, {".....", ".111.", ".111.", "....."}, 1},
    {"two_rows_have_no_interior", {"########", "########"}, {"........", "........"}, 0},
    {"two_columns_have_no_interior",
     {"##", "##", "##", "##", "##", "##", "##", "##"},
     {"..", "..", "..", "..", "..", "..", "..", ".."},
     0},
    {"single_black_pixel_picture", {"#"}, {"."}, 0},
    {"empty_picture", {}, {}, 0},
    {"numbered_by_first_pixel_in_raster_order",
     {"...........", ".......##..", "..##...##..", "..##...##..", "..##.......", "..........."},
     {"...........", ".......11..", "..22...11..", "..22...11..", "..22.......", "..........."},
     2},
    {"dropped_area_leaves_no_gap",
     {"............", ".###.#.###..", ".###...###..", "............"},
     {"............", ".111...222..", ".111...222..", "............"},
     2},
    // The lowest label has to travel round every turn, which takes several settling cycles.
    {"spiral_settles_to_one_region",
     {".............", ".###########.", "...........#.", ".#########.#.", ".#.......#.#.", ".#.#####.#.#.",
      ".#.#...#.#.#.", ".#.#.###.#.#.", ".#.#.....#.#.", ".#.#######.#.", ".#.........#.", ".###########.",
      "............."},
     {".............", ".11111111111.", "...........1.", ".111111111.1.", ".1.......1.1.", ".1.11111.1.1.",
      ".1.1...1.1.1.", ".1.1.111.1.1.", ".1.1.....1.1.", ".1.1111111.1.", ".1.........1.", ".11111111111.",
      "............."},
     1},
};

INSTANTIATE_TEST_SUITE_P(Pictures, LabellingCases, testing::ValuesIn(LABELLING_CASES),
                         testing::PrintToStringParamName());

TEST(LabelZeroRegions, ReportsWithTheBig5HeadingBytes)
{
    const Labelling result =
        label_and_clear(rows_from_strings({".......", ".##....", ".##....", ".##....", "......."}, PICTURE));
    const unsigned char heading[] = {0x28, 0x32, 0x29, 0x2E, 0xBF, 0xE9, 0xA5, 0x58, 0xA6, 0x55,
                                     0xB0, 0xCF, 0xB0, 0xEC, 0x28, 0xBD, 0x73, 0xB8, 0xB9, 0x20,
                                     0xA4, 0xCE, 0x20, 0xAD, 0xB1, 0xBF, 0x6E, 0x29};
    const std::string expected =
        std::string(reinterpret_cast<const char*>(heading), sizeof heading) + "\nRegion No.=1\n";
    EXPECT_EQ(result.report, expected);
}

TEST(LabelZeroRegions, WritesTheLabelPlaneInsideTheCountWindowOnly)
{
    for (int32_t thread_count : thread_counts_to_test()) {
        TestPlane source = plane_from_rows(rows_from_strings({"######", "######", "######", "######"}, PICTURE));
        TestPlane provisional_labels = uniform_plane(4, 6, NEVER_WRITTEN);
        TestPlane label_plane = uniform_plane(4, 6, NEVER_WRITTEN);
        console_output_of([&](ReportLines& report) {
            label_zero_regions(source.samples(), label_plane.labels(), 4, 6, thread_count, report,
                               provisional_labels.labels());
        });

        // The top-left pixel counts for region 1 with the interior; the other frame pixels inside
        // the window keep labels of their own that count 1 and so are cleared.
        const float u = NEVER_WRITTEN;
        EXPECT_TRUE(same_samples(label_plane.rows(),
                                 {{1, 0, 0, 0, 0, u}, {0, 1, 1, 1, 1, u}, {0, 1, 1, 1, 1, u}, {u, u, u, u, u, u}}))
            << thread_count << " threads";
    }
}

TEST(LabelZeroRegions, NumbersMoreThanAThousandRegions)
{
    const Labelling result = label_and_clear(boxed_regions_picture(30, 40));
    EXPECT_TRUE(same_samples(result.labels, boxed_regions_labels(30, 40)));
    EXPECT_EQ(result.report, report_for(1200));
}

struct FrameCase : NamedCase {
    Rows before;
    Rows after;
};

class ClearFrameCases : public testing::TestWithParam<FrameCase> {};

TEST_P(ClearFrameCases, ZeroesTheFrameAndKeepsTheInterior)
{
    TestPlane plane = plane_from_rows(GetParam().before);
    clear_frame(plane.labels(), plane.height(), plane.width());
    EXPECT_TRUE(same_samples(plane.rows(), GetParam().after));
}

const FrameCase FRAME_CASES[] = {
    {"four_by_five",
     {{1, 2, 3, 4, 5}, {6, 7, 8, 9, 1}, {2, 3, 4, 5, 6}, {7, 8, 9, 1, 2}},
     {{0, 0, 0, 0, 0}, {0, 7, 8, 9, 0}, {0, 3, 4, 5, 0}, {0, 0, 0, 0, 0}}},
    {"one_row", {{1, 2, 3, 4}}, {{0, 0, 0, 0}}},
    {"one_column", {{1}, {2}, {3}}, {{0}, {0}, {0}}},
    {"three_by_three", {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}}, {{0, 0, 0}, {0, 5, 0}, {0, 0, 0}}},
};

INSTANTIATE_TEST_SUITE_P(Planes, ClearFrameCases, testing::ValuesIn(FRAME_CASES), testing::PrintToStringParamName());

}  // namespace

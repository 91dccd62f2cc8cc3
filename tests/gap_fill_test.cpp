// Overlay and gap fill: the merge of the painted regions into the input picture, and the search
// that closes every pixel still 0 from the nearest positive pixel in its row or column, with its
// distance limit, its order at equal distance, the picture's border and no chaining.
#include "fill/gap_fill.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/named_cases.h"
#include "tests/support/planes.h"

using namespace linefill::detail;

namespace {

struct Result {
    Rows source;
    Rows fill;
};

Result merge_and_fill_on(const Rows& source, const Rows& fill, int32_t thread_count)
{
    TestPlane source_plane = plane_from_rows(source);
    TestPlane fill_plane = plane_from_rows(fill);
    merge_and_fill_gaps(source_plane.plane(), fill_plane.plane(), source_plane.height(), source_plane.width(),
                        thread_count);
    return {source_plane.rows, fill_plane.rows};
}

// The result on one thread, after checking that every other thread count gives the same.
Result merge_and_fill(const Rows& source, const Rows& fill)
{
    const Result one_thread = merge_and_fill_on(source, fill, 1);
    for (int32_t thread_count : thread_counts_to_test()) {
        const Result result = merge_and_fill_on(source, fill, thread_count);
        EXPECT_TRUE(same_samples(result.source, one_thread.source)) << thread_count << " threads";
        EXPECT_TRUE(same_samples(result.fill, one_thread.fill)) << thread_count << " threads";
    }
    return one_thread;
}

Rows zeros_like(const Rows& picture)
{
    return Rows(picture.size(), std::vector<float>(picture.empty() ? 0 : picture.front().size(), 0.0f));
}

// Gap fill alone: nothing is painted, so the merged picture is the input picture.
Rows fill_gaps(const Rows& picture)
{
    const Result result = merge_and_fill(picture, zeros_like(picture));
    EXPECT_TRUE(same_samples(result.source, picture)) << "the source plane holds the merged picture";
    return result.fill;
}

TEST(MergeAndFillGaps, AddsThePaintedRegionsToTheInputAndKeepsTheSumInBothPlanes)
{
    const Result result = merge_and_fill({{0, 0, 50}, {0, -1, 60}}, {{120, 0, 0}, {0, 0, 0}});
    EXPECT_TRUE(same_samples(result.source, {{120, 0, 50}, {0, -1, 60}}));
    // The missing pixel (-1) is neither searched for nor taken.
    EXPECT_TRUE(same_samples(result.fill, {{120, 120, 50}, {120, -1, 60}}));
}

struct PictureCase : NamedCase {
    Rows picture;
    Rows expected;
};

class GapPictures : public testing::TestWithParam<PictureCase> {};

TEST_P(GapPictures, ClosesZeroPixelsFromTheNearestPositiveOne)
{
    EXPECT_TRUE(same_samples(fill_gaps(GetParam().picture), GetParam().expected));
}

Rows row_with_value_at_its_start(int32_t width)
{
    Rows picture(1, std::vector<float>(static_cast<size_t>(width), 0.0f));
    picture[0][0] = 7;
    return picture;
}

Rows transposed(const Rows& picture)
{
    Rows result(picture.front().size(), std::vector<float>(picture.size()));
    for (size_t row = 0; row < picture.size(); ++row)
        for (size_t column = 0; column < picture[row].size(); ++column) result[column][row] = picture[row][column];
    return result;
}

// Column 499 is found, 500 and beyond are not; if filled pixels were candidates the value
// would creep on past the limit.
Rows row_filled_up_to_the_limit(int32_t width)
{
    Rows expected(1, std::vector<float>(static_cast<size_t>(width), 0.0f));
    for (int32_t column = 0; column <= 499; ++column) expected[0][column] = 7;
    return expected;
}

const PictureCase GAP_PICTURES[] = {
    {"without_positive_pixels", {{0, 0, 0}, {0, 0, 0}}, {{0, 0, 0}, {0, 0, 0}}},
    // The centre has positive pixels on its diagonals only; its row and column are filled in
    // the same pass but never serve as candidates.
    {"diagonals_are_no_candidates_and_fill_is_not_chained",
     {{5, 0, 6}, {0, 0, 0}, {7, 0, 8}},
     {{5, 5, 6}, {7, 0, 8}, {7, 7, 8}}},
    {"run_takes_the_nearer_end_and_the_middle_takes_the_left",
     {{10, 0, 0, 0, 0, 0, 20}},
     {{10, 10, 10, 10, 20, 20, 20}}},
    {"one_pixel_wide_searches_its_column", {{10}, {0}, {0}, {20}}, {{10}, {10}, {20}, {20}}},
    {"region_of_value_zero_is_closed_from_its_contour",
     {{30, 30, 30, 30, 30}, {10, 0, 0, 0, 20}, {10, 0, 0, 0, 20}, {10, 0, 0, 0, 20}, {40, 40, 40, 40, 40}},
     {{30, 30, 30, 30, 30}, {10, 10, 30, 20, 20}, {10, 10, 10, 20, 20}, {10, 10, 40, 20, 20}, {40, 40, 40, 40, 40}}},
    {"row_search_stops_before_distance_500", row_with_value_at_its_start(502), row_filled_up_to_the_limit(502)},
    {"column_search_stops_before_distance_500", transposed(row_with_value_at_its_start(502)),
     transposed(row_filled_up_to_the_limit(502))},
    {"empty_picture", {}, {}},
};

INSTANTIATE_TEST_SUITE_P(Pictures, GapPictures, testing::ValuesIn(GAP_PICTURES), testing::PrintToStringParamName());

struct PositivePixel {
    int32_t row;
    int32_t column;
    float value;
};

struct PixelCase : NamedCase {
    int32_t height;
    int32_t width;
    std::vector<PositivePixel> positives;
    int32_t row;
    int32_t column;
    float expected;
};

class GapPixels : public testing::TestWithParam<PixelCase> {};

TEST_P(GapPixels, TakesTheCandidateThatComesFirst)
{
    const PixelCase& example = GetParam();
    Rows picture(static_cast<size_t>(example.height), std::vector<float>(static_cast<size_t>(example.width), 0.0f));
    for (const PositivePixel& pixel : example.positives) picture[pixel.row][pixel.column] = pixel.value;
    EXPECT_EQ(fill_gaps(picture)[example.row][example.column], example.expected);
}

const PixelCase GAP_PIXELS[] = {
    {"left_wins_a_tie", 5, 5, {{2, 0, 1}, {2, 4, 2}, {4, 2, 3}, {0, 2, 4}}, 2, 2, 1},
    {"right_wins_a_tie_without_left", 5, 5, {{2, 4, 2}, {4, 2, 3}, {0, 2, 4}}, 2, 2, 2},
    {"below_wins_a_tie_with_above", 5, 5, {{4, 2, 3}, {0, 2, 4}}, 2, 2, 3},
    {"above_alone", 5, 5, {{0, 2, 4}}, 2, 2, 4},
    {"right_before_above_at_three", 7, 7, {{3, 6, 2}, {0, 3, 4}}, 3, 3, 2},
    {"nearer_above_before_farther_left", 7, 7, {{1, 3, 4}, {3, 0, 1}}, 3, 3, 4},
    {"top_left_corner_searches_right_and_down", 4, 4, {{0, 3, 9}, {2, 0, 6}}, 0, 0, 6},
    {"bottom_right_corner_searches_left_and_up", 4, 4, {{3, 0, 9}, {0, 3, 6}}, 3, 3, 9},
    {"column_zero_searches_right", 3, 6, {{1, 5, 9}}, 1, 0, 9},
    {"row_zero_searches_down", 6, 3, {{5, 1, 9}}, 0, 1, 9},
    {"distance_499_is_found", 1, 600, {{0, 550, 9}}, 0, 51, 9},
    {"distance_500_is_not", 1, 600, {{0, 550, 9}}, 0, 50, 0},
    {"distance_499_is_found_below", 600, 1, {{550, 0, 9}}, 51, 0, 9},
    {"distance_500_is_not_below", 600, 1, {{550, 0, 9}}, 50, 0, 0},
    {"distance_499_is_found_above", 600, 1, {{50, 0, 9}}, 549, 0, 9},
    {"distance_500_is_not_above", 600, 1, {{50, 0, 9}}, 550, 0, 0},
    {"nearest_of_two_above", 600, 1, {{10, 0, 8}, {300, 0, 9}}, 599, 0, 9},
};

INSTANTIATE_TEST_SUITE_P(Pixels, GapPixels, testing::ValuesIn(GAP_PIXELS), testing::PrintToStringParamName());

}  // namespace

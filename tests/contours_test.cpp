// Contour tracing: the highest label and its report, the counts each walk makes and the gray
// values the histogram keeps per region, for shapes whose walks can be followed by hand:
// blocks, runs, diagonals, branches, steps without a move, the step limit and pixels missing
// from a truncated file.
#include "regions/contours.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "common/report.h"
#include "tests/support/gray_sets.h"
#include "tests/support/named_cases.h"
#include "tests/support/planes.h"

using namespace linefill::detail;

namespace {

const std::map<char, float> LABELS = {{'.', 0.0f}, {'1', 1.0f}, {'2', 2.0f}, {'3', 3.0f}};

// The pixels missing from a short file are the -1 of the grays, wherever the cases put them.
struct MissingAt {
    const Rows& grays;
};

bool is_missing(const MissingAt& missing, int32_t row, int32_t column) { return missing.grays[row][column] == -1.0f; }

// What one label's walk counted: gray value -> how many steps counted it.
using Column = std::map<int32_t, float>;
// The gray values the histogram holds for one label.
using Grays = std::set<int32_t>;

struct Tracing {
    int32_t max_label = 0;
    int32_t histogram_labels = 0;
    std::vector<Grays> grays;    // entry L for label L, from the histogram; entry 0 stays empty
    std::vector<Column> counts;  // entry L for label L, each walk followed on its own
    std::string report;
};

// The rightmost pixel of the topmost interior row that holds the label, as (row, column).
std::pair<int32_t, int32_t> start_of(const Rows& labels, float label)
{
    const auto height = static_cast<int32_t>(labels.size());
    for (int32_t row = 1; row < height - 1; ++row)
        for (auto column = static_cast<int32_t>(labels[row].size()) - 2; column >= 1; --column)
            if (labels[row][column] == label) return {row, column};
    return {0, 0};
}

Tracing trace(const Rows& labels, const Rows& grays)
{
    TestPlane label_plane = plane_from_rows(labels);
    TestPlane source_plane = plane_from_rows(grays);
    const MissingAt missing{grays};
    Tracing result;
    GraySets histogram;
    result.report = console_output_of([&](ReportLines& report) {
        result.max_label = trace_contours(label_plane.labels(), source_plane.samples(), missing, label_plane.height(),
                                          label_plane.width(), TRACE_STEP_LIMIT, histogram, 1, report);
    });
    result.histogram_labels = static_cast<int32_t>(histogram.sets.size());
    result.grays.resize(static_cast<size_t>(result.max_label) + 1);
    result.counts.resize(static_cast<size_t>(result.max_label) + 1);
    for (int32_t label = 1; label <= result.max_label; ++label) {
        for (int32_t gray = 0; gray < 256; ++gray)
            if (gray_counted(histogram, gray, label)) result.grays[label].insert(gray);
        const auto [start_row, start_column] = start_of(labels, static_cast<float>(label));
        if (start_row == 0) continue;
        int32_t last_gray = 0;
        follow_contour(label_plane.labels(), source_plane.samples(), missing, start_row, start_column, label,
                       TRACE_STEP_LIMIT, last_gray, [&](int32_t gray) { result.counts[label][gray] += 1.0f; });
    }
    EXPECT_TRUE(same_samples(label_plane.rows(), labels)) << "the label plane is only read";
    EXPECT_TRUE(same_samples(source_plane.rows(), grays)) << "the source plane is only read";

    // The scans and the walks in strips record the same grays for every label.
    for (int32_t thread_count : thread_counts_to_test()) {
        GraySets in_strips;
        const std::string report = console_output_of([&](ReportLines& lines) {
            trace_contours(label_plane.labels(), source_plane.samples(), missing, label_plane.height(),
                           label_plane.width(), TRACE_STEP_LIMIT, in_strips, thread_count, lines);
        });
        EXPECT_EQ(report, result.report) << thread_count << " threads";
        for (int32_t label = 1; label <= result.max_label; ++label)
            for (int32_t gray = 0; gray < 256; ++gray)
                EXPECT_EQ(gray_counted(in_strips, gray, label), result.grays[label].count(gray) == 1)
                    << thread_count << " threads, label " << label << ", gray " << gray;
    }
    return result;
}

Grays grays_of(const Column& counts)
{
    Grays grays;
    for (const auto& [gray, count] : counts) grays.insert(gray);
    return grays;
}

Rows gray_everywhere(const Rows& labels, float gray)
{
    return Rows(labels.size(), std::vector<float>(labels.empty() ? 0 : labels.front().size(), gray));
}

struct GrayPixel {
    int32_t row;
    int32_t column;
    float gray;
};

struct WalkCase : NamedCase {
    std::vector<std::string> labels;
    float background_gray;
    std::vector<GrayPixel> other_grays;
    std::vector<Column> expected;  // entry L - 1 for label L
};

class WalkCases : public testing::TestWithParam<WalkCase> {};

TEST_P(WalkCases, CountsTheGrayRecordedLastAtEveryStep)
{
    const WalkCase& example = GetParam();
    const Rows labels = rows_from_strings(example.labels, LABELS);
    Rows grays = gray_everywhere(labels, example.background_gray);
    for (const GrayPixel& pixel : example.other_grays) grays[pixel.row][pixel.column] = pixel.gray;

    const Tracing result = trace(labels, grays);
    ASSERT_EQ(result.max_label, static_cast<int32_t>(example.expected.size()));
    EXPECT_EQ(result.histogram_labels, result.max_label + 1);
    for (int32_t label = 1; label <= result.max_label; ++label) {
        EXPECT_EQ(result.counts[label], example.expected[label - 1]) << "label " << label;
        EXPECT_EQ(result.grays[label], grays_of(example.expected[label - 1])) << "label " << label;
    }
}

const std::vector<std::string> BLOCK = {"......", ".1111.", ".1111.", ".1111.", ".1111.", "......"};

// A block with a pixel hanging off its bottom right corner: the step onto that pixel moves at
// its first try and so records nothing, and the step at the hanging pixel makes no move.
const std::vector<std::string> HANGING_CORNER = {"......", ".11...", ".11...", "...1..", "......"};

const WalkCase WALK_CASES[] = {
    // Round the block in 12 steps; the 12th stands on the start and is not counted.
    {"four_by_four_block", BLOCK, 100.0f, {}, {{{100, 11.0f}}}},
    {"four_by_four_block_beside_a_black_edge", BLOCK, 0.0f, {}, {{{0, 11.0f}}}},
    // One black pixel of the frame above the region is recorded by a single counted step: black
    // contact must not need more than one.
    {"black_counted_once",
     {".......", ".1111..", ".1111..", ".1111..", ".......", "......."},
     100.0f,
     {{0, 2, 0.0f}},
     {{{0, 1.0f}, {100, 8.0f}}}},
    {"run_of_two", {"....", ".11.", "...."}, 100.0f, {}, {{{100, 1.0f}}}},
    {"run_of_three", {".....", ".111.", "....."}, 100.0f, {}, {{{100, 3.0f}}}},
    {"run_of_six", {"........", ".111111.", "........"}, 100.0f, {}, {{{100, 9.0f}}}},
    {"diagonal_run_of_six",
     {"........", ".1......", "..1.....", "...1....", "....1...", ".....1..", "......1.", "........"},
     100.0f,
     {},
     {{{100, 10.0f}}}},
    {"single_pixel", {"...", ".1.", "..."}, 100.0f, {}, {{}}},
    // The walk goes down the left branch and back to the start; the right branch, beside gray
    // 200, is never visited.
    {"start_joins_two_branches",
     {".........", "....1....", "...1.1...", "..1...1..", ".1.....1.", "........."},
     100.0f,
     {{0, 5, 200}, {0, 6, 200}, {0, 7, 200}, {0, 8, 200}, {1, 5, 200}, {1, 6, 200}, {1, 7, 200}, {1, 8, 200},
      {2, 5, 200}, {2, 6, 200}, {2, 7, 200}, {2, 8, 200}, {3, 5, 200}, {3, 6, 200}, {3, 7, 200}, {3, 8, 200},
      {4, 5, 200}, {4, 6, 200}, {4, 7, 200}, {4, 8, 200}, {5, 5, 200}, {5, 6, 200}, {5, 7, 200}, {5, 8, 200}},
     {{{100, 5.0f}}}},
    {"step_without_a_record_counts_the_previous_gray_again",
     HANGING_CORNER,
     100.0f,
     {{3, 2, 50}},
     {{{50, 2.0f}, {100, 4.0f}}}},
    // Another label ends the tries without a move: label 1 stops in front of label 2 at every
    // step until the limit, and the single pixel of label 2 stops at once.
    {"other_label_ends_the_tries",
     {".....", ".211.", "....."},
     100.0f,
     {{0, 2, 10}, {0, 1, 20}},
     {{{10, 1.0f}, {20, 8999.0f}}, {}}},
    // A pixel missing from a truncated file is recorded like any other background pixel, but
    // a step that counts it counts nowhere.
    {"missing_pixel_counted_last_in_a_step", BLOCK, 100.0f, {{2, 0, -1}}, {{{100, 10.0f}}}},
    {"missing_pixel_overwritten_in_its_step", BLOCK, 100.0f, {{0, 0, -1}}, {{{100, 11.0f}}}},
    {"missing_pixel_recorded_only_at_the_stopping_step", BLOCK, 100.0f, {{1, 5, -1}}, {{{100, 11.0f}}}},
    {"missing_pixel_recorded_again_by_a_step_without_a_record", HANGING_CORNER, 100.0f, {{3, 2, -1}}, {{{100, 4.0f}}}},
    {"only_missing_pixels_around", BLOCK, -1.0f, {}, {{}}},
};

INSTANTIATE_TEST_SUITE_P(Shapes, WalkCases, testing::ValuesIn(WALK_CASES), testing::PrintToStringParamName());

TEST(TraceContours, ReportsWithTheBig5HeadingBytesAndTheHighestLabel)
{
    const Rows labels = rows_from_strings({".....", ".2.3.", ".....", ".1...", "....."}, LABELS);
    const Tracing result = trace(labels, gray_everywhere(labels, 100.0f));
    const unsigned char heading[] = {0x28, 0x33, 0x29, 0x2E, 0xB0, 0xE9, 0xBF, 0xEF, 0xAA, 0xAB, 0xC5,
                                     0xE9, 0x20, 0xA8, 0xC3, 0xAD, 0x70, 0xBF, 0xFD, 0xA9, 0x50, 0xAA,
                                     0xF8, 0x20, 0x43, 0x6F, 0x6E, 0x74, 0x6F, 0x75, 0x72};
    EXPECT_EQ(result.report,
              std::string(reinterpret_cast<const char*>(heading), sizeof heading) + "\nMax_Label_Number=3\n");
    EXPECT_EQ(result.max_label, 3);
}

TEST(TraceContours, WithoutLabelsReportsZeroAndWalksNothing)
{
    for (const Rows& labels : {Rows{{0, 0, 0}, {0, 0, 0}, {0, 0, 0}}, Rows{}}) {
        const Tracing result = trace(labels, gray_everywhere(labels, 100.0f));
        EXPECT_EQ(result.max_label, 0);
        EXPECT_EQ(result.histogram_labels, 1);
        EXPECT_EQ(result.report, std::string(CONTOUR_HEADING) + "\nMax_Label_Number=0\n");
    }
}

// A run of m pixels comes back to its start at step 2m - 2, which is not counted.
TEST(TraceContours, StopsAfterTheStepLimit)
{
    const std::pair<int32_t, float> runs[] = {{4501, 8999.0f}, {4502, 9000.0f}, {4600, 9000.0f}};
    for (const auto& [run_length, expected_count] : runs) {
        Rows labels(3, std::vector<float>(static_cast<size_t>(run_length) + 2, 0.0f));
        for (int32_t column = 1; column <= run_length; ++column) labels[1][column] = 1.0f;
        const Tracing result = trace(labels, gray_everywhere(labels, 100.0f));
        EXPECT_EQ(result.counts[1], (Column{{100, expected_count}})) << "run of " << run_length;
        EXPECT_EQ(result.grays[1], (Grays{100})) << "run of " << run_length;
    }
}

// The histogram is sized for the labels alone, so any access past it shows under the sanitizers.
TEST(TraceContours, GivesEveryLabelAnEntryBeyondAThousand)
{
    const Tracing result = trace(boxed_regions_labels(30, 40), boxed_regions_picture(30, 40));
    ASSERT_EQ(result.max_label, 1200);
    EXPECT_EQ(result.histogram_labels, 1201);
    // Round a 2 x 3 block in 6 steps, the last on the start.
    for (int32_t label = 1; label <= 1200; ++label) {
        const auto ring = static_cast<int32_t>(boxed_ring_gray(label));
        EXPECT_EQ(result.counts[label], (Column{{ring, 5.0f}})) << "label " << label;
        EXPECT_EQ(result.grays[label], (Grays{ring})) << "label " << label;
    }
}

}  // namespace

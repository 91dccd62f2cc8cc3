// The cleaning against drawings as tools make them: each family drawn aliased on exactly-0 ground
// (the truth) and soft, noisy or in ink on the same geometry; the filled truth and the filled
// cleaned picture must agree on nearly every painted area. Also the thin faint line that must
// stay closed, and the same bytes on any number of threads.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "cleanup/clean.h"
#include "common/strips.h"
#include "linefill/linefill.h"
#include "tests/support/named_cases.h"
#include "tests/support/soft_drawings.h"

using namespace linefill::detail;

namespace {

constexpr int32_t WIDTH = 400;
constexpr int32_t HEIGHT = 300;
constexpr uint32_t SEEDS[] = {1, 2, 3};

linefill::GrayView view_of(const GrayPicture& picture)
{
    return {picture.samples.data(), picture.width, picture.height, picture.width};
}

GrayPicture cleaned(GrayPicture picture, int32_t thread_count, CleanReport& report)
{
    clean_drawing(picture.samples.data(), picture.width, picture.height, picture.width, thread_count, report);
    return picture;
}

struct Agreement {
    int32_t areas = 0;
    int32_t agreeing = 0;
};

// The areas the truth paints that the cleaned picture paints with the same gray (within
// gray_tolerance) on at least 98 % of their inner pixels, those two pixels or more from the
// area's border.
Agreement agreement(const GrayPicture& truth, const GrayPicture& cleaned_picture, int32_t gray_tolerance)
{
    linefill::FillOptions explained;
    explained.explain = true;
    linefill::Filled truth_filled = linefill::fill(view_of(truth), explained);
    linefill::Filled cleaned_filled = linefill::fill(view_of(cleaned_picture));
    const std::vector<int32_t>& labels = truth_filled.explanation.labels;
    std::vector<int64_t> inner(truth_filled.explanation.records.size() + 1, 0);
    std::vector<int64_t> same(inner.size(), 0);
    for (int32_t row = 2; row < HEIGHT - 2; ++row) {
        for (int32_t column = 2; column < WIDTH - 2; ++column) {
            size_t at = static_cast<size_t>(row * WIDTH + column);
            int32_t label = labels[at];
            if (label == 0) continue;
            bool is_inner = true;
            for (int32_t dy = -2; dy <= 2 && is_inner; ++dy) {
                for (int32_t dx = -2; dx <= 2; ++dx) is_inner = is_inner && labels[at + dy * WIDTH + dx] == label;
            }
            if (!is_inner) continue;
            ++inner[static_cast<size_t>(label)];
            if (std::abs(cleaned_filled.pixels[at] - truth_filled.pixels[at]) <= gray_tolerance)
                ++same[static_cast<size_t>(label)];
        }
    }
    Agreement result;
    for (const linefill::RegionRecord& record : truth_filled.explanation.records) {
        size_t label = static_cast<size_t>(record.label);
        if (record.value == 0 || inner[label] == 0) continue;
        ++result.areas;
        if (same[label] * 100 >= inner[label] * 98) ++result.agreeing;
    }
    return result;
}

struct Variant : NamedCase {
    std::function<GrayPicture(const Drawing&, uint32_t)> make;
    int32_t gray_tolerance;
};

const Variant VARIANTS[] = {
    {{"anti_aliased_png"}, [](const Drawing& d, uint32_t) { return anti_aliased(d); }, 0},
    {{"softened_png"}, [](const Drawing& d, uint32_t) { return softened(d); }, 0},
    {{"ink_png"}, [](const Drawing& d, uint32_t seed) { return inverted(on_paper(d, 0, 0, seed)); }, 0},
    {{"scanned_ink_png"}, [](const Drawing& d, uint32_t seed) { return inverted(on_paper(d, 14, 4, seed)); }, 3},
    {{"jpeg_95"}, [](const Drawing& d, uint32_t) { return through_jpeg(anti_aliased(d), 95); }, 3},
    {{"jpeg_90"}, [](const Drawing& d, uint32_t) { return through_jpeg(anti_aliased(d), 90); }, 3},
    {{"ink_jpeg_90"},
     [](const Drawing& d, uint32_t seed) { return inverted(through_jpeg(on_paper(d, 0, 0, seed), 90)); },
     3},
    {{"jpeg_75"}, [](const Drawing& d, uint32_t) { return through_jpeg(anti_aliased(d), 75); }, 3},
};

constexpr size_t VARIANT_COUNT = std::size(VARIANTS);

// The share of the truth's painted areas that must agree, for each variant in the order above.
// The aims are 99 % for the PNG variants and 95 % for JPEG 90; where a family falls short of
// them the figure is the one measured, so that the test still catches the cleaning getting worse.
struct Family : NamedCase {
    std::function<Drawing(int32_t, int32_t, uint32_t)> draw;
    std::array<double, VARIANT_COUNT> least_share;
};

const Family FAMILIES[] = {
    {{"shapes"}, draw_shapes, {0.99, 0.99, 0.99, 0.99, 0.95, 0.99, 0.99, 0.86}},
    {{"contours"}, draw_contour_map, {0.99, 0.99, 0.99, 0.99, 0.95, 0.99, 0.99, 0.73}},
    {{"letters"}, draw_letters, {0.99, 0.99, 0.99, 0.99, 0.95, 0.95, 0.95, 0.95}},
};

class CleanAccuracy : public testing::TestWithParam<Family> {};

TEST_P(CleanAccuracy, PaintsTheTruthsAreasInEveryVariant)
{
    std::vector<Drawing> drawings;
    for (uint32_t seed : SEEDS) drawings.push_back(GetParam().draw(WIDTH, HEIGHT, seed));
    for (size_t v = 0; v < VARIANT_COUNT; ++v) {
        const Variant& variant = VARIANTS[v];
        Agreement total;
        for (size_t i = 0; i < drawings.size(); ++i) {
            CleanReport report;
            GrayPicture picture = cleaned(variant.make(drawings[i], SEEDS[i]), 0, report);
            std::set<uint8_t> found(report.line_grays.begin(), report.line_grays.end());
            for (uint8_t sample : picture.samples) {
                ASSERT_TRUE(sample == 0 || found.count(sample)) << variant.name << " gave " << int{sample};
            }
            Agreement one = agreement(drawings[i].aliased, picture, variant.gray_tolerance);
            total.areas += one.areas;
            total.agreeing += one.agreeing;
        }
        double share = total.areas > 0 ? static_cast<double>(total.agreeing) / total.areas : 0.0;
        std::printf("clean %-9s %-17s %4d of %4d areas agree (%.1f %%)\n", GetParam().name, variant.name,
                    total.agreeing, total.areas, 100 * share);
        EXPECT_GE(total.areas, 15) << variant.name;
        EXPECT_GE(share, GetParam().least_share[v]) << variant.name;
    }
}

INSTANTIATE_TEST_SUITE_P(Families, CleanAccuracy, testing::ValuesIn(FAMILIES), testing::PrintToStringParamName());

void paint_box(GrayPicture& picture, int32_t top, int32_t left, int32_t bottom, int32_t right, uint8_t gray)
{
    for (int32_t row = top; row <= bottom; ++row)
        for (int32_t column = left; column <= right; ++column)
            picture.samples[static_cast<size_t>(row * picture.width + column)] = gray;
}

// A box's outline, two pixels wide.
void paint_outline(GrayPicture& picture, int32_t top, int32_t left, int32_t bottom, int32_t right, uint8_t gray)
{
    paint_box(picture, top, left, top + 1, right, gray);
    paint_box(picture, bottom - 1, left, bottom, right, gray);
    paint_box(picture, top, left, bottom, left + 1, gray);
    paint_box(picture, top, right - 1, bottom, right, gray);
}

// As a noisy picture gives it: the ground at 0 to 3, every line within 2 of its gray.
GrayPicture with_noise(GrayPicture picture)
{
    for (int32_t row = 0; row < picture.height; ++row)
        for (int32_t column = 0; column < picture.width; ++column) {
            uint8_t& sample = picture.samples[static_cast<size_t>(row * picture.width + column)];
            sample = sample == 0 ? static_cast<uint8_t>((row * 3 + column * 5) % 4)
                                 : static_cast<uint8_t>(sample + (row * 7 + column * 13) % 5 - 2);
        }
    return picture;
}

// A stretch of a line in the next line's gray, as JPEG leaves it, takes its line's gray; a line of
// another gray that touches a line stays a line of its own.
TEST(Clean, GivesALineOneGrayAndKeepsTouchingLinesApart)
{
    constexpr int32_t width = 120;
    constexpr int32_t height = 80;
    GrayPicture drawn{width, height, std::vector<uint8_t>(static_cast<size_t>(width * height), 0)};
    paint_outline(drawn, 10, 10, 50, 50, 150);
    paint_outline(drawn, 10, 60, 50, 110, 164);
    paint_box(drawn, 51, 80, 79, 81, 136);  // touches the second outline from below
    GrayPicture truth = drawn;
    paint_box(drawn, 10, 20, 11, 27, 164);  // a twentieth of the first outline
    // Drawn so, with no noise, a line of two grays is the drawing's own: no line is repainted.
    const GrayPicture exact = drawn;
    drawn = with_noise(drawn);
    // The outlines cross the strips' borders, and their sides meet in another strip than their own.
    for (int32_t thread_count : {1, 2, 3, available_thread_count()}) {
        CleanReport report;
        GrayPicture picture = cleaned(drawn, thread_count, report);
        EXPECT_EQ(picture.samples, truth.samples) << thread_count;
        EXPECT_GE(report.repainted_pixels, 16);  // and any that the specks' rounds gave the stretch
        CleanReport exact_report;
        cleaned(exact, thread_count, exact_report);
        EXPECT_EQ(exact_report.repainted_pixels, 0) << thread_count;
    }
}

// Lines of three grays touching, as contours meet where their levels crowd, so that no gray holds
// all but a tenth of the whole: a stretch in the next gray with its own line all round it still
// takes that line's gray, while a stretch between two lines of other grays than its own stays.
TEST(Clean, GivesAStretchItsLinesGrayWhereLinesOfManyGraysTouch)
{
    constexpr int32_t width = 120;
    constexpr int32_t height = 80;
    GrayPicture drawn{width, height, std::vector<uint8_t>(static_cast<size_t>(width * height), 0)};
    paint_outline(drawn, 10, 10, 60, 50, 150);
    paint_outline(drawn, 10, 51, 60, 90, 164);  // its left side touches the first outline's right side
    paint_box(drawn, 61, 56, 79, 58, 136);      // a short line touching the second from below: stays
    paint_box(drawn, 24, 49, 31, 50, 136);      // in the first outline's side, beside the second's: stays
    GrayPicture truth = drawn;
    paint_box(drawn, 10, 20, 11, 27, 164);  // in the first outline's top, away from the second
    paint_box(drawn, 59, 75, 60, 80, 150);  // in the second outline's bottom
    const GrayPicture noisy = with_noise(drawn);
    for (int32_t thread_count : {1, 2, 3, available_thread_count()}) {
        CleanReport report;
        GrayPicture picture = cleaned(noisy, thread_count, report);
        EXPECT_EQ(picture.samples, truth.samples) << thread_count;
        EXPECT_GE(report.repainted_pixels, 28) << thread_count;
    }
}

// Two lines a pixel apart, smoothed: the pixel between them holds the fringes of both, more than
// half the nearer line's gray, and stays ground; bright enough that one line must cover most of
// it, the lines touch there and it goes to one of them.
TEST(Clean, KeepsThePixelBetweenTwoLinesGroundUnlessOneCoversIt)
{
    constexpr int32_t width = 40;
    constexpr int32_t height = 60;
    struct Case {
        uint8_t between;
        bool ground;
    };
    for (const Case& gap : {Case{150, true}, Case{185, false}}) {
        // A row across the two lines: the fringe and core of a line of 208, the pixel between,
        // the core of a line of 192 and its fringe.
        const std::vector<uint8_t> across = {40, 208, 208, 208, gap.between, 189, 192, 192, 62};
        GrayPicture drawn{width, height, std::vector<uint8_t>(static_cast<size_t>(width * height), 0)};
        for (int32_t row = 5; row < height - 5; ++row)
            std::copy(across.begin(), across.end(), drawn.samples.begin() + row * width + 15);
        CleanReport report;
        const GrayPicture picture = cleaned(drawn, 0, report);
        for (int32_t row = 10; row < height - 10; ++row) {
            const uint8_t* cleaned_row = picture.samples.data() + row * width + 15;
            EXPECT_EQ(cleaned_row[2], 208) << row;
            const uint8_t middle = cleaned_row[4];
            EXPECT_TRUE(gap.ground ? middle == 0 : middle == 192 || middle == 208)
                << "between " << int{gap.between} << " became " << int{middle} << ", row " << row;
            EXPECT_EQ(cleaned_row[6], 192) << row;
        }
    }
}

// Two thick smoothed outlines a gray apart, as lines of two labels or two contour levels next to
// each other: each keeps its own gray, which its middle shows flat, and does not become the other.
TEST(Clean, KeepsThickLinesOfGraysALevelApartTwoLines)
{
    constexpr int32_t width = 160;
    constexpr int32_t height = 90;
    GrayPicture drawn{width, height, std::vector<uint8_t>(static_cast<size_t>(width * height), 0)};
    GrayPicture truth = drawn;  // the outlines' middles
    // A 3-pixel outline with a fringe of a pixel at a third of its gray either side: rings of a
    // pixel, one inside the other.
    auto soft_outline = [&](int32_t top, int32_t left, int32_t bottom, int32_t right, uint8_t gray) {
        for (int32_t ring = 0; ring < 5; ++ring) {
            const bool fringe = ring == 0 || ring == 4;
            for (GrayPicture* picture : {&drawn, &truth}) {
                const uint8_t value = !fringe ? gray : picture == &drawn ? static_cast<uint8_t>(gray / 3) : 0;
                paint_box(*picture, top + ring, left + ring, top + ring, right - ring, value);
                paint_box(*picture, bottom - ring, left + ring, bottom - ring, right - ring, value);
                paint_box(*picture, top + ring, left + ring, bottom - ring, left + ring, value);
                paint_box(*picture, top + ring, right - ring, bottom - ring, right - ring, value);
            }
        }
    };
    soft_outline(10, 10, 80, 75, 100);
    soft_outline(10, 85, 80, 150, 101);
    CleanReport report;
    const GrayPicture picture = cleaned(drawn, 0, report);
    EXPECT_EQ(report.line_grays, (std::vector<uint8_t>{100, 101}));
    for (size_t at = 0; at < truth.samples.size(); ++at) {
        if (truth.samples[at] != 0) {
            ASSERT_EQ(picture.samples[at], truth.samples[at]) << at;
        }
    }
    const linefill::Filled filled = linefill::fill(view_of(picture));
    EXPECT_EQ(filled.pixels[45 * width + 42], 100);
    EXPECT_EQ(filled.pixels[45 * width + 117], 101);
}

// A divider drawn over a panel's border and ending on it: its pixels there show its own gray
// exactly between the border's cores, and stay line, so that the border stays closed.
TEST(Clean, KeepsALineDrawnOverAnotherWhereItEndsOnIt)
{
    constexpr int32_t width = 60;
    constexpr int32_t height = 60;
    GrayPicture drawn{width, height, std::vector<uint8_t>(static_cast<size_t>(width * height), 0)};
    paint_box(drawn, 0, 19, height - 1, 19, 2);  // the border's fringes
    paint_box(drawn, 0, 23, height - 1, 23, 21);
    paint_box(drawn, 0, 20, height - 1, 22, 155);
    paint_box(drawn, 29, 0, 29, 18, 15);  // the divider's fringes, and the divider on top
    paint_box(drawn, 33, 0, 33, 18, 30);
    paint_box(drawn, 30, 0, 32, 22, 66);
    CleanReport report;
    const GrayPicture picture = cleaned(drawn, 0, report);
    for (int32_t row = 0; row < height; ++row) {
        const uint8_t* across = picture.samples.data() + row * width + 20;
        EXPECT_TRUE(across[0] != 0 || across[1] != 0 || across[2] != 0) << "the border is open on row " << row;
    }
    EXPECT_EQ(picture.samples[31 * width + 21], 66);
}

// A thin smoothed line ending on a line of a far brighter gray, as a dark divider on a light
// panel border: it takes its own brightest value, its stretch that runs between two rows (half
// its gray on two pixels) with it, not the border's, and still meets the border.
TEST(Clean, GivesAThinLineEndingOnAFarBrighterOneItsOwnGray)
{
    constexpr int32_t width = 50;
    constexpr int32_t height = 60;
    GrayPicture drawn{width, height, std::vector<uint8_t>(static_cast<size_t>(width * height), 0)};
    paint_box(drawn, 0, 20, height - 1, 20, 210);  // the border, and its fringe
    paint_box(drawn, 0, 21, height - 1, 21, 50);
    paint_box(drawn, 10, 0, 10, 19, 67);  // the divider, its middle third between two rows
    paint_box(drawn, 10, 7, 11, 13, 34);
    CleanReport report;
    const GrayPicture picture = cleaned(drawn, 0, report);
    for (int32_t row = 0; row < height; ++row) EXPECT_EQ(picture.samples[row * width + 20], 210) << row;
    for (int32_t column = 0; column < 19; ++column) EXPECT_EQ(picture.samples[10 * width + column], 67) << column;
    EXPECT_NE(picture.samples[10 * width + 19], 0);  // its end, beside the border, may take the border's gray
}

TEST(Clean, GivesTheSameBytesOnOneTwoThreeAndEveryThread)
{
    Drawing drawing = draw_contour_map(WIDTH, HEIGHT, 7);
    GrayPicture picture = through_jpeg(anti_aliased(drawing), 75);
    CleanReport first_report;
    GrayPicture first = cleaned(picture, 1, first_report);
    EXPECT_GT(first_report.changed_pixels, 0);
    for (int32_t thread_count : {2, 3, available_thread_count()}) {
        CleanReport report;
        EXPECT_EQ(cleaned(picture, thread_count, report).samples, first.samples) << thread_count;
        EXPECT_EQ(report.line_grays, first_report.line_grays);
        EXPECT_EQ(report.changed_pixels, first_report.changed_pixels);
        EXPECT_EQ(report.closing_pixels, first_report.closing_pixels);
    }
}

}  // namespace

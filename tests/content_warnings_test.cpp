// The warnings about a picture's content: each one's case, the drawings that must draw none, and
// the false-alarm figures on families of drawings drawn aliased on exactly-0 ground and the ways
// tools draw and save them; the counts the same on any number of threads.
#include "cleanup/content_warnings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "cleanup/clean.h"
#include "common/strips.h"
#include "library/pipeline.h"
#include "linefill/linefill.h"
#include "tests/support/bmp_files.h"
#include "tests/support/named_cases.h"
#include "tests/support/program_in_folder.h"
#include "tests/support/soft_drawings.h"

using namespace linefill::detail;

namespace {

// The size of the generated drawings, 120,000 pixels each. The warnings weigh shares of a picture,
// so another size may shift the printed figures and the counts that SOFT_CASES demands.
constexpr int32_t WIDTH = 400;
constexpr int32_t HEIGHT = 300;
// Seeds run from 1 to this number. SOFT_CASES uses it as the bound that means every drawing, while
// its one literal bound, 5, has to be looked at again when this changes.
constexpr uint32_t SEED_COUNT = 8;

// A thread_count of 0 stands for all the threads available; the tests that compare thread counts
// pass their own.
ContentCounts counts_of(const GrayPicture& picture, int32_t thread_count = 0)
{
    // Row pointers into the picture's own samples, which lie row after row with no gap. The
    // const_cast is there because the pointers handed over are to mutable samples; the picture is
    // const to the caller, so the counting must not write through them.
    std::vector<Sample*> rows;
    for (int32_t row = 0; row < picture.height; ++row)
        rows.push_back(const_cast<Sample*>(picture.samples.data()) + static_cast<size_t>(row) * picture.width);
    return count_content(rows.data(), MissingPixels{}, picture.height, picture.width,
                         thread_count > 0 ? thread_count : available_thread_count());
}

// What the walks of the picture's areas met, as the stages leave it for the warnings.
BorderedAreas areas_of(const GrayPicture& picture, int32_t thread_count = 0)
{
    // RunPlanes takes the height first, then the width, unlike GrayPicture, whose width comes
    // first. The rows are copied one at a time because each plane row is reached through its own
    // pointer.
    RunPlanes planes(picture.height, picture.width);
    for (int32_t row = 0; row < picture.height; ++row)
        std::copy_n(picture.samples.begin() + static_cast<std::ptrdiff_t>(row) * picture.width, picture.width,
                    planes.source_plane.plane[row]);
    ReportLines report;
    // The lines the stages report are dropped; the findings are all that is wanted here.
    report.take_line = [](const std::string&) {};
    BorderedAreas areas;
    // The lambda runs inside this call and overwrites areas each time, so the value of its last
    // call is returned.
    run_image_stages(planes, picture.height, picture.width, thread_count > 0 ? thread_count : available_thread_count(),
                     report, nullptr, nullptr, false,
                     [&](const Stage&, const StageWork& work) { areas = work.walk_findings.bordered_areas; });
    return areas;
}

// Every content warning the conversion gives the picture: from its pixels, then from its areas.
std::vector<std::string> all_content_warnings(const GrayPicture& picture, bool cleaned)
{
    // The same counts go to both measures: soft_area_warnings needs them to stay silent where the
    // pixels have already given the soft lines' warning.
    const ContentCounts counts = counts_of(picture);
    std::vector<std::string> warnings = content_warnings(counts, cleaned);
    // The returned vector lives until the loop ends, so its strings can be moved out through a
    // non-const reference.
    for (std::string& warning : soft_area_warnings(areas_of(picture), counts, cleaned))
        warnings.push_back(std::move(warning));
    return warnings;
}

// A plain search for a part of the sentence, so the words must be ones that no other warning
// holds.
bool names(const std::vector<std::string>& warnings, const std::string& words)
{
    return std::any_of(warnings.begin(), warnings.end(),
                       [&](const std::string& warning) { return warning.find(words) != std::string::npos; });
}

// The picture is taken by value and cleaned in place, so the caller's drawing stays as it was for
// the next variant. The report has to be supplied, but nothing here reads it.
GrayPicture cleaned(GrayPicture picture)
{
    CleanReport report;
    clean_drawing(picture.samples.data(), picture.width, picture.height, picture.width, available_thread_count(),
                  report);
    return picture;
}

// linefill's result for the picture, which may be handed to it again.
GrayPicture filled(const GrayPicture& picture)
{
    linefill::Filled result = linefill::fill({picture.samples.data(), picture.width, picture.height, picture.width});
    return {result.width, result.height, std::move(result.pixels)};
}

// How a variant is made from a drawing, and the advice every one of its drawings must draw
// (empty: none may draw any warning).
struct Variant : NamedCase {
    // The seed is passed on to on_paper by the ink and scan variants; the others ignore it.
    std::function<GrayPicture(const Drawing&, uint32_t)> make;
    // Must be one of SOFT, INK and GROUND below or an empty literal, because as_advised compares
    // the pointer and not the text.
    const char* advice;
};

// Each phrase picks out one warning. The ground's sentence also mentions both options, but as "use
// --ink" and "for a scan, --clean", so a search for "try --ink" or "try --clean" does not find it.
const char* const SOFT = "try --clean";
const char* const INK = "try --ink";
const char* const GROUND = "the ground must be exactly 0";

// The variants named after_ink are already inverted, as a run with --ink would leave them. Their
// advice is therefore never INK, and as_advised cleans them without inverting them a second time.
// The inner braces fill the NamedCase base with the name.
const Variant VARIANTS[] = {
    {{"aliased"}, [](const Drawing& d, uint32_t) { return d.aliased; }, ""},
    {{"aliased_cleaned"}, [](const Drawing& d, uint32_t) { return cleaned(d.aliased); }, ""},
    {{"aliased_filled"}, [](const Drawing& d, uint32_t) { return filled(d.aliased); }, ""},
    {{"anti_aliased_png"}, [](const Drawing& d, uint32_t) { return anti_aliased(d); }, SOFT},
    {{"softened_png"}, [](const Drawing& d, uint32_t) { return softened(d); }, SOFT},
    {{"jpeg_95"}, [](const Drawing& d, uint32_t) { return through_jpeg(anti_aliased(d), 95); }, SOFT},
    {{"jpeg_90"}, [](const Drawing& d, uint32_t) { return through_jpeg(anti_aliased(d), 90); }, SOFT},
    {{"jpeg_75"}, [](const Drawing& d, uint32_t) { return through_jpeg(anti_aliased(d), 75); }, SOFT},
    {{"aliased_jpeg_95"}, [](const Drawing& d, uint32_t) { return through_jpeg(d.aliased, 95); }, SOFT},
    {{"aliased_jpeg_98"}, [](const Drawing& d, uint32_t) { return through_jpeg(d.aliased, 98); }, SOFT},
    {{"ink_png"}, [](const Drawing& d, uint32_t seed) { return on_paper(d, 0, 0, seed); }, INK},
    {{"ink_jpeg_90"}, [](const Drawing& d, uint32_t seed) { return through_jpeg(on_paper(d, 0, 0, seed), 90); }, INK},
    {{"scan_after_ink"}, [](const Drawing& d, uint32_t seed) { return inverted(on_paper(d, 14, 4, seed)); }, GROUND},
    {{"gray_scan_after_ink"},
     [](const Drawing& d, uint32_t seed) { return inverted(on_paper(d, 26, 4, seed)); },
     GROUND},
    {{"ink_jpeg_90_after_ink"},
     [](const Drawing& d, uint32_t seed) { return inverted(through_jpeg(on_paper(d, 0, 0, seed), 90)); },
     SOFT},
};

struct Family : NamedCase {
    std::function<Drawing(int32_t, int32_t, uint32_t)> draw;
};

const Family FAMILIES[] = {
    {{"shapes"}, draw_shapes},
    {{"contours"}, draw_contour_map},
    {{"letters"}, draw_letters},
};

class ContentWarningFamilies : public testing::TestWithParam<Family> {};

// The picture as the advice makes it: an ink drawing inverted (--ink) and then, as every other
// one, cleaned (--clean).
GrayPicture as_advised(const GrayPicture& picture, const char* advice)
{
    // Compares addresses: it holds for variants whose advice was set from INK itself. Inverting
    // comes before cleaning, since an ink drawing has its paper light and cleaning is to work on a
    // dark ground.
    return cleaned(advice == INK ? inverted(picture) : picture);
}

// Every aliased drawing draws no warning, cleaned or not; every drawing of each other variant draws
// the warning that names what it needs, and none once the advice is taken.
TEST_P(ContentWarningFamilies, WarnEveryDrawingThatNeedsItAndNoOther)
{
    // Drawn once and shared by all the variants, so the figures of two variants differ by how the
    // drawings were made and not by what they show. The drawing of seed 1 is at index 0.
    std::vector<Drawing> drawings;
    for (uint32_t seed = 1; seed <= SEED_COUNT; ++seed) drawings.push_back(GetParam().draw(WIDTH, HEIGHT, seed));
    for (const Variant& variant : VARIANTS) {
        const bool advised_any = *variant.advice != '\0';
        int32_t warned = 0;
        int32_t advised = 0;
        int32_t warned_as_advised = 0;
        // Both start at the far end of the range of a share, 0 to 1, so the first drawing replaces
        // them.
        double least_blends = 1.0;
        double most_blends = 0.0;
        for (uint32_t seed = 1; seed <= SEED_COUNT; ++seed) {
            const GrayPicture picture = variant.make(drawings[seed - 1], seed);
            const ContentCounts counts = counts_of(picture);
            const std::vector<std::string> warnings = all_content_warnings(picture, false);
            // A picture without edges would divide by zero; taking at least 1 gives it a share of
            // 0.
            const double blends =
                static_cast<double>(counts.blends) / static_cast<double>(std::max<int64_t>(counts.edges, 1));
            least_blends = std::min(least_blends, blends);
            most_blends = std::max(most_blends, blends);
            warned += warnings.empty() ? 0 : 1;
            advised += advised_any && names(warnings, variant.advice) ? 1 : 0;
            if (!advised_any) {
                // The message is built only when the expectation fails, that is when there is a
                // warning, so front() is never called on an empty vector. The same holds for
                // after.front() below.
                EXPECT_TRUE(warnings.empty()) << variant.name << " seed " << seed << ": " << warnings.front();
                continue;
            }
            EXPECT_TRUE(names(warnings, variant.advice)) << variant.name << " seed " << seed;
            // The flag says that the picture has been cleaned, which as_advised has just done. Any
            // warning left, not just the one that gave the advice, counts as a failure.
            const std::vector<std::string> after = all_content_warnings(as_advised(picture, variant.advice), true);
            warned_as_advised += after.empty() ? 0 : 1;
            EXPECT_TRUE(after.empty()) << variant.name << " seed " << seed << " as advised: " << after.front();
        }
        // The figures are printed for the reader and checked by nothing; the shares are turned
        // into percentages here.
        std::printf(
            "warnings %-9s %-22s %d of %u warned, %d named %-28s %d warned as advised (blends %.1f to %.1f "
            "%% of the edges)\n",
            GetParam().name, variant.name, warned, SEED_COUNT, advised, advised_any ? variant.advice : "-",
            warned_as_advised, 100 * least_blends, 100 * most_blends);
    }
}

INSTANTIATE_TEST_SUITE_P(Families, ContentWarningFamilies, testing::ValuesIn(FAMILIES),
                         testing::PrintToStringParamName());

}  // namespace

namespace {

// The inverse of picture_of: it lets a generated drawing go where a test or bmp_bytes takes a
// grid.
ByteGrid grid_of(const GrayPicture& picture)
{
    ByteGrid grid;
    for (int32_t row = 0; row < picture.height; ++row) {
        const auto first = picture.samples.begin() + static_cast<std::ptrdiff_t>(row) * picture.width;
        grid.emplace_back(first, first + picture.width);
    }
    return grid;
}

// The grid needs at least one row, whose length is taken as the width, and all rows must be that
// long, or later rows would start at the wrong sample.
GrayPicture picture_of(const ByteGrid& grid)
{
    GrayPicture picture{static_cast<int32_t>(grid.front().size()), static_cast<int32_t>(grid.size()), {}};
    for (const std::vector<uint8_t>& row : grid) picture.samples.insert(picture.samples.end(), row.begin(), row.end());
    return picture;
}

// A 64 x 64 square outline of gray line (two pixels wide) on ground, and a second outline of
// other inside it unless other is 0.
ByteGrid outlines(uint8_t ground, uint8_t line, uint8_t other)
{
    ByteGrid grid(64, std::vector<uint8_t>(64, ground));
    for (int32_t row = 0; row < 64; ++row)
        for (int32_t column = 0; column < 64; ++column) {
            // The distance to the nearest edge, 0 to 31, is the same all along a square ring. Row
            // 30, column 8 gives min(30, 8, 33, 55) = 8 and belongs to the outer outline, which
            // covers 368 pixels; the inner one, at 20 and 21, covers 176.
            const int32_t from_edge = std::min({row, column, 63 - row, 63 - column});
            if (from_edge == 8 || from_edge == 9) grid[row][column] = line;
            if (other != 0 && (from_edge == 20 || from_edge == 21)) grid[row][column] = other;
        }
    return grid;
}

// Gray 90 with a black corridor of 4704 pixels, whose walk needs 9406 steps, and a square of 25
// black pixels in a ring of gray 150: both are painted, and the corridor was judged by the first
// 9000 steps of its border.
ByteGrid long_corridor()
{
    ByteGrid grid(14, std::vector<uint8_t>(4720, 90));
    // Columns 11 to 4714 are the 4704 pixels. Going from one end to the other and back takes 2 x
    // 4703 = 9406 steps, just over the 9000 after which the border is cut off.
    for (int32_t column = 11; column <= 4714; ++column) grid[11][column] = 0;
    // The ring is 7 by 7, leaving rows 2 to 6 and columns 3 to 7 black. Its gray 150 is a second
    // line gray beside 90, so the long_border cases do not also draw the warning that every line
    // is one gray.
    for (int32_t row = 1; row <= 7; ++row)
        for (int32_t column = 2; column <= 8; ++column)
            grid[row][column] = row == 1 || row == 7 || column == 2 || column == 8 ? 150 : 0;
    return grid;
}

// These sentences are compared whole, so a change of wording in the program has to be made here
// too. They must stay above the tables that copy them: objects of one file are initialized in the
// order in which they are defined.
const std::string GROUND_WARNING =
    "the ground must be exactly 0: for dark lines on light paper use --ink; for a scan, --clean";
const std::string INK_WARNING =
    "the picture is mostly light with little exact black: if it is dark lines on light paper, try --ink";

// The soft lines' warning, with the share it measured.
bool is_soft_warning(const std::string& warning)
{
    // The share depends on the drawing, so the fixed part is compared and the rest need only be a
    // whole number: "12" before the tail passes, "0.5" does not, because of its point.
    const std::string tail =
        " % of the line pixels along the ground are faint blends of a line and the ground, as "
        "anti-aliasing, JPEG and scans leave them, so the areas meet several grays: try --clean";
    // The size check is needed because all_of is true for an empty range, so a warning without a
    // number would pass. Testing ends_with first ensures that the warning is at least as long as
    // the tail.
    return warning.ends_with(tail) && warning.size() > tail.size() &&
           std::all_of(warning.begin(), warning.end() - static_cast<std::ptrdiff_t>(tail.size()),
                       [](char letter) { return letter >= '0' && letter <= '9'; });
}

struct ContentCase : NamedCase {
    ByteGrid picture;
    // Is handed to content_warnings as it stands; the test does not clean the picture itself.
    bool cleaned;
    std::vector<std::string> warnings;  // "soft" stands for the soft lines' warning
};

// In ink_on_white the exact black is the outer outline, 368 of 4096 pixels, or 9 %. The white page
// draws two warnings, and their order counts. In all_ground there is no line pixel, so there is no
// gray to name. The two anti-aliased entries differ only in the flag and show that a cleaned
// picture is not judged for soft lines.
const ContentCase CONTENT_CASES[] = {
    {{"two_grays_on_exact_ground"}, outlines(0, 90, 200), false, {}},
    {{"scan_paper_after_ink"}, outlines(14, 200, 120), false, {GROUND_WARNING}},
    {{"scan_paper_after_clean_has_ground"}, outlines(0, 200, 120), true, {}},
    {{"ink_on_white"}, outlines(255, 0, 100), false, {INK_WARNING}},
    {{"white_page"},
     ByteGrid(64, std::vector<uint8_t>(64, 255)),
     false,
     {INK_WARNING, "every line is gray 255, so every area takes 255"}},
    {{"one_gray"}, outlines(0, 90, 0), false, {"every line is gray 90, so every area takes 90"}},
    {{"one_gray_cleaned"}, outlines(0, 90, 0), true, {"every line is gray 90, so every area takes 90"}},
    {{"all_ground"}, ByteGrid(64, std::vector<uint8_t>(64, 0)), false, {}},
    {{"anti_aliased"}, grid_of(anti_aliased(draw_shapes(WIDTH, HEIGHT, 4))), false, {"soft"}},
    {{"anti_aliased_cleaned_is_not_judged"}, grid_of(anti_aliased(draw_shapes(WIDTH, HEIGHT, 4))), true, {}},
};

class ContentWarnings : public testing::TestWithParam<ContentCase> {};

TEST_P(ContentWarnings, AreTheOnesThePictureCallsFor)
{
    const std::vector<std::string> warnings =
        content_warnings(counts_of(picture_of(GetParam().picture)), GetParam().cleaned);
    // A failure here can also mean that no warning came, so front() needs its guard. Being an
    // ASSERT it ends the test, which keeps the indexes below within both vectors.
    ASSERT_EQ(warnings.size(), GetParam().warnings.size()) << (warnings.empty() ? "" : warnings.front());
    for (size_t i = 0; i < warnings.size(); ++i) {
        if (GetParam().warnings[i] == "soft") EXPECT_TRUE(is_soft_warning(warnings[i])) << warnings[i];
        else EXPECT_EQ(warnings[i], GetParam().warnings[i]);
    }
}

INSTANTIATE_TEST_SUITE_P(Pictures, ContentWarnings, testing::ValuesIn(CONTENT_CASES),
                         testing::PrintToStringParamName());

// Rectangles along the rows and columns at places between the pixels, overlapping, each outline
// one to three touching bands of different grays 1.5 to 4 pixels wide: aliased, areas meet two or
// three line grays where bands touch or outlines cross; drawn soft, the fringe along such a line
// is a row of one value, on a line of its own value, so few edges are blends.
Drawing draw_banded_rectangles(int32_t width, int32_t height, uint32_t seed)
{
    constexpr uint8_t GRAYS[] = {40, 64, 96, 128, 160, 200, 240};
    struct Band {
        double left, top, right, bottom;
        uint8_t gray;
    };
    std::mt19937 random(seed);
    // Each call takes numbers from the one generator, so adding, dropping or moving a call changes
    // everything drawn after it for the same seed. The standard leaves the distributions' method
    // to the library, so another library may draw other rectangles.
    const auto uniform = [&](double low, double high) {
        return std::uniform_real_distribution<double>(low, high)(random);
    };
    const auto pick = [&](int32_t count) { return std::uniform_int_distribution<int32_t>(0, count - 1)(random); };
    // Each outline its bands from the outside in, and last the rectangle inside them.
    std::vector<std::vector<Band>> outlines;
    for (int32_t rectangle = 0; rectangle < 9; ++rectangle) {
        // With a start of at most width - 90 and a side of at most 86, the right edge stays 4 or
        // more inside the picture: for a width of 400, at most 310 + 86 = 396. Top and bottom work
        // alike.
        double left = uniform(4, width - 90);
        double top = uniform(4, height - 90);
        double right = left + uniform(40, 86);
        double bottom = top + uniform(40, 86);
        std::vector<Band> bands;
        const int32_t band_count = 1 + pick(3);
        int32_t gray = pick(7);
        for (int32_t band = 0; band < band_count; ++band) {
            bands.push_back({left, top, right, bottom, GRAYS[gray]});
            // Three bands take at most 12 from each side, and the smallest outline is 40 wide, so
            // at least 16 are left inside and the edges never cross.
            const double inset = uniform(1.5, 4);
            left += inset;
            top += inset;
            right -= inset;
            bottom -= inset;
            // Moves on by 1 to 6 places among 7 grays, never by 0 or 7, so touching bands always
            // differ. From index 5 with a pick of 3, (5 + 1 + 3) % 7 = 2, which is gray 96.
            gray = (gray + 1 + pick(6)) % 7;
        }
        // The inside goes last with gray 0 as a marker: the drawing below recognizes it by its
        // place and paints nothing there.
        bands.push_back({left, top, right, bottom, 0});
        outlines.push_back(bands);
    }
    // Both pictures of a Drawing come from this one function, so the aliased one and the fine
    // samples show the same shapes.
    const auto draw = [&](GrayPicture& picture, int32_t scale) {
        for (int32_t row = 0; row < picture.height; ++row)
            for (int32_t column = 0; column < picture.width; ++column) {
                // The sample's centre in units of the final picture. At scale 1, column 10 lies at
                // 10.5; at a scale of 4, columns 40 to 43 lie at 10.125 to 10.875, all within that
                // same pixel.
                const double x = (column + 0.5) / scale;
                const double y = (row + 0.5) / scale;
                uint8_t& sample = picture.samples[static_cast<size_t>(row) * static_cast<size_t>(picture.width) +
                                                  static_cast<size_t>(column)];
                // The innermost band holding the sample draws it; inside an outline the earlier
                // ones show through.
                for (const std::vector<Band>& bands : outlines) {
                    // The bands of an outline are nested and listed from the outside in, so the
                    // last one that holds the point is the innermost.
                    const Band* innermost = nullptr;
                    for (const Band& band : bands)
                        if (x >= band.left && x <= band.right && y >= band.top && y <= band.bottom) innermost = &band;
                    // Compares addresses, so it is the position at the end of the list that marks
                    // the inside, not the gray. Outlines drawn later paint over earlier ones where
                    // their bands cross.
                    if (innermost != nullptr && innermost != &bands.back()) sample = innermost->gray;
                }
            }
    };
    // Both sample vectors start filled with 0, the ground, so draw needs to write the bands alone.
    // The size_t cast comes first so that the whole product is reckoned in the wider type.
    Drawing drawing{{width, height, std::vector<uint8_t>(static_cast<size_t>(width) * height)},
                    {width * SAMPLES_A_SIDE, height * SAMPLES_A_SIDE,
                     std::vector<uint8_t>(static_cast<size_t>(width) * height * SAMPLES_A_SIDE * SAMPLES_A_SIDE)}};
    draw(drawing.aliased, 1);
    draw(drawing.samples, SAMPLES_A_SIDE);
    return drawing;
}

// A family drawn one way, and how many of its drawings the soft lines' warning, by either
// measure, must be given at least and at most.
struct SoftCase : NamedCase {
    std::function<Drawing(int32_t, int32_t, uint32_t)> draw;
    std::function<GrayPicture(const Drawing&)> make;
    // Bounds out of SEED_COUNT drawings: 0 and 0 forbid the warning altogether, and SEED_COUNT
    // twice demands it for each drawing. A case between them, such as letters_jpeg_100 with 5 to
    // SEED_COUNT, allows some misses.
    uint32_t least_warned;
    uint32_t most_warned;
};

GrayPicture as_drawn(const Drawing& drawing) { return drawing.aliased; }
GrayPicture as_jpeg_100(const Drawing& drawing) { return through_jpeg(drawing.aliased, 100); }

// The aliased rows guard against false alarms, above all the bands, whose areas meet several line
// grays although nothing is soft. The rows below them are the same families softened or sent
// through JPEG.
const SoftCase SOFT_CASES[] = {
    {{"shapes_aliased"}, draw_shapes, as_drawn, 0, 0},
    {{"contours_aliased"}, draw_contour_map, as_drawn, 0, 0},
    {{"letters_aliased"}, draw_letters, as_drawn, 0, 0},
    {{"bands_aliased"}, draw_banded_rectangles, as_drawn, 0, 0},
    {{"bands_aliased_filled"}, draw_banded_rectangles, [](const Drawing& d) { return filled(d.aliased); }, 0, 0},
    {{"bands_softened"}, draw_banded_rectangles, softened, SEED_COUNT, SEED_COUNT},
    {{"bands_jpeg_90"},
     draw_banded_rectangles,
     [](const Drawing& d) { return through_jpeg(d.aliased, 90); },
     SEED_COUNT,
     SEED_COUNT},
    {{"shapes_jpeg_100"}, draw_shapes, as_jpeg_100, SEED_COUNT, SEED_COUNT},
    {{"contours_jpeg_100"}, draw_contour_map, as_jpeg_100, SEED_COUNT, SEED_COUNT},
    {{"letters_jpeg_100"}, draw_letters, as_jpeg_100, 5, SEED_COUNT},
};

class SoftLinesByTheAreas : public testing::TestWithParam<SoftCase> {};

// The areas' measure gives the warning where the pixels' does not; it is one sentence either way,
// and never given to an exact drawing, however many of its areas meet several line grays.
TEST_P(SoftLinesByTheAreas, WarnSoftDrawingsThePixelsMissAndNoExactOne)
{
    const SoftCase& example = GetParam();
    uint32_t by_pixels = 0;
    uint32_t by_areas = 0;
    uint32_t warned = 0;
    double least_blends = 1.0;
    double most_blends = 0.0;
    for (uint32_t seed = 1; seed <= SEED_COUNT; ++seed) {
        const GrayPicture picture = example.make(example.draw(WIDTH, HEIGHT, seed));
        const ContentCounts counts = counts_of(picture);
        const std::vector<std::string> pixels_warnings = content_warnings(counts, false);
        const std::vector<std::string> areas_warnings = soft_area_warnings(areas_of(picture), counts, false);
        // The pixels' warnings may include others, such as the ground's, so the soft one is looked
        // for by its words. The areas' list can hold no other kind, so whether it is empty is
        // enough.
        const bool pixels_warn = names(pixels_warnings, SOFT);
        const double blends =
            static_cast<double>(counts.blends) / static_cast<double>(std::max<int64_t>(counts.edges, 1));
        least_blends = std::min(least_blends, blends);
        most_blends = std::max(most_blends, blends);
        by_pixels += pixels_warn ? 1 : 0;
        by_areas += areas_warnings.empty() ? 0 : 1;
        // The || binds before the ?:, so a drawing counts once whichever measure spoke. As the two
        // must never both speak, warned equals by_pixels plus by_areas in a passing run.
        warned += pixels_warn || !areas_warnings.empty() ? 1 : 0;
        EXPECT_FALSE(pixels_warn && !areas_warnings.empty()) << "seed " << seed << ": given twice";
        ASSERT_LE(areas_warnings.size(), 1u);
        for (const std::string& warning : areas_warnings) EXPECT_TRUE(is_soft_warning(warning)) << warning;
    }
    std::printf(
        "soft lines %-22s %u of %u warned: %u by the pixels, %u more by the areas (blends %.1f to %.1f %% "
        "of the edges)\n",
        example.name, warned, SEED_COUNT, by_pixels, by_areas, 100 * least_blends, 100 * most_blends);
    EXPECT_GE(warned, example.least_warned);
    EXPECT_LE(warned, example.most_warned);
}

INSTANTIATE_TEST_SUITE_P(Families, SoftLinesByTheAreas, testing::ValuesIn(SOFT_CASES),
                         testing::PrintToStringParamName());

TEST(ContentCounts, AreTheSameOnOneTwoThreeAndEveryThread)
{
    const GrayPicture picture = through_jpeg(anti_aliased(draw_contour_map(WIDTH, HEIGHT, 5)), 90);
    const ContentCounts first = counts_of(picture, 1);
    // Equal counts would prove little if there were nothing to count, so the picture must have
    // some blends.
    EXPECT_GT(first.blends, 0);
    // The one-thread counts are the reference. Splitting among 2 and 3 threads puts the seams at
    // different rows, where a pixel compared with its neighbours could be counted twice or missed.
    for (int32_t thread_count : {2, 3, available_thread_count()}) {
        const ContentCounts counts = counts_of(picture, thread_count);
        EXPECT_EQ(counts.pixels, first.pixels) << thread_count;
        EXPECT_EQ(counts.ground, first.ground) << thread_count;
        EXPECT_EQ(counts.dark, first.dark) << thread_count;
        EXPECT_EQ(counts.light, first.light) << thread_count;
        EXPECT_EQ(counts.lowest_line, first.lowest_line) << thread_count;
        EXPECT_EQ(counts.highest_line, first.highest_line) << thread_count;
        EXPECT_EQ(counts.edges, first.edges) << thread_count;
        EXPECT_EQ(counts.blends, first.blends) << thread_count;
    }
}

// Walks' summaries as a BoundaryHistogram holds them: how many grays 1 to 255, the lowest.
struct Walked {
    // bordered_areas is handed these in place of a BoundaryHistogram, so the two fields must keep
    // the names it reads.
    uint8_t nonzero_grays;
    uint8_t lowest_gray;
};

struct AreaCase : NamedCase {
    std::vector<Walked> walks;
    int32_t highest_line;
    // The test sets edges to 1000, so 50 means 5 %.
    int64_t blends;  // of 1000 edges
    bool soft;
};

// Entry 0 of the summaries is label 0's, never read.
const Walked UNUSED{200, 1};

// A few traced: in most_from_faint 3 of 4 areas count, in half_is_not_most 2 of 4. Areas with no
// gray drop out, leaving 2 of 2 in unbordered_areas_do_not_count. With a brightest line of 60 the
// limit is 15 and the areas from 15 and 12 count, 2 of 3; with 59 it is 14.75 and the one from 15
// no longer does. Blends of 20 in 1000 edges are just the 2 % needed, 19 are too few.
const AreaCase AREA_CASES[] = {
    {{"most_from_faint"}, {UNUSED, {3, 2}, {5, 9}, {2, 15}, {1, 96}}, 200, 50, true},
    {{"half_is_not_most"}, {UNUSED, {3, 2}, {5, 9}, {1, 96}, {2, 96}}, 200, 50, false},
    {{"one_gray_each_is_painted"}, {UNUSED, {1, 3}, {1, 5}, {1, 9}, {2, 9}}, 200, 50, false},
    {{"sixteen_is_a_line"}, {UNUSED, {3, 16}, {2, 16}, {2, 40}}, 200, 50, false},
    {{"unbordered_areas_do_not_count"}, {UNUSED, {0, 0}, {0, 0}, {0, 0}, {2, 4}, {3, 5}}, 200, 50, true},
    {{"quarter_of_the_brightest_line"}, {UNUSED, {2, 15}, {2, 12}, {1, 60}}, 60, 50, true},
    {{"dark_lines_only"}, {UNUSED, {2, 15}, {2, 12}, {1, 59}}, 59, 50, false},
    {{"few_blends"}, {UNUSED, {2, 10}, {3, 1}, {1, 200}}, 200, 20, true},
    {{"too_few_blends"}, {UNUSED, {2, 10}, {3, 1}, {1, 200}}, 200, 19, false},
    {{"no_area"}, {UNUSED}, 200, 50, false},
};

class SoftAreaWarning : public testing::TestWithParam<AreaCase> {};

// More than half of the bordered areas met several grays from a faint one up, below 16 and at most
// a quarter of the brightest line, in a picture whose edges are 2 % blends or more.
TEST_P(SoftAreaWarning, WeighsTheAreasThatMetSeveralGraysFromAFaintOne)
{
    const AreaCase& example = GetParam();
    // The count leaves out entry 0, although the pointer still starts there. If UNUSED were read
    // as an area, its 200 grays from 1 up would count as faint, and no_area would be warned.
    const BorderedAreas bordered = bordered_areas(example.walks.data(), static_cast<int32_t>(example.walks.size()) - 1);
    ContentCounts counts;
    counts.pixels = 10000;
    // Unlike highest_line, so that the warning about a picture of one gray stays out of the counts
    // checked below.
    counts.lowest_line = 1;
    counts.highest_line = example.highest_line;
    counts.edges = 1000;
    counts.blends = example.blends;
    const std::vector<std::string> warnings = soft_area_warnings(bordered, counts, false);
    ASSERT_EQ(warnings.size(), example.soft ? 1u : 0u);
    if (!example.soft) return;
    EXPECT_TRUE(is_soft_warning(warnings.front())) << warnings.front();
    EXPECT_TRUE(soft_area_warnings(bordered, counts, true).empty()) << "judged on a cleaned picture";
    // Where the pixels gave the warning, the areas do not give it again.
    counts.blends = 100;
    // 100 blends in 1000 edges, 10 %, are enough for the pixels' own measure. The areas are
    // unchanged and would still qualify, so their silence comes from the counts alone.
    ASSERT_EQ(content_warnings(counts, false).size(), 1u);
    EXPECT_TRUE(soft_area_warnings(bordered, counts, false).empty()) << "given twice";
}

INSTANTIATE_TEST_SUITE_P(Summaries, SoftAreaWarning, testing::ValuesIn(AREA_CASES), testing::PrintToStringParamName());

TEST(BorderedAreas, AreTheSameOnOneTwoThreeAndEveryThread)
{
    for (const GrayPicture& picture :
         {softened(draw_banded_rectangles(WIDTH, HEIGHT, 2)), as_jpeg_100(draw_shapes(WIDTH, HEIGHT, 3))}) {
        const BorderedAreas first = areas_of(picture, 1);
        const ContentCounts counts = counts_of(picture, 1);
        const std::vector<std::string> warnings = soft_area_warnings(first, counts, false);
        // Both pictures must draw the warning through their areas at one thread, so that the
        // comparisons below are not between empty lists.
        EXPECT_EQ(warnings.size(), 1u);
        for (int32_t thread_count : {2, 3, available_thread_count()}) {
            const BorderedAreas areas = areas_of(picture, thread_count);
            EXPECT_EQ(areas.areas, first.areas) << thread_count;
            // The tallies are compared entry by entry, which is stricter than comparing the
            // warning, where small differences would vanish in the rounded share.
            EXPECT_TRUE(std::equal(std::begin(areas.several_from), std::end(areas.several_from),
                                   std::begin(first.several_from)))
                << thread_count;
            EXPECT_EQ(soft_area_warnings(areas, counts_of(picture, thread_count), false), warnings) << thread_count;
        }
    }
}

TEST(StepLimitWarning, CountsTheAreasAndTheirShareOfThePicture)
{
    // No area cut short, no warning. In the next call 7100 of 100 x 1000 pixels are 7.1 %, told as
    // 7; one area takes "was" and "its", eight take "were" and "their".
    EXPECT_TRUE(step_limit_warnings({0, 0}, 100, 100).empty());
    EXPECT_EQ(step_limit_warnings({1, 7100}, 100, 1000),
              std::vector<std::string>{"1 painted area holding 7 % of the picture was judged by the first 9000 steps "
                                       "of its border (see --explain, or --whole-borders)"});
    EXPECT_EQ(step_limit_warnings({8, 70000}, 100, 1000),
              std::vector<std::string>{"8 painted areas holding 70 % of the picture were judged by the first 9000 "
                                       "steps of their border (see --explain, or --whole-borders)"});
    // 30 of 100,000 pixels are 0.03 %, which must be told as 0.1 and not as 0. The 36 characters
    // compared end just after "of the".
    EXPECT_EQ(step_limit_warnings({2, 30}, 100, 1000)[0].substr(0, 36), "2 painted areas holding 0.1 % of the");
}

}  // namespace

namespace {

namespace fs = std::filesystem;

struct ProgramCase : NamedCase {
    // Is given the full path, file_name included, and must create that file.
    std::function<void(const fs::path& file)> write;
    std::string file_name;
    std::vector<std::string> options;
    std::vector<std::string> warnings;  // "soft" stands for the soft lines' warning
};

std::function<void(const fs::path&)> copy_of(const char* source)
{
    // The lambda keeps the pointer and not a copy of the text, so source must outlive it; the
    // callers pass string literals. Working on a copy keeps the run's output out of the source
    // folder.
    return [source](const fs::path& file) { fs::copy_file(fs::path(LINEFILL_SOURCE_DIR) / source, file); };
}

// Takes a function instead of a grid, so a picture is drawn when its case runs and not for the
// whole table as the program starts.
std::function<void(const fs::path&)> bitmap_of(std::function<ByteGrid()> picture)
{
    return [picture](const fs::path& file) { write_file(file, bmp_bytes(picture())); };
}

ByteGrid ink_drawing() { return grid_of(on_paper(draw_letters(WIDTH, HEIGHT, 2), 0, 0, 2)); }
ByteGrid scanned_ink() { return grid_of(on_paper(draw_shapes(WIDTH, HEIGHT, 3), 14, 4, 3)); }
ByteGrid soft_drawing() { return grid_of(anti_aliased(draw_contour_map(WIDTH, HEIGHT, 6))); }
// A ring of gray 10 round the picture, and a line of 200 from it half across: the one area meets
// a nearly black line and a bright one, and no pixel is a blend.
ByteGrid nearly_black_ring()
{
    ByteGrid grid(120, std::vector<uint8_t>(120, 0));
    for (size_t index = 0; index < 120; ++index) {
        // The ring stays whole: index 0 and 1 put 200 at row 60, column 0, and index 60 sets it
        // back to 10. Halving the index writes the line's pixels twice and ends it at column 59.
        // The one area has its lowest gray, 10, below both 16 and a quarter of 200, so nothing but
        // the lack of blends keeps it from the soft lines' warning.
        grid[0][index] = grid[119][index] = grid[index][0] = grid[index][119] = 10;
        grid[60][index / 2] = 200;
    }
    return grid;
}

// Soft, but with few blends among its edges: only its areas call for --clean.
ByteGrid soft_bands() { return grid_of(softened(draw_banded_rectangles(WIDTH, HEIGHT, 2))); }

// The corridor's 4704 pixels out of 14 x 4720 = 66,080 are 7.1 %, told as 7.
const std::string STEP_LIMIT_WARNING =
    "1 painted area holding 7 % of the picture was judged by the first 9000 steps of "
    "its border (see --explain, or --whole-borders)";

// Some entries follow one drawing through the advice it gets: ink draws the ink warning, with
// --ink it draws the soft lines' warning, and with --clean added none. The scan starts at --ink,
// where the ground is not yet 0, and --clean settles that. The long corridor loses its warning
// once --whole-borders lifts the limit.
const ProgramCase PROGRAM_CASES[] = {
    {{"sample"}, copy_of("examples/drawing.bmp"), "drawing.bmp", {}, {}},
    {{"docs_drawing"}, copy_of("docs/drawing.png"), "drawing.png", {}, {}},
    {{"docs_filled"}, copy_of("docs/filled.png"), "filled.png", {}, {}},
    {{"aliased_shapes"},
     bitmap_of([] { return grid_of(draw_shapes(WIDTH, HEIGHT, 2).aliased); }),
     "shapes.bmp",
     {},
     {}},
    {{"aliased_contours"},
     bitmap_of([] { return grid_of(draw_contour_map(WIDTH, HEIGHT, 2).aliased); }),
     "map.bmp",
     {},
     {}},
    {{"soft"}, bitmap_of(soft_drawing), "soft.bmp", {}, {"soft"}},
    {{"soft_cleaned"}, bitmap_of(soft_drawing), "soft.bmp", {"--clean"}, {}},
    {{"touching_bands"},
     bitmap_of([] { return grid_of(draw_banded_rectangles(WIDTH, HEIGHT, 2).aliased); }),
     "bands.bmp",
     {},
     {}},
    {{"nearly_black_line"}, bitmap_of(nearly_black_ring), "ring.bmp", {}, {}},
    {{"soft_by_the_areas"}, bitmap_of(soft_bands), "bands.bmp", {}, {"soft"}},
    {{"soft_by_the_areas_cleaned"}, bitmap_of(soft_bands), "bands.bmp", {"--clean"}, {}},
    {{"ink"}, bitmap_of(ink_drawing), "ink.bmp", {}, {INK_WARNING}},
    {{"ink_inverted"}, bitmap_of(ink_drawing), "ink.bmp", {"--ink"}, {"soft"}},
    {{"ink_inverted_cleaned"}, bitmap_of(ink_drawing), "ink.bmp", {"--ink", "--clean"}, {}},
    {{"scan"}, bitmap_of(scanned_ink), "scan.bmp", {"--ink"}, {GROUND_WARNING}},
    {{"scan_cleaned"}, bitmap_of(scanned_ink), "scan.bmp", {"--ink", "--clean"}, {}},
    {{"one_gray"},
     bitmap_of([] { return outlines(0, 90, 0); }),
     "ring.bmp",
     {},
     {"every line is gray 90, so every area takes 90"}},
    {{"long_border"}, bitmap_of(long_corridor), "corridor.bmp", {}, {STEP_LIMIT_WARNING}},
    {{"long_border_whole"}, bitmap_of(long_corridor), "corridor.bmp", {"--whole-borders"}, {}},
};

// The sentences of the run's standard error lines about name, without the pointer to the README.
std::vector<std::string> sentences_of(const std::string& standard_error, const std::string& name)
{
    std::vector<std::string> sentences;
    const std::string start = "linefill: " + name + ": ";
    // Less its last character, because the lines below are cut before their newline and could not
    // end with it.
    const std::string pointer = README_POINTER.substr(0, README_POINTER.size() - 1);
    for (size_t at = 0; at < standard_error.size();) {
        const size_t end = standard_error.find('\n', at);
        std::string line = standard_error.substr(at, end - at);
        at = end + 1;
        // Each line has to name the file, so a stray message on standard error fails here. What is
        // left after the cuts is the bare sentence, in the form in which fill_file returns its
        // warnings.
        EXPECT_TRUE(line.starts_with(start)) << line;
        line.erase(0, start.size());
        if (line.ends_with(pointer)) line.erase(line.size() - pointer.size());
        sentences.push_back(line);
    }
    return sentences;
}

void expect_warnings(const std::vector<std::string>& told, const std::vector<std::string>& expected)
{
    // A failed ASSERT in a helper leaves the helper and not the test that called it, so the rest
    // of the run is still checked after a mismatch here.
    ASSERT_EQ(told.size(), expected.size()) << (told.empty() ? "" : told.front());
    for (size_t i = 0; i < told.size(); ++i) {
        if (expected[i] == "soft") EXPECT_TRUE(is_soft_warning(told[i])) << told[i];
        else EXPECT_EQ(told[i], expected[i]);
    }
}

class ContentWarningRuns : public ProgramInFolder, public testing::WithParamInterface<ProgramCase> {
protected:
    ProgramRun run_linefill_with(std::vector<std::string> arguments)
    {
        ProgramStart start;
        start.arguments = std::move(arguments);
        return run_linefill(folder, start);
    }
};

// On standard error, each warning the picture calls for; standard output the run's dialogue as
// the library's fill gives it, which draws no warning; the library's fill_file the same
// sentences; with --strict status 3 and nothing written.
TEST_P(ContentWarningRuns, TellWhatToDoAndLeaveStandardOutputAlone)
{
    const ProgramCase& example = GetParam();
    example.write(folder / example.file_name);
    std::vector<std::string> arguments = example.options;
    // The output name goes last, which the strict run relies on when it replaces the last
    // argument.
    arguments.insert(arguments.end(), {example.file_name, "out.bmp"});
    const ProgramRun run = run_linefill_with(arguments);
    ASSERT_EQ(run.exit_status, 0) << run.standard_error;
    const std::vector<std::string> told = sentences_of(run.standard_error, example.file_name);
    expect_warnings(told, example.warnings);

    // Turns the case's command-line options into the library's settings, so that both ways get the
    // same request from one table entry.
    const auto has = [&](const char* option) {
        return std::find(example.options.begin(), example.options.end(), option) != example.options.end();
    };
    const std::string path = (folder / example.file_name).string();
    linefill::ReadOptions reading;
    // Inverting belongs to reading the picture, cleaning and whole borders to filling it, so the
    // options are split between two structures here; FileOptions further down takes them together.
    reading.ink = has("--ink");
    const linefill::Picture picture = linefill::read_picture(path, reading);
    linefill::FillOptions filling;
    filling.clean = has("--clean");
    filling.whole_borders = has("--whole-borders");
    const linefill::Filled filled =
        linefill::fill({picture.pixels.data(), picture.width, picture.height, picture.width}, filling);
    // The whole of standard output is pinned to the two prompts with the transcript between them,
    // so a warning that strayed there would fail the test.
    EXPECT_EQ(run.standard_output, OPEN_PROMPT + filled.report.transcript + SAVE_PROMPT);

    linefill::FileOptions options;
    options.ink = reading.ink;
    options.clean = filling.clean;
    options.whole_borders = filling.whole_borders;
    // Compared with what the program told and not with the table, so the share in a soft lines'
    // warning must match too, which expect_warnings leaves open.
    EXPECT_EQ(linefill::fill_file(path, (folder / "library.bmp").string(), options).warnings, told);
    EXPECT_EQ(read_file(folder / "library.bmp"), read_file(folder / "out.bmp"));

    // The strict run is tried only where there is something to be strict about.
    if (told.empty()) return;
    arguments.insert(arguments.begin(), "--strict");
    // A new name, because out.bmp exists from the first run and could not show that nothing was
    // written.
    arguments.back() = "strict.bmp";
    const ProgramRun strict = run_linefill_with(arguments);
    EXPECT_EQ(strict.exit_status, 3);
    const std::string count = std::to_string(told.size());
    // The strict run first gives the same warnings, word for word, and then one closing line with
    // their number.
    EXPECT_TRUE(strict.standard_error.starts_with(run.standard_error)) << strict.standard_error;
    EXPECT_TRUE(strict.standard_error.ends_with("linefill: " + example.file_name + ": not converted: " + count +
                                                (told.size() == 1 ? " warning" : " warnings") + " and --strict\n"))
        << strict.standard_error;
    EXPECT_FALSE(fs::exists(folder / "strict.bmp"));
    options.strict = true;
    // The library has no exit status, so it refuses by throwing, and like the program it must
    // leave no output file behind.
    EXPECT_THROW(linefill::fill_file(path, (folder / "strict_library.bmp").string(), options), linefill::Error);
    EXPECT_FALSE(fs::exists(folder / "strict_library.bmp"));
}

INSTANTIATE_TEST_SUITE_P(Runs, ContentWarningRuns, testing::ValuesIn(PROGRAM_CASES), testing::PrintToStringParamName());

}  // namespace

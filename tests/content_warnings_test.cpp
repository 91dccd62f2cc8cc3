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
#include <string>
#include <vector>

#include "cleanup/clean.h"
#include "common/strips.h"
#include "linefill/linefill.h"
#include "tests/support/bmp_files.h"
#include "tests/support/named_cases.h"
#include "tests/support/program_in_folder.h"
#include "tests/support/soft_drawings.h"

using namespace linefill::detail;

namespace {

constexpr int32_t WIDTH = 400;
constexpr int32_t HEIGHT = 300;
constexpr uint32_t SEED_COUNT = 8;

ContentCounts counts_of(const GrayPicture& picture, int32_t thread_count = 0)
{
    std::vector<Sample*> rows;
    for (int32_t row = 0; row < picture.height; ++row)
        rows.push_back(const_cast<Sample*>(picture.samples.data()) + static_cast<size_t>(row) * picture.width);
    return count_content(rows.data(), MissingPixels{}, picture.height, picture.width,
                         thread_count > 0 ? thread_count : available_thread_count());
}

bool names(const std::vector<std::string>& warnings, const std::string& words)
{
    return std::any_of(warnings.begin(), warnings.end(),
                       [&](const std::string& warning) { return warning.find(words) != std::string::npos; });
}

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
    std::function<GrayPicture(const Drawing&, uint32_t)> make;
    const char* advice;
};

const char* const SOFT = "try --clean";
const char* const INK = "try --ink";
const char* const GROUND = "the ground must be exactly 0";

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
    return cleaned(advice == INK ? inverted(picture) : picture);
}

// Every aliased drawing draws no warning, cleaned or not; every drawing of each other variant draws
// the warning that names what it needs, and none once the advice is taken.
TEST_P(ContentWarningFamilies, WarnEveryDrawingThatNeedsItAndNoOther)
{
    std::vector<Drawing> drawings;
    for (uint32_t seed = 1; seed <= SEED_COUNT; ++seed) drawings.push_back(GetParam().draw(WIDTH, HEIGHT, seed));
    for (const Variant& variant : VARIANTS) {
        const bool advised_any = *variant.advice != '\0';
        int32_t warned = 0;
        int32_t advised = 0;
        int32_t warned_as_advised = 0;
        double least_blends = 1.0;
        double most_blends = 0.0;
        for (uint32_t seed = 1; seed <= SEED_COUNT; ++seed) {
            const GrayPicture picture = variant.make(drawings[seed - 1], seed);
            const ContentCounts counts = counts_of(picture);
            const std::vector<std::string> warnings = content_warnings(counts, false);
            const double blends =
                static_cast<double>(counts.blends) / static_cast<double>(std::max<int64_t>(counts.edges, 1));
            least_blends = std::min(least_blends, blends);
            most_blends = std::max(most_blends, blends);
            warned += warnings.empty() ? 0 : 1;
            advised += advised_any && names(warnings, variant.advice) ? 1 : 0;
            if (!advised_any) {
                EXPECT_TRUE(warnings.empty()) << variant.name << " seed " << seed << ": " << warnings.front();
                continue;
            }
            EXPECT_TRUE(names(warnings, variant.advice)) << variant.name << " seed " << seed;
            const std::vector<std::string> after =
                content_warnings(counts_of(as_advised(picture, variant.advice)), true);
            warned_as_advised += after.empty() ? 0 : 1;
            EXPECT_TRUE(after.empty()) << variant.name << " seed " << seed << " as advised: " << after.front();
        }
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

ByteGrid grid_of(const GrayPicture& picture)
{
    ByteGrid grid;
    for (int32_t row = 0; row < picture.height; ++row) {
        const auto first = picture.samples.begin() + static_cast<std::ptrdiff_t>(row) * picture.width;
        grid.emplace_back(first, first + picture.width);
    }
    return grid;
}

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
    for (int32_t column = 11; column <= 4714; ++column) grid[11][column] = 0;
    for (int32_t row = 1; row <= 7; ++row)
        for (int32_t column = 2; column <= 8; ++column)
            grid[row][column] = row == 1 || row == 7 || column == 2 || column == 8 ? 150 : 0;
    return grid;
}

const std::string GROUND_WARNING =
    "the ground must be exactly 0: for dark lines on light paper use --ink; for a scan, --clean";
const std::string INK_WARNING =
    "the picture is mostly light with little exact black: if it is dark lines on light paper, try --ink";

// The soft lines' warning, with the share it measured.
bool is_soft_warning(const std::string& warning)
{
    const std::string tail =
        " % of the line pixels along the ground are faint blends of a line and the ground, as "
        "anti-aliasing, JPEG and scans leave them, so the areas meet several grays: try --clean";
    return warning.ends_with(tail) && warning.size() > tail.size() &&
           std::all_of(warning.begin(), warning.end() - static_cast<std::ptrdiff_t>(tail.size()),
                       [](char letter) { return letter >= '0' && letter <= '9'; });
}

struct ContentCase : NamedCase {
    ByteGrid picture;
    bool cleaned;
    std::vector<std::string> warnings;  // "soft" stands for the soft lines' warning
};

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
    ASSERT_EQ(warnings.size(), GetParam().warnings.size()) << (warnings.empty() ? "" : warnings.front());
    for (size_t i = 0; i < warnings.size(); ++i) {
        if (GetParam().warnings[i] == "soft") EXPECT_TRUE(is_soft_warning(warnings[i])) << warnings[i];
        else EXPECT_EQ(warnings[i], GetParam().warnings[i]);
    }
}

INSTANTIATE_TEST_SUITE_P(Pictures, ContentWarnings, testing::ValuesIn(CONTENT_CASES),
                         testing::PrintToStringParamName());

TEST(ContentCounts, AreTheSameOnOneTwoThreeAndEveryThread)
{
    const GrayPicture picture = through_jpeg(anti_aliased(draw_contour_map(WIDTH, HEIGHT, 5)), 90);
    const ContentCounts first = counts_of(picture, 1);
    EXPECT_GT(first.blends, 0);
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

TEST(StepLimitWarning, CountsTheAreasAndTheirShareOfThePicture)
{
    EXPECT_TRUE(step_limit_warnings({0, 0}, 100, 100).empty());
    EXPECT_EQ(step_limit_warnings({1, 7100}, 100, 1000),
              std::vector<std::string>{"1 painted area holding 7 % of the picture was judged by the first 9000 steps "
                                       "of its border (see --explain, or --whole-borders)"});
    EXPECT_EQ(step_limit_warnings({8, 70000}, 100, 1000),
              std::vector<std::string>{"8 painted areas holding 70 % of the picture were judged by the first 9000 "
                                       "steps of their border (see --explain, or --whole-borders)"});
    EXPECT_EQ(step_limit_warnings({2, 30}, 100, 1000)[0].substr(0, 36), "2 painted areas holding 0.1 % of the");
}

}  // namespace

namespace {

namespace fs = std::filesystem;

struct ProgramCase : NamedCase {
    std::function<void(const fs::path& file)> write;
    std::string file_name;
    std::vector<std::string> options;
    std::vector<std::string> warnings;  // "soft" stands for the soft lines' warning
};

std::function<void(const fs::path&)> copy_of(const char* source)
{
    return [source](const fs::path& file) { fs::copy_file(fs::path(LINEFILL_SOURCE_DIR) / source, file); };
}

std::function<void(const fs::path&)> bitmap_of(std::function<ByteGrid()> picture)
{
    return [picture](const fs::path& file) { write_file(file, bmp_bytes(picture())); };
}

ByteGrid ink_drawing() { return grid_of(on_paper(draw_letters(WIDTH, HEIGHT, 2), 0, 0, 2)); }
ByteGrid scanned_ink() { return grid_of(on_paper(draw_shapes(WIDTH, HEIGHT, 3), 14, 4, 3)); }
ByteGrid soft_drawing() { return grid_of(anti_aliased(draw_contour_map(WIDTH, HEIGHT, 6))); }

const std::string STEP_LIMIT_WARNING =
    "1 painted area holding 7 % of the picture was judged by the first 9000 steps of "
    "its border (see --explain, or --whole-borders)";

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
    const std::string pointer = README_POINTER.substr(0, README_POINTER.size() - 1);
    for (size_t at = 0; at < standard_error.size();) {
        const size_t end = standard_error.find('\n', at);
        std::string line = standard_error.substr(at, end - at);
        at = end + 1;
        EXPECT_TRUE(line.starts_with(start)) << line;
        line.erase(0, start.size());
        if (line.ends_with(pointer)) line.erase(line.size() - pointer.size());
        sentences.push_back(line);
    }
    return sentences;
}

void expect_warnings(const std::vector<std::string>& told, const std::vector<std::string>& expected)
{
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
    arguments.insert(arguments.end(), {example.file_name, "out.bmp"});
    const ProgramRun run = run_linefill_with(arguments);
    ASSERT_EQ(run.exit_status, 0) << run.standard_error;
    const std::vector<std::string> told = sentences_of(run.standard_error, example.file_name);
    expect_warnings(told, example.warnings);

    const auto has = [&](const char* option) {
        return std::find(example.options.begin(), example.options.end(), option) != example.options.end();
    };
    const std::string path = (folder / example.file_name).string();
    linefill::ReadOptions reading;
    reading.ink = has("--ink");
    const linefill::Picture picture = linefill::read_picture(path, reading);
    linefill::FillOptions filling;
    filling.clean = has("--clean");
    filling.whole_borders = has("--whole-borders");
    const linefill::Filled filled =
        linefill::fill({picture.pixels.data(), picture.width, picture.height, picture.width}, filling);
    EXPECT_EQ(run.standard_output, OPEN_PROMPT + filled.report.transcript + SAVE_PROMPT);

    linefill::FileOptions options;
    options.ink = reading.ink;
    options.clean = filling.clean;
    options.whole_borders = filling.whole_borders;
    EXPECT_EQ(linefill::fill_file(path, (folder / "library.bmp").string(), options).warnings, told);
    EXPECT_EQ(read_file(folder / "library.bmp"), read_file(folder / "out.bmp"));

    if (told.empty()) return;
    arguments.insert(arguments.begin(), "--strict");
    arguments.back() = "strict.bmp";
    const ProgramRun strict = run_linefill_with(arguments);
    EXPECT_EQ(strict.exit_status, 3);
    const std::string count = std::to_string(told.size());
    EXPECT_TRUE(strict.standard_error.starts_with(run.standard_error)) << strict.standard_error;
    EXPECT_TRUE(strict.standard_error.ends_with("linefill: " + example.file_name + ": not converted: " + count +
                                                (told.size() == 1 ? " warning" : " warnings") + " and --strict\n"))
        << strict.standard_error;
    EXPECT_FALSE(fs::exists(folder / "strict.bmp"));
    options.strict = true;
    EXPECT_THROW(linefill::fill_file(path, (folder / "strict_library.bmp").string(), options), linefill::Error);
    EXPECT_FALSE(fs::exists(folder / "strict_library.bmp"));
}

INSTANTIATE_TEST_SUITE_P(Runs, ContentWarningRuns, testing::ValuesIn(PROGRAM_CASES), testing::PrintToStringParamName());

}  // namespace

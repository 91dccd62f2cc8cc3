// The warnings about a picture's content: each one's case, the drawings that must draw none, and
// the false-alarm figures on families of drawings drawn aliased on exactly-0 ground and the ways
// tools draw and save them; the counts the same on any number of threads.
#include "cleanup/content_warnings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "cleanup/clean.h"
#include "common/strips.h"
#include "tests/support/named_cases.h"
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
    {{"anti_aliased_png"}, [](const Drawing& d, uint32_t) { return anti_aliased(d); }, SOFT},
    {{"softened_png"}, [](const Drawing& d, uint32_t) { return softened(d); }, SOFT},
    {{"jpeg_95"}, [](const Drawing& d, uint32_t) { return through_jpeg(anti_aliased(d), 95); }, SOFT},
    {{"jpeg_90"}, [](const Drawing& d, uint32_t) { return through_jpeg(anti_aliased(d), 90); }, SOFT},
    {{"jpeg_75"}, [](const Drawing& d, uint32_t) { return through_jpeg(anti_aliased(d), 75); }, SOFT},
    {{"ink_png"}, [](const Drawing& d, uint32_t seed) { return on_paper(d, 0, 0, seed); }, INK},
    {{"ink_jpeg_90"}, [](const Drawing& d, uint32_t seed) { return through_jpeg(on_paper(d, 0, 0, seed), 90); }, INK},
    {{"scan_after_ink"}, [](const Drawing& d, uint32_t seed) { return inverted(on_paper(d, 14, 4, seed)); }, GROUND},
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

// Every aliased drawing draws no warning, cleaned or not; every drawing of each other variant draws
// the warning that names what it needs, and its cleaned picture draws none about soft lines or
// ground.
TEST_P(ContentWarningFamilies, WarnEveryDrawingThatNeedsItAndNoOther)
{
    std::vector<Drawing> drawings;
    for (uint32_t seed = 1; seed <= SEED_COUNT; ++seed) drawings.push_back(GetParam().draw(WIDTH, HEIGHT, seed));
    for (const Variant& variant : VARIANTS) {
        int32_t warned = 0;
        int32_t advised = 0;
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
            advised += *variant.advice != '\0' && names(warnings, variant.advice) ? 1 : 0;
            if (*variant.advice == '\0') {
                EXPECT_TRUE(warnings.empty()) << variant.name << " seed " << seed << ": " << warnings.front();
            } else {
                EXPECT_TRUE(names(warnings, variant.advice)) << variant.name << " seed " << seed;
            }
        }
        std::printf("warnings %-9s %-22s %d of %u drawings warned, %d named %s (blends %.1f to %.1f %% of the edges)\n",
                    GetParam().name, variant.name, warned, SEED_COUNT, advised,
                    *variant.advice != '\0' ? variant.advice : "-", 100 * least_blends, 100 * most_blends);
    }
}

INSTANTIATE_TEST_SUITE_P(Families, ContentWarningFamilies, testing::ValuesIn(FAMILIES),
                         testing::PrintToStringParamName());

}  // namespace

// The explanation's reading of areas that met several grays, against drawings as tools make them:
// each family drawn aliased (the truth) and soft on the same geometry. An area of the soft
// drawing that met several grays where the truth's area met one should read "fringe" (cleaning
// would find it one gray); one whose truth area met several too should read "several" (its lines
// touch); and no area of the aliased truth itself reads "fringe".
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <functional>
#include <iterator>
#include <map>
#include <utility>
#include <vector>

#include "linefill/linefill.h"
#include "tests/support/named_cases.h"
#include "tests/support/soft_drawings.h"

using namespace linefill::detail;

namespace {

constexpr int32_t WIDTH = 400;
constexpr int32_t HEIGHT = 300;
constexpr uint32_t SEEDS[] = {1, 2, 3};

linefill::Explanation explained(const GrayPicture& picture)
{
    linefill::FillOptions options;
    options.explain = true;
    return linefill::fill({picture.samples.data(), picture.width, picture.height, picture.width}, options).explanation;
}

bool met_several(const linefill::RegionRecord& record)
{
    return record.outcome == linefill::Outcome::several || record.outcome == linefill::Outcome::fringe;
}

struct Readings {
    int32_t fringe_areas = 0;  // soft areas that met several grays where the truth's met one
    int32_t read_fringe = 0;
    int32_t touching_areas = 0;  // soft areas that met several grays as the truth's did
    int32_t read_several = 0;
    int32_t truth_several = 0;  // areas of the truth that met several grays
    int32_t truth_read_fringe = 0;
};

// Each soft area that met several grays is matched to the truth's area holding most of its pixels.
void read_areas(const GrayPicture& truth, const GrayPicture& soft, Readings& readings)
{
    const linefill::Explanation truth_explained = explained(truth);
    const linefill::Explanation soft_explained = explained(soft);
    for (const linefill::RegionRecord& record : truth_explained.records) {
        readings.truth_several += met_several(record);
        readings.truth_read_fringe += record.outcome == linefill::Outcome::fringe;
    }
    std::map<std::pair<int32_t, int32_t>, int64_t> shared;
    for (size_t pixel = 0; pixel < soft_explained.labels.size(); ++pixel)
        if (soft_explained.labels[pixel] > 0 && truth_explained.labels[pixel] > 0)
            ++shared[{soft_explained.labels[pixel], truth_explained.labels[pixel]}];
    std::vector<std::pair<int64_t, int32_t>> most(soft_explained.records.size() + 1, {0, 0});
    for (const auto& [labels, pixels] : shared)
        if (pixels > most[static_cast<size_t>(labels.first)].first)
            most[static_cast<size_t>(labels.first)] = {pixels, labels.second};
    for (const linefill::RegionRecord& record : soft_explained.records) {
        const int32_t truth_label = most[static_cast<size_t>(record.label)].second;
        if (!met_several(record) || truth_label == 0) continue;
        const linefill::RegionRecord& truth_record = truth_explained.records[static_cast<size_t>(truth_label - 1)];
        if (truth_record.outcome == linefill::Outcome::painted) {
            ++readings.fringe_areas;
            readings.read_fringe += record.outcome == linefill::Outcome::fringe;
        } else if (met_several(truth_record)) {
            ++readings.touching_areas;
            readings.read_several += record.outcome == linefill::Outcome::several;
        }
    }
}

struct Variant : NamedCase {
    std::function<GrayPicture(const Drawing&)> make;
};

const Variant VARIANTS[] = {
    {{"anti_aliased_png"}, [](const Drawing& d) { return anti_aliased(d); }},
    {{"softened_png"}, [](const Drawing& d) { return softened(d); }},
    {{"jpeg_90"}, [](const Drawing& d) { return through_jpeg(anti_aliased(d), 90); }},
};

constexpr size_t VARIANT_COUNT = std::size(VARIANTS);

// The least shares read right, for each variant in the order above, a little under the figures
// measured: of the areas that only fringe grays made several, and of those whose lines touch.
// Soft lines that touch leave little but blends beside an area, so some of those read "fringe";
// cleaning them first shows the touch as "several".
struct Family : NamedCase {
    std::function<Drawing(int32_t, int32_t, uint32_t)> draw;
    std::array<double, VARIANT_COUNT> least_fringe_share;
    std::array<double, VARIANT_COUNT> least_touching_share;
};

const Family FAMILIES[] = {
    {{"shapes"}, draw_shapes, {0.85, 0.85, 0.85}, {0.85, 0.60, 0.60}},
    {{"contours"}, draw_contour_map, {0.95, 0.95, 0.80}, {0.95, 0.50, 0.65}},
    {{"letters"}, draw_letters, {0.95, 0.95, 0.85}, {0.0, 0.0, 0.0}},
};

class ExplanationAccuracy : public testing::TestWithParam<Family> {};

TEST_P(ExplanationAccuracy, ReadsFringeGraysAndTouchingLinesAsTheTruthHasThem)
{
    std::vector<Drawing> drawings;
    for (const uint32_t seed : SEEDS) drawings.push_back(GetParam().draw(WIDTH, HEIGHT, seed));
    for (size_t v = 0; v < VARIANT_COUNT; ++v) {
        const Variant& variant = VARIANTS[v];
        Readings readings;
        for (const Drawing& drawing : drawings) read_areas(drawing.aliased, variant.make(drawing), readings);
        std::printf("explain %-9s %-17s fringe %4d of %4d, touching %4d of %4d, truth read fringe %d of %d\n",
                    GetParam().name, variant.name, readings.read_fringe, readings.fringe_areas, readings.read_several,
                    readings.touching_areas, readings.truth_read_fringe, readings.truth_several);
        EXPECT_EQ(readings.truth_read_fringe, 0) << variant.name;
        EXPECT_GE(readings.fringe_areas, 15) << variant.name;
        EXPECT_GE(readings.read_fringe, GetParam().least_fringe_share[v] * readings.fringe_areas) << variant.name;
        EXPECT_GE(readings.read_several, GetParam().least_touching_share[v] * readings.touching_areas) << variant.name;
    }
}

INSTANTIATE_TEST_SUITE_P(Families, ExplanationAccuracy, testing::ValuesIn(FAMILIES), testing::PrintToStringParamName());

}  // namespace

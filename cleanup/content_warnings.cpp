// The content warnings: one counting pass over the samples in strips of rows, each strip adding
// to its own counts, summed in strip order, so the counts are exact on any number of threads;
// then the thresholds of the header turn the counts, and after the walks the areas' summaries,
// into sentences.
#include "cleanup/content_warnings.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "common/constants.h"
#include "common/memory.h"
#include "common/strips.h"

namespace linefill::detail {

namespace {

// Of a line pixel (row pointers above, at and below it): whether its 3 x 3 window holds the
// ground, and whether the pixel is a blend: part of no line of its own gray (fewer than two of
// its neighbours share its value), and faint, or beside a line well brighter than itself.
struct Beside {
    bool ground;
    bool blend;
};

Beside beside(const Sample* above, const Sample* at, const Sample* below, int32_t column)
{
    const int32_t gray = at[column];
    int32_t darkest = 255;
    int32_t brightest = 0;
    int32_t same = -1;  // the pixel itself is one
    for (const Sample* row : {above, at, below})
        for (int32_t neighbour = column - 1; neighbour <= column + 1; ++neighbour) {
            darkest = std::min<int32_t>(darkest, row[neighbour]);
            brightest = std::max<int32_t>(brightest, row[neighbour]);
            same += row[neighbour] == gray ? 1 : 0;
        }
    return {darkest == 0,
            same < 2 && (gray < BLEND_STEP || (brightest >= BLEND_RATIO * gray && brightest - gray >= BLEND_STEP))};
}

void add_counts(ContentCounts& total, const ContentCounts& strip)
{
    total.pixels += strip.pixels;
    total.ground += strip.ground;
    total.dark += strip.dark;
    total.light += strip.light;
    total.lowest_line = std::min(total.lowest_line, strip.lowest_line);
    total.highest_line = std::max(total.highest_line, strip.highest_line);
    total.edges += strip.edges;
    total.blends += strip.blends;
}

// The counts of one row's samples that need no neighbour, in a loop the compiler does many
// samples at a time. value - 1, as a byte, takes the ground to 255 and every line gray g to g - 1,
// so its least over the row is one below the row's lowest line gray, or 255 for no line at all.
void count_row(const Sample* samples, int32_t present, ContentCounts& counts)
{
    int32_t ground = 0;
    int32_t dark = 0;
    int32_t light = 0;
    uint8_t lowest_below = 255;
    uint8_t highest = 0;
    for (int32_t column = 0; column < present; ++column) {
        const uint8_t value = samples[column];
        const auto below = static_cast<uint8_t>(value - 1);
        ground += value == 0 ? 1 : 0;
        dark += below < DARK_LAST ? 1 : 0;
        light += value >= LIGHT_FIRST ? 1 : 0;
        lowest_below = std::min(lowest_below, below);
        highest = std::max(highest, value);
    }
    counts.pixels += present;
    counts.ground += ground;
    counts.dark += dark;
    counts.light += light;
    counts.lowest_line = std::min(counts.lowest_line, lowest_below + 1);
    counts.highest_line = std::max<int32_t>(counts.highest_line, highest);
}

std::string whole_percent(double share) { return std::to_string(static_cast<int64_t>(std::lround(share * 100))); }

double share_of(int64_t part, int64_t whole)
{
    return whole > 0 ? static_cast<double>(part) / static_cast<double>(whole) : 0.0;
}

double blend_share(const ContentCounts& counts) { return share_of(counts.blends, counts.edges); }

// Whether the pixels call for the soft lines' warning: enough blends among enough edges.
bool blends_call_for_cleaning(const ContentCounts& counts, bool cleaned)
{
    return !cleaned && counts.edges >= LEAST_JUDGED_EDGES && blend_share(counts) >= BLEND_SHARE;
}

// One sentence whichever measure calls for it, with the share of blends the pixels showed.
std::string soft_lines_warning(const ContentCounts& counts)
{
    return whole_percent(blend_share(counts)) +
           " % of the line pixels along the ground are faint blends of a line and the ground, as "
           "anti-aliasing, JPEG and scans leave them, so the areas meet several grays: try --clean";
}

}  // namespace

ContentCounts count_content(SamplePlane source_plane, const MissingPixels& missing, int32_t image_height,
                            int32_t image_width, int32_t thread_count)
{
    std::vector<ContentCounts> of_strip(static_cast<size_t>(strip_count(image_height, thread_count)));
    // A blend is judged on interior pixels whose window the file holds whole.
    const int32_t first_judged_row = std::max(1, missing.row + 2);
    run_in_strips(image_height, thread_count, [&](const Strip& strip) {
        ContentCounts& counts = of_strip[static_cast<size_t>(strip.index)];
        for (int32_t row = strip.first; row < strip.end; ++row) {
            const Sample* samples = source_plane[row];
            count_row(samples, present_columns(missing, row, image_width), counts);
            if (row < first_judged_row || row >= image_height - 1) continue;
            // Most of a drawing is ground: eight ground pixels at a time are passed over at once.
            for (int32_t column = 1; column < image_width - 1;) {
                uint64_t eight = 1;
                if (column + 8 <= image_width - 1) std::memcpy(&eight, samples + column, sizeof eight);
                if (eight == 0) {
                    column += 8;
                    continue;
                }
                if (samples[column] != 0) {
                    const Beside around = beside(source_plane[row - 1], samples, source_plane[row + 1], column);
                    counts.edges += around.ground ? 1 : 0;
                    counts.blends += around.ground && around.blend ? 1 : 0;
                }
                ++column;
            }
        }
    });
    ContentCounts total;
    for (const ContentCounts& strip : of_strip) add_counts(total, strip);
    return total;
}

std::vector<std::string> content_warnings(const ContentCounts& counts, bool cleaned)
{
    std::vector<std::string> warnings;
    if (counts.pixels == 0) return warnings;
    const double ground_share = share_of(counts.ground, counts.pixels);
    if (ground_share < NO_GROUND_SHARE && share_of(counts.dark, counts.pixels) >= DARK_GROUND_SHARE)
        warnings.emplace_back(
            "the ground must be exactly 0: for dark lines on light paper use --ink; for a scan, --clean");
    if (share_of(counts.light, counts.pixels) >= LIGHT_SHARE && ground_share <= INK_BLACK_SHARE)
        warnings.emplace_back(
            "the picture is mostly light with little exact black: if it is dark lines on light "
            "paper, try --ink");
    if (blends_call_for_cleaning(counts, cleaned)) warnings.push_back(soft_lines_warning(counts));
    if (counts.lowest_line == counts.highest_line) {
        const std::string gray = std::to_string(counts.highest_line);
        warnings.push_back("every line is gray " + gray + ", so every area takes " + gray);
    }
    return warnings;
}

std::vector<std::string> soft_area_warnings(const BorderedAreas& bordered, const ContentCounts& counts, bool cleaned)
{
    // Soft lines leave some blends even where they leave few; an exact drawing whose lines are
    // nearly black leaves none.
    if (cleaned || blends_call_for_cleaning(counts, cleaned) || blend_share(counts) < AREA_BLEND_SHARE) return {};
    // A lowest gray is faint only well below the picture's brightest line, so that a drawing
    // whose every line is nearly black is not taken for the fringe of one.
    int64_t faint = 0;
    for (int32_t lowest = 1; lowest < BLEND_STEP && FAINT_RATIO * lowest <= counts.highest_line; ++lowest)
        faint += bordered.several_from[lowest];
    if (share_of(faint, bordered.areas) <= SOFT_AREA_SHARE) return {};
    return {soft_lines_warning(counts)};
}

ShortWalks painted_short_walks(LabelPlane label_plane, int32_t image_height, int32_t image_width,
                               const std::vector<int32_t>& short_labels, const Sample* mf_region, int32_t max_label,
                               int32_t thread_count)
{
    ShortWalks walks;
    const Table<uint8_t> counted = allocate_table_or_fail<uint8_t>(static_cast<size_t>(max_label) + 1);
    std::fill(counted.get(), counted.get() + max_label + 1, uint8_t{0});
    for (const int32_t label : short_labels)
        if (mf_region[label] != 0) {
            counted[label] = 1;
            ++walks.areas;
        }
    if (walks.areas == 0) return walks;
    std::vector<int64_t> of_strip(static_cast<size_t>(strip_count(image_height, thread_count)), 0);
    run_in_strips(image_height, thread_count, [&](const Strip& strip) {
        int64_t pixels = 0;
        for (int32_t row = strip.first; row < strip.end; ++row)
            for (int32_t column = 0; column < image_width; ++column) pixels += counted[label_plane[row][column]];
        of_strip[static_cast<size_t>(strip.index)] = pixels;
    });
    for (const int64_t pixels : of_strip) walks.pixels += pixels;
    return walks;
}

std::vector<std::string> step_limit_warnings(const ShortWalks& walks, int32_t image_height, int32_t image_width)
{
    if (walks.areas == 0) return {};
    // A whole percent, or a tenth where that would say 0.
    const double percent =
        100.0 * static_cast<double>(walks.pixels) / (static_cast<double>(image_height) * image_width);
    char held[32];
    std::snprintf(held, sizeof held, percent >= 0.95 ? "%.0f" : "%.1f", std::max(percent, 0.1));
    const bool one = walks.areas == 1;
    return {std::to_string(walks.areas) + (one ? " painted area holding " : " painted areas holding ") + held +
            " % of the picture " + (one ? "was" : "were") + " judged by the first " + std::to_string(TRACE_STEP_LIMIT) +
            " steps of " + (one ? "its" : "their") + " border (see --explain, or --whole-borders)"};
}

}  // namespace linefill::detail

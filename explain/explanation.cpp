// The explanation of a run, gathered beside the stages: a second walk round every contour with
// a tally of steps per gray (the stage itself keeps only which grays were met), then one scan of
// the finished planes for each region's extent and the pixels the gap fill could not reach, and
// the colouring of the picture from the planes, row by row, so that strips of rows can be
// coloured side by side and the PNG written band by band.
#include "explain/explanation.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <thread>

#include "common/constants.h"
#include "common/errors.h"
#include "common/files.h"
#include "common/memory.h"
#include "common/strips.h"
#include "pictures/png_file.h"
#include "regions/contours.h"
#include "regions/zero_regions.h"

namespace linefill::detail {

namespace {

constexpr int32_t HUE_STEP_DEGREES = 296;  // grays 1, 2, 3, 10, 20, 30, 40 or 50 apart lie 40 degrees apart or more
constexpr int32_t DEGREES_PER_SECTOR = 60;

// Each region's record and its walk's tally are a few dozen bytes; a walk meets few grays, so
// their list is counted as one small block, and a region has few neighbours of its gray; the
// pairs of neighbours, or before them the tallies of the border's grays (four times the list),
// are counted as another.
constexpr uint64_t RECORD_BYTES = sizeof(linefill::RegionRecord) + sizeof(RegionLook) + 64 + 128;

// A region that met several grays reads "fringe" when they came from one line and its faint
// blends (find_fringe_regions), else "several".
linefill::Outcome outcome_of(const linefill::RegionRecord& record, bool fringe_only)
{
    if (record.value > 0) return linefill::Outcome::painted;
    if (record.unfilled_pixels == record.pixel_count) return linefill::Outcome::unfilled;
    if (record.boundary_value_count < 2) return linefill::Outcome::no_gray;
    return fringe_only ? linefill::Outcome::fringe : linefill::Outcome::several;
}

Colour look_colour(const linefill::RegionRecord& record, int32_t shade)
{
    switch (record.outcome) {
    case linefill::Outcome::painted: return painted_tint(record.value, shade);
    case linefill::Outcome::several: return SEVERAL_GRAYS_COLOUR;
    case linefill::Outcome::fringe: return FRINGE_GRAYS_COLOUR;
    case linefill::Outcome::no_gray: return NO_GRAY_COLOUR;
    case linefill::Outcome::unfilled: return UNFILLED_COLOUR;
    }
    return UNFILLED_COLOUR;
}

inline int32_t label_at(LabelPlane label_plane, int32_t row, int32_t column)
{
    return static_cast<int32_t>(label_plane[row][column]);
}

// A region pixel with a 4-neighbour outside the region lies on its outline; region pixels are
// interior pixels, so all four neighbours exist.
bool on_outline(LabelPlane label_plane, int32_t row, int32_t column)
{
    const Label label = label_plane[row][column];
    return label_plane[row - 1][column] != label || label_plane[row + 1][column] != label ||
           label_plane[row][column - 1] != label || label_plane[row][column + 1] != label;
}

Colour pixel_colour(const ExplainedRun& run, int32_t row, int32_t column, bool closing)
{
    const int32_t label = label_at(run.label_plane, row, column);
    const bool stays_zero = run.fill_plane[row][column] == 0;
    if (label > 0) {
        const RegionLook& look = run.looks[static_cast<size_t>(label)];
        if (look.start == position_of(row, column)) return START_COLOUR;
        if (look.outlined && on_outline(run.label_plane, row, column)) return STEP_LIMIT_COLOUR;
        return stays_zero ? UNFILLED_COLOUR : look.colour;
    }
    const Sample merged = run.merged_plane[row][column];
    if (merged != 0) {
        if (closing) return CLOSING_COLOUR;
        const auto gray = static_cast<uint8_t>(merged);
        return {gray, gray, gray};
    }
    if (stays_zero) return UNFILLED_COLOUR;
    return on_frame(row, column, run.image_height, run.image_width) ? EDGE_COLOUR : SPECK_COLOUR;
}

}  // namespace

Colour painted_tint(uint8_t gray, int32_t shade)
{
    const int32_t hue = gray * HUE_STEP_DEGREES % 360;
    const int32_t rising = 255 * (hue % DEGREES_PER_SECTOR) / DEGREES_PER_SECTOR;
    const int32_t falling = 255 - rising;
    std::array<int32_t, 3> full{};
    switch (hue / DEGREES_PER_SECTOR) {
    case 0: full = {255, rising, 0}; break;
    case 1: full = {falling, 255, 0}; break;
    case 2: full = {0, 255, rising}; break;
    case 3: full = {0, falling, 255}; break;
    case 4: full = {rising, 0, 255}; break;
    default: full = {255, 0, falling}; break;
    }
    constexpr std::array<int32_t, SHADE_COUNT> WHITE_EIGHTHS = {4, 6, 3, 7};
    const int32_t white = WHITE_EIGHTHS[static_cast<size_t>(shade % SHADE_COUNT)];
    const auto tint = [&](int32_t channel) { return static_cast<uint8_t>((255 * white + channel * (8 - white)) / 8); };
    return {tint(full[0]), tint(full[1]), tint(full[2])};
}

namespace {

// Whether the line pixel of this gray has a neighbour brighter by FRINGE_RISE or more.
bool faint_blend(SamplePlane source_plane, const MissingPixels& missing, int32_t image_height, int32_t image_width,
                 int32_t row, int32_t column, int32_t gray)
{
    for (int32_t near_row = std::max(row - 1, 0); near_row <= std::min(row + 1, image_height - 1); ++near_row)
        for (int32_t near_column = std::max(column - 1, 0); near_column <= std::min(column + 1, image_width - 1);
             ++near_column) {
            if (is_missing(missing, near_row, near_column)) continue;
            if (static_cast<int32_t>(source_plane[near_row][near_column]) - gray >= FRINGE_RISE) return true;
        }
    return false;
}

// The labels of the regions among a pixel's eight neighbours, each once; returns how many.
int32_t regions_beside(LabelPlane label_plane, int32_t image_height, int32_t image_width, int32_t row, int32_t column,
                       std::array<int32_t, 8>& labels)
{
    int32_t count = 0;
    for (int32_t near_row = std::max(row - 1, 0); near_row <= std::min(row + 1, image_height - 1); ++near_row)
        for (int32_t near_column = std::max(column - 1, 0); near_column <= std::min(column + 1, image_width - 1);
             ++near_column) {
            const int32_t label = label_at(label_plane, near_row, near_column);
            if (label > 0 && std::find(labels.begin(), labels.begin() + count, label) == labels.begin() + count)
                labels[static_cast<size_t>(count++)] = label;
        }
    return count;
}

// For each column of the row, whether the row or a row beside it holds there a region asked
// about (asked[label]); most pixels have no region near them, so the labels are first or-ed
// together, which a row does many columns at a time.
void asked_in_columns(LabelPlane label_plane, const std::vector<uint8_t>& asked, int32_t image_height,
                      int32_t image_width, int32_t row, std::vector<uint8_t>& near)
{
    const Label* above = label_plane[std::max(row - 1, 0)];
    const Label* here = label_plane[row];
    const Label* below = label_plane[std::min(row + 1, image_height - 1)];
    for (int32_t column = 0; column < image_width; ++column) {
        const bool any = (above[column] | here[column] | below[column]) != 0;
        near[static_cast<size_t>(column)] =
            any ? asked[above[column]] | asked[here[column]] | asked[below[column]] : uint8_t{0};
    }
}

// The line a line pixel belongs to: the brightest gray within OWNER_REACH of it, the middle of
// the line a faint blend lies beside, or the pixel's own line. The square is read as columns,
// each column's brightest gray within OWNER_REACH rows kept for the row's next pixels, so that
// the line pixels of a row beside one another share their reads.
struct ColumnBrightest {
    std::vector<uint8_t> gray;
    std::vector<int32_t> row;  // the row each column's gray was found for, or -1
};

int32_t owner_gray(SamplePlane source_plane, const MissingPixels& missing, int32_t image_height, int32_t image_width,
                   int32_t row, int32_t column, ColumnBrightest& columns)
{
    int32_t gray = 0;
    for (int32_t near_column = std::max(column - OWNER_REACH, 0);
         near_column <= std::min(column + OWNER_REACH, image_width - 1); ++near_column) {
        const auto at = static_cast<size_t>(near_column);
        if (columns.row[at] != row) {
            int32_t brightest = 0;
            for (int32_t near_row = std::max(row - OWNER_REACH, 0);
                 near_row <= std::min(row + OWNER_REACH, image_height - 1); ++near_row)
                if (!is_missing(missing, near_row, near_column))
                    brightest = std::max(brightest, static_cast<int32_t>(source_plane[near_row][near_column]));
            columns.gray[at] = static_cast<uint8_t>(brightest);
            columns.row[at] = row;
        }
        gray = std::max(gray, static_cast<int32_t>(columns.gray[at]));
    }
    return gray;
}

// Per gray a region's walk met, over the line pixels of that gray beside the region: how many,
// how many are faint blends, and the sum of the grays of their lines.
struct BorderTally {
    int64_t pixels = 0;
    int64_t blends = 0;
    int64_t lined = 0;   // pixels whose line is no fainter than FAINTEST_LINE: the others are noise
    int64_t owners = 0;  // the sum of their lines' grays
};

// Whether the grays a region met come from one line: a quarter or more of the line pixels beside
// it are faint blends, and the lines those pixels belong to, grouped where their grays lie
// within OWNER_TOLERANCE, hold a thirty-second or more of them in one group at most.
bool one_line_among_blends(std::vector<BorderTally> tallies)
{
    int64_t pixels = 0;
    int64_t blends = 0;
    int32_t blend_grays = 0;
    for (const BorderTally& tally : tallies) {
        pixels += tally.pixels;
        blends += tally.blends;
        blend_grays += tally.blends > 0 ? 1 : 0;
    }
    if (pixels == 0 || 4 * blends < pixels || blend_grays < LEAST_BLEND_GRAYS) return false;
    // Each gray's pixels go to the group of their lines' mean gray, in ascending order.
    std::erase_if(tallies, [](const BorderTally& tally) { return tally.lined == 0; });
    int64_t lined = 0;
    for (const BorderTally& tally : tallies) lined += tally.lined;
    std::sort(tallies.begin(), tallies.end(), [](const BorderTally& one, const BorderTally& other) {
        return one.owners * other.lined < other.owners * one.lined;
    });
    int32_t large_groups = 0;
    for (size_t first = 0; first < tallies.size();) {
        const int64_t lowest = tallies[first].owners / tallies[first].lined;
        int64_t group_pixels = 0;
        size_t end = first;
        for (; end < tallies.size() && tallies[end].owners / tallies[end].lined <= lowest + OWNER_TOLERANCE; ++end)
            group_pixels += tallies[end].lined;
        large_groups += 32 * group_pixels >= lined ? 1 : 0;
        first = end;
    }
    return large_groups <= 1;
}

// A strip's sums for one tally before they go into it: most tallies get many pixels from one
// strip, which adds them up in a slot of its own (one for each tally modulo the slot count) and
// adds the slot to the tally atomically when another tally takes the slot, or at its end.
struct HeldTally {
    size_t index = SIZE_MAX;
    BorderTally sums;
};

constexpr size_t HELD_TALLY_SLOTS = 4096;

void add_held(std::vector<BorderTally>& tallies, const HeldTally& held)
{
    if (held.index == SIZE_MAX) return;
    BorderTally& tally = tallies[held.index];
    std::atomic_ref<int64_t>(tally.pixels).fetch_add(held.sums.pixels, std::memory_order_relaxed);
    std::atomic_ref<int64_t>(tally.blends).fetch_add(held.sums.blends, std::memory_order_relaxed);
    std::atomic_ref<int64_t>(tally.lined).fetch_add(held.sums.lined, std::memory_order_relaxed);
    std::atomic_ref<int64_t>(tally.owners).fetch_add(held.sums.owners, std::memory_order_relaxed);
}

// Which regions met several grays that came from one line's faint blends. Every line pixel
// beside a region adds to that region's tally of its gray, where the region's walk met it; the
// strips' sums go in with atomic additions, so the sums, and so the answer, are the same however
// the rows are split.
std::vector<uint8_t> find_fringe_regions(const ExplainedRun& run, SamplePlane source_plane,
                                         const MissingPixels& missing, int32_t thread_count)
{
    // Only the regions that met several grays are asked about; most pictures have few or none.
    const std::vector<linefill::RegionRecord>& records = run.records;
    const auto asked = [&](size_t record) { return records[record].grays.size() >= 2; };
    std::vector<size_t> first_gray(records.size() + 1, 0);
    for (size_t index = 0; index < records.size(); ++index)
        first_gray[index + 1] = first_gray[index] + (asked(index) ? records[index].grays.size() : 0);
    std::vector<uint8_t> fringe_only(records.size(), 0);
    if (first_gray.back() == 0) return fringe_only;
    std::vector<BorderTally> tallies(first_gray.back());
    // By label, so that the many line pixels beside no region asked about are passed over with
    // a few reads of bytes.
    std::vector<uint8_t> asked_label(records.size() + 1, 0);
    for (size_t index = 0; index < records.size(); ++index) asked_label[index + 1] = asked(index) ? 1 : 0;
    run_in_strips(run.image_height, thread_count, [&](const Strip& strip) {
        std::array<int32_t, 8> labels{};
        std::vector<HeldTally> held(HELD_TALLY_SLOTS);
        ColumnBrightest columns{std::vector<uint8_t>(static_cast<size_t>(run.image_width), 0),
                                std::vector<int32_t>(static_cast<size_t>(run.image_width), -1)};
        std::vector<uint8_t> near(static_cast<size_t>(run.image_width));
        for (int32_t row = strip.first; row < strip.end; ++row) {
            asked_in_columns(run.label_plane, asked_label, run.image_height, run.image_width, row, near);
            for (int32_t column = 0; column < run.image_width; ++column) {
                const Sample sample = source_plane[row][column];
                if (sample == 0 || is_missing(missing, row, column)) continue;
                const auto left = static_cast<size_t>(std::max(column - 1, 0));
                const auto right = static_cast<size_t>(std::min(column + 1, run.image_width - 1));
                if ((near[left] | near[static_cast<size_t>(column)] | near[right]) == 0) continue;
                const int32_t beside =
                    regions_beside(run.label_plane, run.image_height, run.image_width, row, column, labels);
                const auto end = std::remove_if(labels.begin(), labels.begin() + beside, [&](int32_t label) {
                    return asked_label[static_cast<size_t>(label)] == 0;
                });
                const auto count = static_cast<int32_t>(end - labels.begin());
                if (count == 0) continue;
                const auto gray = static_cast<int32_t>(sample);
                const bool blend =
                    faint_blend(source_plane, missing, run.image_height, run.image_width, row, column, gray);
                const int32_t owner = gray < FAINTEST_LINE ? 0
                                                           : owner_gray(source_plane, missing, run.image_height,
                                                                        run.image_width, row, column, columns);
                for (int32_t index = 0; index < count; ++index) {
                    const auto record = static_cast<size_t>(labels[static_cast<size_t>(index)] - 1);
                    const std::vector<GraySteps>& grays = records[record].grays;
                    const auto met =
                        std::lower_bound(grays.begin(), grays.end(), gray,
                                         [](const GraySteps& steps, int32_t wanted) { return steps.gray < wanted; });
                    if (met == grays.end() || met->gray != gray) continue;
                    const size_t tally = first_gray[record] + static_cast<size_t>(met - grays.begin());
                    HeldTally& slot = held[tally % HELD_TALLY_SLOTS];
                    if (slot.index != tally) {
                        add_held(tallies, slot);
                        slot = {tally, {}};
                    }
                    ++slot.sums.pixels;
                    slot.sums.blends += blend ? 1 : 0;
                    if (gray < FAINTEST_LINE) continue;
                    ++slot.sums.lined;
                    slot.sums.owners += owner;
                }
            }
        }
        for (const HeldTally& slot : held) add_held(tallies, slot);
    });
    for (size_t record = 0; record < records.size(); ++record)
        fringe_only[record] =
            asked(record) &&
            one_line_among_blends({tallies.begin() + static_cast<std::ptrdiff_t>(first_gray[record]),
                                   tallies.begin() + static_cast<std::ptrdiff_t>(first_gray[record + 1])});
    return fringe_only;
}

}  // namespace

void tally_contours(ExplainedRun& run, LabelPlane label_plane, SamplePlane source_plane, const MissingPixels& missing,
                    int32_t image_height, int32_t image_width, const Sample* mf_region, const Position* starts,
                    int32_t max_label, uint64_t step_limit, int32_t thread_count)
{
    run.label_plane = label_plane;
    run.image_height = image_height;
    run.image_width = image_width;
    run.records.assign(static_cast<size_t>(max_label), {});
    // As in contour tracing, no walk counts the gray the walk before recorded last, so strips of
    // labels walk side by side, each filling the records of its own labels.
    run_in_strips(max_label, thread_count, [&](const Strip& strip) {
        std::array<int32_t, GRAY_LEVELS> steps{};
        int32_t last_gray = 0;
        for (int32_t label = strip.first + 1; label <= strip.end; ++label) {
            linefill::RegionRecord& record = run.records[static_cast<size_t>(label - 1)];
            record.label = label;
            record.value = static_cast<uint8_t>(mf_region[label]);
            const Position start = starts[label];
            if (start == 0) continue;
            record.start_row = record.top = record.bottom = row_of(start);
            record.start_column = record.left = record.right = column_of(start);
            steps.fill(0);
            record.step_limit =
                !follow_contour(label_plane, source_plane, missing, record.start_row, record.start_column, label,
                                step_limit, last_gray, [&](int32_t gray) { ++steps[static_cast<size_t>(gray)]; });
            record.black_steps = steps[0];
            record.black_contact = steps[0] > 0;
            for (int32_t gray = 1; gray < GRAY_LEVELS; ++gray)
                if (steps[static_cast<size_t>(gray)] > 0)
                    record.grays.push_back({static_cast<uint8_t>(gray), steps[static_cast<size_t>(gray)]});
            record.boundary_value_count = static_cast<int32_t>(record.grays.size());
        }
    });
    run.fringe_only = find_fringe_regions(run, source_plane, missing, thread_count);
}

namespace {

template <typename Number>
void keep_smaller(Number& kept, Number value)
{
    std::atomic_ref<Number> shared(kept);
    Number known = shared.load(std::memory_order_relaxed);
    while (value < known && !shared.compare_exchange_weak(known, value, std::memory_order_relaxed)) {}
}

template <typename Number>
void keep_larger(Number& kept, Number value)
{
    std::atomic_ref<Number> shared(kept);
    Number known = shared.load(std::memory_order_relaxed);
    while (value > known && !shared.compare_exchange_weak(known, value, std::memory_order_relaxed)) {}
}

// A strip's runs of one region, summed before they go into its record: the strips' totals are
// added to the records atomically, and a region that many strips cross (a long corridor) would
// have them all writing the same record at every run.
struct RunTotals {
    int32_t label = 0;
    int64_t pixels = 0;
    int64_t unfilled_pixels = 0;
    int32_t bottom = 0;
    int32_t left = 0;
    int32_t right = 0;
};

// The strip's totals of the regions it met lately, one slot for each label modulo the slot
// count; sums, least and greatest come out the same whatever order the totals arrive in.
constexpr size_t TOTAL_SLOTS = 1024;

void add_totals(linefill::RegionRecord& record, const RunTotals& totals)
{
    std::atomic_ref<int64_t>(record.pixel_count).fetch_add(totals.pixels, std::memory_order_relaxed);
    std::atomic_ref<int64_t>(record.unfilled_pixels).fetch_add(totals.unfilled_pixels, std::memory_order_relaxed);
    keep_larger(record.bottom, totals.bottom);
    keep_smaller(record.left, totals.left);
    keep_larger(record.right, totals.right);
}

void add_run(std::vector<RunTotals>& slots, std::vector<linefill::RegionRecord>& records, int32_t label, int32_t row,
             int32_t first_column, int32_t last_column, int64_t unfilled_pixels)
{
    RunTotals& totals = slots[static_cast<size_t>(label) % TOTAL_SLOTS];
    if (totals.label != label) {
        if (totals.label != 0) add_totals(records[static_cast<size_t>(totals.label - 1)], totals);
        totals = {label, 0, 0, row, first_column, last_column};
    }
    totals.pixels += last_column - first_column + 1;
    totals.unfilled_pixels += unfilled_pixels;
    totals.bottom = std::max(totals.bottom, row);
    totals.left = std::min(totals.left, first_column);
    totals.right = std::max(totals.right, last_column);
}

// Each closing, a corner pixel or a segment, counts once in every region one of its pixels
// touches at a side or a corner; the closings are few beside the picture, so one thread counts
// them in the order they were drawn. Then their pixels move into raster order, for the colouring.
void count_closings(ExplainedRun& run)
{
    const ClosingReport& closing = run.closing;
    const std::vector<int64_t>& pixels = closing.added_pixels;
    const int64_t width = run.image_width;
    std::vector<int32_t> beside;
    const auto count_closing = [&](size_t first, size_t end) {
        beside.clear();
        for (size_t index = first; index < end; ++index) {
            const auto row = static_cast<int32_t>(pixels[index] / width);
            const auto column = static_cast<int32_t>(pixels[index] % width);
            for (int32_t near_row = std::max(row - 1, 0); near_row <= std::min(row + 1, run.image_height - 1);
                 ++near_row)
                for (int32_t near_column = std::max(column - 1, 0);
                     near_column <= std::min(column + 1, run.image_width - 1); ++near_column) {
                    const int32_t label = label_at(run.label_plane, near_row, near_column);
                    if (label > 0) beside.push_back(label);
                }
        }
        std::sort(beside.begin(), beside.end());
        beside.erase(std::unique(beside.begin(), beside.end()), beside.end());
        for (const int32_t label : beside) ++run.records[static_cast<size_t>(label - 1)].closings;
    };
    const auto corner_pixels = static_cast<size_t>(closing.corner_pixels);
    for (size_t index = 0; index < corner_pixels; ++index) count_closing(index, index + 1);
    size_t first = corner_pixels;
    for (const ClosingSegment& segment : closing.segments) {
        count_closing(first, first + static_cast<size_t>(segment.pixel_count));
        first += static_cast<size_t>(segment.pixel_count);
    }
    run.closing_pixels = std::move(run.closing.added_pixels);
    std::sort(run.closing_pixels.begin(), run.closing_pixels.end());
}

// A pair of labels, the lower in the high half.
uint64_t label_pair(int32_t label, int32_t other)
{
    const auto low = static_cast<uint64_t>(std::min(label, other));
    const auto high = static_cast<uint64_t>(std::max(label, other));
    return low << 32 | high;
}

void sort_unique(std::vector<uint64_t>& pairs)
{
    std::sort(pairs.begin(), pairs.end());
    pairs.erase(std::unique(pairs.begin(), pairs.end()), pairs.end());
}

// The painted regions of one gray beside one another, each pair once, lower label first. Every
// region pixel with no region to its left (or above) looks that way across up to
// NEIGHBOUR_REACH pixels for another region, so each pixel reads only the labels near it and any
// split into strips finds the same pairs. A strip drops its repeats as it goes, so it holds about
// as many pairs as there are neighbours.
std::vector<uint64_t> same_gray_neighbours(const ExplainedRun& run, int32_t thread_count)
{
    std::array<int32_t, GRAY_LEVELS> painted{};
    for (const linefill::RegionRecord& record : run.records) ++painted[record.value];
    if (std::none_of(painted.begin() + 1, painted.end(), [](int32_t regions) { return regions >= 2; })) return {};
    std::vector<std::vector<uint64_t>> found(static_cast<size_t>(strip_count(run.image_height, thread_count)));
    run_in_strips(run.image_height, thread_count, [&](const Strip& strip) {
        std::vector<uint64_t>& pairs = found[static_cast<size_t>(strip.index)];
        size_t unique_size = 0;
        const auto note = [&](int32_t label, int32_t other) {
            const uint8_t value = run.records[static_cast<size_t>(label - 1)].value;
            if (other == label || value == 0 || run.records[static_cast<size_t>(other - 1)].value != value) return;
            const uint64_t pair = label_pair(label, other);
            if (!pairs.empty() && pairs.back() == pair) return;
            pairs.push_back(pair);
            if (pairs.size() > 2 * unique_size + 4096) {
                sort_unique(pairs);
                unique_size = pairs.size();
            }
        };
        for (int32_t row = std::max(strip.first, 1); row < std::min(strip.end, run.image_height - 1); ++row)
            for (int32_t column = 1; column < run.image_width - 1; ++column) {
                const int32_t label = label_at(run.label_plane, row, column);
                if (label == 0) continue;
                if (label_at(run.label_plane, row, column - 1) == 0)
                    for (int32_t across = 2; across <= NEIGHBOUR_REACH + 1 && column - across >= 1; ++across) {
                        const int32_t other = label_at(run.label_plane, row, column - across);
                        if (other == 0) continue;
                        note(label, other);
                        break;
                    }
                if (label_at(run.label_plane, row - 1, column) == 0)
                    for (int32_t across = 2; across <= NEIGHBOUR_REACH + 1 && row - across >= 1; ++across) {
                        const int32_t other = label_at(run.label_plane, row - across, column);
                        if (other == 0) continue;
                        note(label, other);
                        break;
                    }
            }
        sort_unique(pairs);
    });
    std::vector<uint64_t> pairs;
    for (const std::vector<uint64_t>& strip_pairs : found)
        pairs.insert(pairs.end(), strip_pairs.begin(), strip_pairs.end());
    sort_unique(pairs);
    return pairs;
}

// shades[label]: in label order, each painted region takes the first shade that none of its
// lower-labelled neighbours of its gray took, or label mod SHADE_COUNT when they took them all.
std::vector<uint8_t> shades_of(const ExplainedRun& run, int32_t thread_count)
{
    std::vector<uint64_t> pairs = same_gray_neighbours(run, thread_count);
    for (uint64_t& pair : pairs) pair = pair << 32 | pair >> 32;  // the higher label first
    std::sort(pairs.begin(), pairs.end());
    std::vector<uint8_t> shades(run.records.size() + 1, 0);
    for (size_t first = 0; first < pairs.size();) {
        const auto label = static_cast<int32_t>(pairs[first] >> 32);
        std::array<bool, SHADE_COUNT> taken{};
        size_t end = first;
        for (; end < pairs.size() && static_cast<int32_t>(pairs[end] >> 32) == label; ++end)
            taken[shades[static_cast<size_t>(pairs[end] & 0xffffffffU)]] = true;
        const auto free_shade = std::find(taken.begin(), taken.end(), false);
        shades[static_cast<size_t>(label)] =
            static_cast<uint8_t>(free_shade != taken.end() ? free_shade - taken.begin() : label % SHADE_COUNT);
        first = end;
    }
    return shades;
}

}  // namespace

void finish_explanation(ExplainedRun& run, SamplePlane merged_plane, SamplePlane fill_plane, int32_t thread_count)
{
    run.merged_plane = merged_plane;
    run.fill_plane = fill_plane;
    run_in_strips(run.image_height, thread_count, [&](const Strip& strip) {
        std::vector<RunTotals> slots(TOTAL_SLOTS);
        for (int32_t row = std::max(strip.first, 1); row < std::min(strip.end, run.image_height - 1); ++row) {
            const Label* labels = run.label_plane[row];
            const Sample* filled = fill_plane[row];
            for (int32_t column = 1; column < run.image_width - 1;) {
                const auto label = static_cast<int32_t>(labels[column]);
                if (label == 0) {
                    ++column;
                    continue;
                }
                const int32_t first_column = column;
                int64_t unfilled_pixels = 0;
                for (; column < run.image_width - 1 && labels[column] == labels[first_column]; ++column)
                    unfilled_pixels += filled[column] == 0 ? 1 : 0;
                add_run(slots, run.records, label, row, first_column, column - 1, unfilled_pixels);
            }
        }
        for (const RunTotals& totals : slots)
            if (totals.label != 0) add_totals(run.records[static_cast<size_t>(totals.label - 1)], totals);
    });
    count_closings(run);
    for (linefill::RegionRecord& record : run.records)
        record.outcome = outcome_of(record, run.fringe_only[static_cast<size_t>(record.label - 1)] != 0);
    const std::vector<uint8_t> shades = shades_of(run, thread_count);
    run.looks.assign(run.records.size() + 1, {UNFILLED_COLOUR, false, 0});
    for (const linefill::RegionRecord& record : run.records)
        run.looks[static_cast<size_t>(record.label)] = {look_colour(record, shades[static_cast<size_t>(record.label)]),
                                                        record.step_limit,
                                                        position_of(record.start_row, record.start_column)};
}

namespace {

// Colours rows first_row to end_row - 1 into rgb, 3 bytes a pixel, row first_row first.
void colour_rows(const ExplainedRun& run, int32_t first_row, int32_t end_row, uint8_t* rgb)
{
    const int64_t width = run.image_width;
    auto closing = std::lower_bound(run.closing_pixels.begin(), run.closing_pixels.end(), first_row * width);
    for (int32_t row = first_row; row < end_row; ++row)
        for (int32_t column = 0; column < run.image_width; ++column) {
            const bool is_closing = closing != run.closing_pixels.end() && *closing == row * width + column;
            if (is_closing) ++closing;
            const Colour colour = pixel_colour(run, row, column, is_closing);
            *rgb++ = colour.red;
            *rgb++ = colour.green;
            *rgb++ = colour.blue;
        }
}

// Colours rows first_row to end_row - 1 in strips on up to thread_count threads.
void colour_band(const ExplainedRun& run, int32_t first_row, int32_t end_row, int32_t thread_count, uint8_t* rgb)
{
    const auto row_bytes = static_cast<size_t>(run.image_width) * RGB_BYTES;
    run_in_strips(end_row - first_row, thread_count, [&](const Strip& strip) {
        colour_rows(run, first_row + strip.first, first_row + strip.end,
                    rgb + static_cast<size_t>(strip.first) * row_bytes);
    });
}

}  // namespace

uint64_t explanation_memory_bytes(int32_t image_height, int32_t image_width, bool held_in_memory, int32_t thread_count)
{
    const uint64_t pixels =
        static_cast<uint64_t>(std::max(image_height, 0)) * static_cast<uint64_t>(std::max(image_width, 0));
    const uint64_t records = max_region_count(image_height, image_width) * RECORD_BYTES;
    const uint64_t writer = png_writer_memory_bytes(image_width, RGB_BYTES, 1, thread_count);
    const uint64_t held = held_in_memory ? pixels * (RGB_BYTES + sizeof(int32_t)) : 0;
    return records + writer + held;
}

linefill::Explanation explanation_of(ExplainedRun& run, int32_t thread_count)
{
    linefill::Explanation explanation;
    explanation.width = run.image_width;
    explanation.height = run.image_height;
    const auto pixels = static_cast<size_t>(run.image_height) * static_cast<size_t>(run.image_width);
    explanation.rgb.resize(pixels * RGB_BYTES);
    colour_band(run, 0, run.image_height, thread_count, explanation.rgb.data());
    explanation.labels.resize(pixels);
    for (int32_t row = 0; row < run.image_height; ++row)
        std::transform(run.label_plane[row], run.label_plane[row] + run.image_width,
                       explanation.labels.begin() + static_cast<std::ptrdiff_t>(row) * run.image_width,
                       [](Label label) { return static_cast<int32_t>(label); });
    explanation.records = std::move(run.records);
    return explanation;
}

bool explanation_asked(const linefill::ExplanationFiles& files)
{
    return !files.picture.empty() || !files.table.empty();
}

void write_explanation_files(const ExplainedRun& run, const linefill::ExplanationFiles& files, int32_t thread_count,
                             OutputFile& picture_file, OutputFile& table_file, TemporaryFiles* temporary_files)
{
    if (!files.picture.empty()) create_output(files.picture, picture_file, temporary_files);
    if (!files.table.empty()) create_output(files.table, table_file, temporary_files);
    // The table's rows are written on a thread of their own while the picture is coloured and
    // deflated on the others.
    bool table_written = true;
    {
        const std::jthread beside = run_beside(files.table.empty() ? 1 : thread_count, [&] {
            if (!files.table.empty()) table_written = write_region_rows(table_file.file.get(), run.records);
        });
        if (!files.picture.empty() &&
            !write_png_to(
                picture_file.file.get(), run.image_width, run.image_height, RGB_BYTES, 1, thread_count,
                [&](int32_t first_row, int32_t end_row, uint8_t* rows) { colour_rows(run, first_row, end_row, rows); }))
            throw linefill::Error(cannot_write_message(files.picture));
    }
    if (!files.picture.empty()) complete_output(picture_file);
    if (!table_written) throw linefill::Error(cannot_write_message(files.table));
    if (!files.table.empty()) complete_output(table_file);
}

}  // namespace linefill::detail

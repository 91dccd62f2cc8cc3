// The cleaning of a drawing's soft and noisy pixels (the method is in cleanup/clean.h): the
// histograms of values and local maxima, the line grays they give, each pixel's owner into a
// working plane, the closing of thin and diagonal places from it back into the picture, and one
// gray for each line where noise or a thin line's smoothing split it into several; and, once the
// gaps are closed, one gray for the pieces of a cut thin stroke.
#include "cleanup/clean.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <numeric>
#include <vector>

#include "common/memory.h"
#include "common/strips.h"

namespace linefill::detail {

namespace {

constexpr int32_t GROUND_SEARCH_END = 64;  // the ground level is looked for below this value
constexpr int32_t FLOOR_ABOVE_GROUND = 16;
constexpr int32_t GRAIN_MARGIN = 2;    // a line may begin this far above the top of the ground's grain
constexpr int32_t CORE_TOLERANCE = 6;  // JPEG moves a line's middle by a few levels
constexpr int32_t PEAK_REACH = 4;      // a peak is the highest of the sums within this distance
constexpr int32_t MEDIAN_REACH = 16;   // JPEG's ringing moves a line pixel up to this far
constexpr int32_t PEAK_SPREAD = 3;     // a peak sums the values within this distance
constexpr int64_t LEAST_PEAK_SUPPORT = 12;
constexpr int32_t SETTLING_ROUNDS = 4;
constexpr int32_t KEPT_CORE_ROWS = 5;          // a row's cores and those of the two rows either side
constexpr int32_t SOFT_DARKENING_PARTS = 6;    // smoothing darkens a thin line by up to one part in this
constexpr int32_t LEAST_SPECK_NEIGHBOURS = 3;  // of another gray, for a speck to take it
constexpr int32_t SETTLING_PASSES = 5;         // of the specks' rule over the working plane
constexpr int64_t LEAST_FLAT_PIXELS = 8;       // the middles of thick lines of a gray hold at least these
constexpr int64_t NOISE_FREE_BUMPS = 20;       // a noisy picture's faint values hold a bump in this many and more
constexpr int64_t SPIKE_RATIO = 4;             // a spike's local maxima outnumber its neighbour values' this much
constexpr int64_t LINE_GRAY_PARTS = 10;        // a line keeps one gray where all but one part in this hold it
constexpr int64_t LONE_TOP_PARTS = 5;          // a thin line's brightest value held by under one part in this
                                               // of its pixels is a lone place, not its gray shown flat
// The stretches of one thin line clean to grays of at least this many tenths of each other's:
// smoothing darkens a stretch by up to a half, and the line gray found nearest may lie lower still.
constexpr int32_t STROKE_LEAST_TENTHS = 4;

// The working plane's marks below the line grays, which all lie above the floor.
constexpr uint8_t GROUND_MARK = 0;
constexpr uint8_t FAINT_MARK = 1;  // ground, although above the floor
constexpr uint8_t LINE_START = FAINT_MARK + 1;

using Histogram = std::array<int64_t, 256>;

struct LineGrays {
    std::vector<uint8_t> grays;
    int32_t floor = 0;
    std::array<uint8_t, 256> core_gray{};  // the line gray of a core pixel of each value, 0 for none
    std::array<uint8_t, 256> ridge{};      // the line gray of a thin line whose brightest value it is
    std::array<bool, 256> is_line_gray{};
    bool noise_free = false;
};

const uint8_t* row_of(const uint8_t* samples, std::ptrdiff_t stride, int32_t row, int32_t height)
{
    return samples + std::clamp(row, 0, height - 1) * stride;
}

// Each sample's largest (or smallest) value in its 3 x 3 window, the picture's edges repeated
// outwards.
template <typename Pick>
void window_extremes(const uint8_t* above, const uint8_t* row, const uint8_t* below, int32_t width,
                     uint8_t* column_extremes, uint8_t* extremes, Pick pick)
{
    for (int32_t column = 0; column < width; ++column)
        column_extremes[column] = pick(pick(above[column], row[column]), below[column]);
    // The edge columns apart, so that the others are taken many at a time.
    extremes[0] = pick(column_extremes[0], column_extremes[std::min(1, width - 1)]);
    for (int32_t column = 1; column + 1 < width; ++column)
        extremes[column] =
            pick(pick(column_extremes[column - 1], column_extremes[column]), column_extremes[column + 1]);
    extremes[width - 1] = pick(column_extremes[std::max(width - 2, 0)], column_extremes[width - 1]);
}

void window_maxima(const uint8_t* above, const uint8_t* row, const uint8_t* below, int32_t width,
                   uint8_t* column_maxima, uint8_t* maxima)
{
    window_extremes(above, row, below, width, column_maxima, maxima,
                    [](uint8_t a, uint8_t b) { return std::max(a, b); });
}

// Whether a pixel lies on a slope rather than on a line's flat middle: brighter than the
// tolerance on one side, and on the other not its own line going on. A fringe beside a line and a
// blend between two lines are slopes; a line's edge against a brighter line is none.
bool on_slope(int32_t value, int32_t one_side, int32_t other_side)
{
    auto slope = [&](int32_t high, int32_t low) {
        return high > value + CORE_TOLERANCE && std::abs(low - value) > CORE_TOLERANCE;
    };
    return slope(one_side, other_side) || slope(other_side, one_side);
}

// Whether the pixel at column lies on a slope across it in any of the four directions.
bool on_any_slope(const uint8_t* above, const uint8_t* row, const uint8_t* below, int32_t column, int32_t width)
{
    const int32_t value = row[column];
    const int32_t left = std::max(column - 1, 0);
    const int32_t right = std::min(column + 1, width - 1);
    return on_slope(value, row[left], row[right]) || on_slope(value, above[column], below[column]) ||
           on_slope(value, above[left], below[right]) || on_slope(value, above[right], below[left]);
}

// How often each value occurs: in all, as a local maximum (no smaller than any of its eight
// neighbours), flat (all eight neighbours of the same value, the middle of a thick line), and
// on no slope (a line's middle or edge rather than a blend beside it, as a core is).
struct ValueCounts {
    Histogram values{};
    Histogram off_slopes{};
    Histogram local_maxima{};
    Histogram flat{};
};

ValueCounts count_values(const uint8_t* samples, std::ptrdiff_t stride, int32_t height, int32_t width,
                         int32_t thread_count)
{
    std::vector<ValueCounts> counts_of_strip(static_cast<size_t>(strip_count(height, thread_count)));
    run_in_strips(height, thread_count, [&](const Strip& strip) {
        std::vector<uint8_t> column_extremes(static_cast<size_t>(width));
        std::vector<uint8_t> maxima(static_cast<size_t>(width));
        std::vector<uint8_t> minima(static_cast<size_t>(width));
        ValueCounts& counts = counts_of_strip[static_cast<size_t>(strip.index)];
        for (int32_t row = strip.first; row < strip.end; ++row) {
            const uint8_t* above = row_of(samples, stride, row - 1, height);
            const uint8_t* line = row_of(samples, stride, row, height);
            const uint8_t* below = row_of(samples, stride, row + 1, height);
            window_maxima(above, line, below, width, column_extremes.data(), maxima.data());
            window_extremes(above, line, below, width, column_extremes.data(), minima.data(),
                            [](uint8_t a, uint8_t b) { return std::min(a, b); });
            for (int32_t column = 0; column < width; ++column) {
                uint8_t value = line[column];
                ++counts.values[value];
                // Only a pixel with a neighbour brighter than the tolerance can be on a slope.
                if (maxima[column] <= value + CORE_TOLERANCE || !on_any_slope(above, line, below, column, width))
                    ++counts.off_slopes[value];
                if (value == maxima[column]) {
                    ++counts.local_maxima[value];
                    if (value == minima[column]) ++counts.flat[value];
                }
            }
        }
    });
    ValueCounts total;
    for (const ValueCounts& counts : counts_of_strip) {
        for (size_t value = 0; value < 256; ++value) {
            total.values[value] += counts.values[value];
            total.off_slopes[value] += counts.off_slopes[value];
            total.local_maxima[value] += counts.local_maxima[value];
            total.flat[value] += counts.flat[value];
        }
    }
    return total;
}

// A line's gray from all its pixels' values near a peak: the local maxima of a noisy line lie
// on the tops of its noise, its pixels around its middle. The median of the values within the
// tolerance (none above highest), moved to and taken again a few times, settles on the middle;
// fringe values, spread thinly below it, hardly move a median. The values of the ground's grain
// are left out: beside a faint line on gray paper they would pull the median down into the paper.
int32_t settled_gray(const Histogram& values, int32_t peak, int32_t grain_top, int32_t highest)
{
    int32_t gray = peak;
    for (int32_t round = 0; round < SETTLING_ROUNDS; ++round) {
        int32_t low = std::max(gray - CORE_TOLERANCE, grain_top + 1);
        int32_t high = std::min(gray + CORE_TOLERANCE, highest);
        int64_t count = 0;
        for (int32_t value = low; value <= high; ++value) count += values[value];
        if (count == 0) break;
        int64_t below = 0;
        int32_t median = low;
        while (2 * (below + values[median]) < count) below += values[median++];
        gray = median;
    }
    return gray;
}

// Whether a noisy line's own values near its peak are lost among the blends of other lines, which
// fill the values between the line grays as a band where many lines lie close (a contour map): a
// short line's pixels are then too few to make a bump that the values' median would find. The
// pixels on no slope, which the blends are not, hold fewer than half of the values near the peak.
// The line's gray is then the median of its pixels on no slope, and of those no brighter than the
// peak: noise lifts a line's local maxima above its values, so that the values above the peak are
// rather the darker tail of the next brighter line.
bool lost_among_blends(const ValueCounts& counts, int32_t peak, int32_t grain_top)
{
    int64_t values = 0;
    int64_t off_slopes = 0;
    for (int32_t value = std::max(peak - CORE_TOLERANCE, grain_top + 1); value <= std::min(peak + CORE_TOLERANCE, 255);
         ++value) {
        values += counts.values[value];
        off_slopes += counts.off_slopes[value];
    }
    return 2 * off_slopes < values;
}

// A line's gray where the picture has no noise. The middle of a thick line is flat at its gray,
// though smoothing may lift or lower the pixels beside it (a sharpening filter overshoots): where
// the values near the median hold flat pixels, the gray is the commonest of them. A thin line has
// none, and smoothing only darkens its middle, more so where it runs across the pixels' grid,
// so that its values and their median lie below its gray while its local maxima reach the gray
// where the line is well centred: the gray is the highest value near the median that holds a
// tenth of the maxima there.
int32_t noise_free_gray(const ValueCounts& counts, int32_t median)
{
    int32_t low = std::max(median - CORE_TOLERANCE, 0);
    int32_t high = std::min(median + CORE_TOLERANCE, 255);
    int32_t flattest = median;
    int64_t maxima = 0;
    for (int32_t value = low; value <= high; ++value) {
        maxima += counts.local_maxima[value];
        if (counts.flat[value] > counts.flat[flattest]) flattest = value;
    }
    if (counts.flat[flattest] >= LEAST_FLAT_PIXELS) return flattest;
    for (int32_t value = high; value > median; --value) {
        if (10 * counts.local_maxima[value] >= maxima) return value;
    }
    return median;
}

// Whether the picture is free of noise: its ground is mostly exactly the ground level, and the
// faint values above it only rise towards lines, as smoothing leaves them, instead of making
// bumps of their own, as JPEG's ringing and a scan's grain do.
bool noise_free(const ValueCounts& counts, int32_t ground_level, int32_t floor)
{
    const Histogram& values = counts.values;
    int64_t below_floor = 0;
    int64_t faint = 0;
    int64_t bumps = 0;
    for (int32_t value = 0; value < floor; ++value) below_floor += values[value];
    for (int32_t value = ground_level + 1; value < floor; ++value) {
        faint += values[value];
        bumps += counts.local_maxima[value];
    }
    return 2 * values[ground_level] > below_floor && NOISE_FREE_BUMPS * bumps <= faint;
}

// Without noise, a line's fully covered pixels all hold its gray exactly, so that its value
// stands out among the local maxima as a spike far above the values beside it. Two thick lines a
// level apart make two spikes side by side, which stand out together, and both show flat where
// the lines are thick.
std::vector<uint8_t> spike_grays(const ValueCounts& counts, int32_t floor, int64_t least_support)
{
    const Histogram& local_maxima = counts.local_maxima;
    std::vector<uint8_t> spikes;
    for (int32_t value = floor; value < 256; ++value) {
        int64_t count = local_maxima[value];
        int64_t below = local_maxima[value - 1];
        int64_t above = value < 255 ? local_maxima[value + 1] : 0;
        if (count >= least_support && count >= SPIKE_RATIO * std::max(below, above)) {
            spikes.push_back(static_cast<uint8_t>(value));
            continue;
        }
        int64_t beyond = value < 254 ? local_maxima[value + 2] : 0;
        int64_t weaker = std::min(count, above);
        if (value < 255 && weaker >= least_support && weaker >= SPIKE_RATIO * std::max(below, beyond) &&
            std::min(counts.flat[value], counts.flat[value + 1]) >= LEAST_FLAT_PIXELS) {
            spikes.push_back(static_cast<uint8_t>(value));
            spikes.push_back(static_cast<uint8_t>(++value));
        }
    }
    return spikes;
}

// The peaks' grays, sharpened by the spikes: a peak that spikes near it outnumber in local
// maxima is two or more lines of close grays, or one whose gray the peak missed by a few levels,
// and gives way to those spikes (two lines a level apart share their maxima between two spikes,
// so the spikes near a peak hold half of its maxima together); a peak outnumbering every spike
// near it stays, and the spikes near it are places where its line is darkened alike (a thin line
// running across the pixels' grid at one slope). Spikes away from every peak are lines of their
// own.
std::vector<uint8_t> sharpened_grays(const ValueCounts& counts, const std::vector<uint8_t>& peaks,
                                     const std::vector<uint8_t>& spikes)
{
    const Histogram& local_maxima = counts.local_maxima;
    auto near = [](int32_t one, int32_t other) { return std::abs(one - other) <= CORE_TOLERANCE + PEAK_REACH; };
    std::vector<uint8_t> grays;
    std::vector<bool> spike_taken(spikes.size(), false);
    for (uint8_t peak : peaks) {
        int64_t strongest = 0;
        int64_t spiked = 0;
        for (uint8_t spike : spikes) {
            if (!near(spike, peak)) continue;
            strongest = std::max(strongest, local_maxima[spike]);
            spiked += local_maxima[spike];
        }
        int64_t around = 0;
        for (int32_t value = std::max(peak - CORE_TOLERANCE - PEAK_REACH, 0);
             value <= std::min(peak + CORE_TOLERANCE + PEAK_REACH, 255); ++value)
            around += local_maxima[value];
        bool gives_way = strongest > 0 && strongest >= local_maxima[peak] && 2 * spiked >= around;
        if (!gives_way) grays.push_back(peak);
        for (size_t i = 0; i < spikes.size(); ++i) {
            if (!near(spikes[i], peak)) continue;
            spike_taken[i] = true;
            if (gives_way && SPIKE_RATIO * local_maxima[spikes[i]] >= strongest) grays.push_back(spikes[i]);
        }
    }
    for (size_t i = 0; i < spikes.size(); ++i) {
        if (!spike_taken[i]) grays.push_back(spikes[i]);
    }
    return grays;
}

// The peaks of the local maxima's values from the floor up. A sum over a few levels is a peak
// when no sum near it is higher (the lower value first among equals) and the sums fall to two
// thirds of it on one side a little further out, so that the slopes of thin lines' values give
// none while two line grays close together give two.
std::vector<uint8_t> peak_grays(const ValueCounts& counts, int32_t floor, int32_t grain_top, bool without_noise)
{
    const Histogram& local_maxima = counts.local_maxima;
    auto count = [&](int32_t value) { return value >= floor && value <= 255 ? local_maxima[value] : 0; };
    Histogram sums{};
    int64_t total = 0;
    for (int32_t value = 0; value < 256; ++value) {
        for (int32_t near = value - PEAK_SPREAD; near <= value + PEAK_SPREAD; ++near) sums[value] += count(near);
        total += count(value);
    }
    auto sum = [&](int32_t value) { return value >= 0 && value <= 255 ? sums[value] : 0; };
    int64_t least_support = std::max<int64_t>(LEAST_PEAK_SUPPORT, total / 2000);
    std::vector<uint8_t> grays;
    for (int32_t value = floor; value < 256; ++value) {
        if (sums[value] < least_support) continue;
        bool highest = true;
        for (int32_t near = value - PEAK_REACH; near <= value + PEAK_REACH; ++near) {
            if (near < value ? sum(near) >= sums[value] : sum(near) > sums[value]) highest = false;
        }
        int64_t lowest_below = sums[value];
        int64_t lowest_above = sums[value];
        for (int32_t step = 1; step <= 2 * PEAK_REACH + 1; ++step) {
            lowest_below = std::min(lowest_below, sum(value - step));
            lowest_above = std::min(lowest_above, sum(value + step));
        }
        if (!highest || 3 * std::min(lowest_below, lowest_above) > 2 * sums[value]) continue;
        int32_t gray = without_noise || !lost_among_blends(counts, value, grain_top)
                           ? settled_gray(counts.values, value, grain_top, 255)
                           : settled_gray(counts.off_slopes, value, grain_top, value);
        grays.push_back(static_cast<uint8_t>(without_noise ? noise_free_gray(counts, gray) : gray));
    }
    if (without_noise) grays = sharpened_grays(counts, grays, spike_grays(counts, floor, least_support));
    std::sort(grays.begin(), grays.end());
    grays.erase(std::unique(grays.begin(), grays.end()), grays.end());
    return grays;
}

LineGrays find_line_grays(const ValueCounts& counts, uint8_t& ground_level)
{
    const Histogram& values = counts.values;
    ground_level = 0;
    for (int32_t value = 1; value < GROUND_SEARCH_END; ++value) {
        if (values[value] > values[ground_level]) ground_level = static_cast<uint8_t>(value);
    }
    LineGrays line_grays;
    // The ground's grain is the band of values around its level that hold at least half as many
    // pixels; a line may begin just above that band, so that a faint line on a scan's gray paper
    // is not taken for paper. It is never below 16, where the faint blends beside lines end on
    // exactly-0 ground, nor more than 16 above the ground level, above which a value is a line's.
    int32_t grain_top = ground_level;
    while (grain_top < 255 && 2 * values[grain_top + 1] >= values[ground_level]) ++grain_top;
    line_grays.floor = std::clamp(grain_top + GRAIN_MARGIN, FLOOR_ABOVE_GROUND, ground_level + FLOOR_ABOVE_GROUND);
    bool without_noise = noise_free(counts, ground_level, line_grays.floor);
    line_grays.noise_free = without_noise;
    line_grays.grays = peak_grays(counts, line_grays.floor, grain_top, without_noise);
    if (line_grays.grays.empty()) return line_grays;
    for (int32_t value = 0; value < 256; ++value) {
        int32_t nearest = line_grays.grays.front();
        for (int32_t gray : line_grays.grays) {
            if (std::abs(gray - value) < std::abs(nearest - value)) nearest = gray;
        }
        // Noise moves a line's values either way by up to the tolerance; without noise nothing
        // brightens a line, while smoothing darkens a thin one's middle by up to a sixth, so that
        // a value belongs to the first line gray at or above it within that.
        auto above = std::lower_bound(line_grays.grays.begin(), line_grays.grays.end(),
                                      without_noise ? value : value - CORE_TOLERANCE);
        bool darkened =
            above != line_grays.grays.end() && SOFT_DARKENING_PARTS * value >= (SOFT_DARKENING_PARTS - 1) * *above;
        line_grays.ridge[value] = above == line_grays.grays.end() ? line_grays.grays.back() : *above;
        if (value < line_grays.floor) continue;
        if (std::abs(nearest - value) <= CORE_TOLERANCE) line_grays.core_gray[value] = static_cast<uint8_t>(nearest);
        else if (without_noise && darkened) line_grays.core_gray[value] = *above;
    }
    for (uint8_t gray : line_grays.grays) line_grays.is_line_gray[gray] = true;
    return line_grays;
}

// One step of the climb along a line to its brightest place nearby: each line pixel takes the
// largest brightness of its 3 x 3 window's line pixels that smoothing could have darkened it from.
// Where a thin smoothed line runs between the pixels' rows its middle is darkened over a stretch,
// and two steps reach the line's well-centred places on either side of such a stretch, while the
// ground between two lines keeps the climb from one line to the next.
void climb_step(const uint8_t* const values[3], const uint8_t* const brightness[3], int32_t width, int32_t floor,
                uint8_t* climbed)
{
    for (int32_t column = 0; column < width; ++column) {
        int32_t value = values[1][column];
        uint8_t bright = brightness[1][column];
        if (value >= floor) {
            for (int32_t near = std::max(column - 1, 0); near <= std::min(column + 1, width - 1); ++near) {
                for (int32_t row = 0; row < 3; ++row) {
                    uint8_t other = brightness[row][near];
                    if (values[row][near] >= floor && other > bright &&
                        SOFT_DARKENING_PARTS * value >= (SOFT_DARKENING_PARTS - 1) * other)
                        bright = other;
                }
            }
        }
        climbed[column] = bright;
    }
}

// The median of a pixel's value and those of its 3 x 3 window near it (within MEDIAN_REACH):
// JPEG's ringing lifts or lowers a single pixel of a line's middle nearer the next line gray,
// while its neighbours on the same line stay near their own.
int32_t local_median(const uint8_t* above, const uint8_t* row, const uint8_t* below, int32_t column, int32_t width)
{
    const int32_t value = row[column];
    std::array<int32_t, 9> near_values{};
    int32_t count = 0;
    // Each value near it put in order as it comes: nine at most.
    for (const uint8_t* line : {above, row, below})
        for (int32_t near = std::max(column - 1, 0); near <= std::min(column + 1, width - 1); ++near) {
            const int32_t near_value = line[near];
            if (std::abs(near_value - value) > MEDIAN_REACH) continue;
            size_t at = static_cast<size_t>(count++);
            for (; at > 0 && near_values[at - 1] > near_value; --at) near_values[at] = near_values[at - 1];
            near_values[at] = near_value;
        }
    // Of an even count, the mean of the middle two, so that a pixel and one neighbour give their
    // mean rather than the brighter.
    return (near_values[static_cast<size_t>((count - 1) / 2)] + near_values[static_cast<size_t>(count / 2)]) / 2;
}

void exchange(uint8_t& low, uint8_t& high)
{
    const uint8_t lower = std::min(low, high);
    high = std::max(low, high);
    low = lower;
}

// Sorts nine values by a fixed network of 25 exchanges, the same for every pixel, so that a whole
// row's windows are sorted at once: the window's rows of three each, its columns of three each,
// then the seven exchanges that merge them (it sorts every input, as it sorts each of the 512
// inputs of zeros and ones).
void sort_nine(std::array<uint8_t, 9>& values)
{
    exchange(values[0], values[1]);
    exchange(values[1], values[2]);
    exchange(values[0], values[1]);
    exchange(values[3], values[4]);
    exchange(values[4], values[5]);
    exchange(values[3], values[4]);
    exchange(values[6], values[7]);
    exchange(values[7], values[8]);
    exchange(values[6], values[7]);
    exchange(values[0], values[3]);
    exchange(values[3], values[6]);
    exchange(values[0], values[3]);
    exchange(values[1], values[4]);
    exchange(values[4], values[7]);
    exchange(values[1], values[4]);
    exchange(values[2], values[5]);
    exchange(values[5], values[8]);
    exchange(values[2], values[5]);
    exchange(values[1], values[3]);
    exchange(values[5], values[7]);
    exchange(values[2], values[6]);
    exchange(values[4], values[6]);
    exchange(values[2], values[4]);
    exchange(values[2], values[3]);
    exchange(values[5], values[6]);
}

// local_median for every pixel of a row. Inside the row a window holds nine values, and those out
// of reach lie below or above all those within it: once all nine are sorted, the values within
// reach are those between the ones out of reach below and above, and their middle is picked by
// its place, without a branch, so that the row's pixels are taken many at a time. The windows of
// the two edge columns hold six values.
void window_medians(const uint8_t* above, const uint8_t* row, const uint8_t* below, int32_t width, uint8_t* medians)
{
    for (int32_t column = 1; column + 1 < width; ++column) {
        const uint8_t value = row[column];
        const uint8_t lowest = static_cast<uint8_t>(std::max(value, uint8_t{MEDIAN_REACH}) - MEDIAN_REACH);
        const uint8_t highest = static_cast<uint8_t>(std::min(value, uint8_t{255 - MEDIAN_REACH}) + MEDIAN_REACH);
        std::array<uint8_t, 9> near{above[column - 1], above[column],     above[column + 1], row[column - 1],  value,
                                    row[column + 1],   below[column - 1], below[column],     below[column + 1]};
        uint8_t under = 0;
        uint8_t over = 0;
        for (uint8_t near_value : near) {
            under = static_cast<uint8_t>(under + (near_value < lowest));
            over = static_cast<uint8_t>(over + (near_value > highest));
        }
        sort_nine(near);
        const uint8_t within = static_cast<uint8_t>(9 - under - over);
        const uint8_t lower_middle = static_cast<uint8_t>(under + (within - 1) / 2);
        const uint8_t upper_middle = static_cast<uint8_t>(under + within / 2);
        uint8_t lower = 0;
        uint8_t upper = 0;
        for (uint8_t at = 0; at < 9; ++at) {
            lower |= static_cast<uint8_t>(near[at] & -static_cast<uint8_t>(at == lower_middle));
            upper |= static_cast<uint8_t>(near[at] & -static_cast<uint8_t>(at == upper_middle));
        }
        medians[column] = static_cast<uint8_t>((lower + upper) / 2);
    }
    medians[0] = static_cast<uint8_t>(local_median(above, row, below, 0, width));
    medians[width - 1] = static_cast<uint8_t>(local_median(above, row, below, width - 1, width));
}

// The line gray of each core pixel of a row, 0 for the others. brightness, where the picture has
// no noise, is each pixel's climb to its line's brightest place nearby, whose gray a darkened
// pixel takes; in a noisy picture a pixel's gray is that of its window's median near it, from
// medians.
void core_grays(const uint8_t* above, const uint8_t* row, const uint8_t* below, const uint8_t* brightness,
                const uint8_t* medians, int32_t width, const LineGrays& line_grays, uint8_t* cores)
{
    for (int32_t column = 0; column < width; ++column) {
        int32_t value = row[column];
        cores[column] = 0;
        const bool denoised = !line_grays.noise_free && value >= line_grays.floor;
        uint8_t gray = line_grays.core_gray[denoised ? medians[column] : value];
        if (brightness != nullptr && value >= line_grays.floor) {
            // The brightest place must show the gray itself, give or take the tolerance.
            int32_t brightest = brightness[column];
            uint8_t brightest_gray = line_grays.ridge[brightest];
            if (brightest + CORE_TOLERANCE >= brightest_gray &&
                SOFT_DARKENING_PARTS * value >= (SOFT_DARKENING_PARTS - 1) * brightest_gray)
                gray = brightest_gray;
        }
        if (gray == 0) continue;
        if (on_any_slope(above, row, below, column, width)) continue;
        cores[column] = gray;
    }
}

// The gray of a core on the side opposite a core of gray across the pixel at column (left and
// right, above and below, or the two ends of a diagonal), other than gray itself; 0 for none.
int32_t opposite_core_gray(const uint8_t* const core_rows[3], int32_t column, int32_t width, int32_t gray)
{
    const int32_t left = std::max(column - 1, 0);
    const int32_t right = std::min(column + 1, width - 1);
    const int32_t sides[4][2] = {{core_rows[1][left], core_rows[1][right]},
                                 {core_rows[0][column], core_rows[2][column]},
                                 {core_rows[0][left], core_rows[2][right]},
                                 {core_rows[0][right], core_rows[2][left]}};
    for (const auto& pair : sides) {
        if (pair[0] == gray && pair[1] != 0 && pair[1] != gray) return pair[1];
        if (pair[1] == gray && pair[0] != 0 && pair[0] != gray) return pair[0];
    }
    return 0;
}

// Whether gray lies nearer value than best does (of two as near, the darker), best < 0 for none.
bool nearer_gray(int32_t value, int32_t gray, int32_t best)
{
    return best < 0 || std::abs(gray - value) < std::abs(best - value) ||
           (std::abs(gray - value) == std::abs(best - value) && gray < best);
}

// The gray of the core pixels in the 3 x 3 window at column nearest value, 0 for none.
int32_t nearest_core_gray(int32_t value, const uint8_t* const core_rows[3], int32_t column, int32_t width)
{
    int32_t best = -1;
    for (int32_t near = std::max(column - 1, 0); near <= std::min(column + 1, width - 1); ++near) {
        for (int32_t row = 0; row < 3; ++row) {
            int32_t gray = core_rows[row][near];
            if (gray != 0 && nearer_gray(value, gray, best)) best = gray;
        }
    }
    return std::max(best, 0);
}

// The gray of the stroke a pixel with no core beside it is the soft end of: of the brighter line
// pixels in its 3 x 3 window that have cores beside them (beside, per row), the gray nearest its
// value; 0 for none.
int32_t stroke_gray(const uint8_t* const value_rows[3], const uint8_t* const beside_rows[3], int32_t column,
                    int32_t width, int32_t floor)
{
    const int32_t value = value_rows[1][column];
    int32_t best = -1;
    for (int32_t near = std::max(column - 1, 0); near <= std::min(column + 1, width - 1); ++near) {
        for (int32_t row = 0; row < 3; ++row) {
            int32_t gray = beside_rows[row][near];
            if (gray != 0 && value_rows[row][near] > value && value_rows[row][near] >= floor &&
                nearer_gray(value, gray, best))
                best = gray;
        }
    }
    return std::max(best, 0);
}

uint8_t owner(const uint8_t* const value_rows[3], int32_t brightest, const uint8_t* const core_rows[3],
              const uint8_t* const beside_rows[3], int32_t column, int32_t width, const LineGrays& line_grays)
{
    const int32_t value = value_rows[1][column];
    if (value < line_grays.floor) return GROUND_MARK;
    const int32_t best = nearest_core_gray(value, core_rows, column, width);
    // Without noise, a pixel that shows the gray of a core beside it exactly is no blend: where
    // one line ends on another (a divider on a panel's border, drawn over it or up to it), the
    // pixels of the one lie between cores of the other and are its line all the same.
    if (line_grays.noise_free && best == value) return static_cast<uint8_t>(value);
    if (best != 0) {
        if (std::abs(best - value) > value) return FAINT_MARK;
        // Between the cores of two lines of different grays, on opposite sides, a pixel holds the
        // blends of both: the fringe of the other line lifts it too, so that half the best line's
        // gray no longer tells its half of the pixel. It is the best line's when it shows half of
        // that gray and a third of the other's besides, as much as the other's fringe gives it.
        const int32_t other = opposite_core_gray(core_rows, column, width, best);
        if (other != 0 && 6 * value < 3 * best + 2 * other) return FAINT_MARK;
        return static_cast<uint8_t>(best);
    }
    int32_t gray = line_grays.ridge[brightest];
    // A pixel whose value, or whose window's brightest value, is no line's middle nor one
    // darkened by smoothing is a blend; beside a brighter stroke's pixels (at its soft end, where
    // a cut ends it) it is held to that stroke's gray rather than to the line gray above the
    // blend, which may be another line's.
    const bool blend =
        (brightest + CORE_TOLERANCE < gray && SOFT_DARKENING_PARTS * brightest < (SOFT_DARKENING_PARTS - 1) * gray) ||
        line_grays.core_gray[value] == 0;
    const int32_t stroke = blend ? stroke_gray(value_rows, beside_rows, column, width, line_grays.floor) : 0;
    if (stroke != 0) gray = stroke;
    bool ridge = 4 * value >= gray && 2 * value > brightest;
    return 2 * value >= gray || ridge ? static_cast<uint8_t>(gray) : FAINT_MARK;
}

void find_owners(const uint8_t* samples, std::ptrdiff_t stride, int32_t height, int32_t width, int32_t thread_count,
                 const LineGrays& line_grays, uint8_t* owners)
{
    run_in_strips(height, thread_count, [&](const Strip& strip) {
        size_t row_bytes = static_cast<size_t>(width);
        std::vector<uint8_t> column_maxima(row_bytes);
        std::vector<uint8_t> maxima(row_bytes);
        // The cores of five rows are kept, two either side of a row: a pixel looks at its
        // neighbours' cores beside them, which are kept for three rows.
        std::vector<uint8_t> cores(KEPT_CORE_ROWS * row_bytes);
        std::vector<uint8_t> beside(3 * row_bytes);
        std::vector<uint8_t> first_steps(3 * row_bytes);
        int32_t first_steps_done = -1;
        int32_t cores_done = -1;
        std::vector<uint8_t> brightness(KEPT_CORE_ROWS * row_bytes);  // the climbs of the rows whose cores are kept
        std::vector<uint8_t> medians(row_bytes);                      // of a noisy picture's row whose cores are found
        auto kept = [&](std::vector<uint8_t>& rows, int32_t row, int32_t count) {
            return rows.data() + static_cast<size_t>(std::clamp(row, 0, height - 1) % count) * row_bytes;
        };
        auto core_row = [&](int32_t row) { return kept(cores, row, KEPT_CORE_ROWS); };
        auto beside_row = [&](int32_t row) { return kept(beside, row, 3); };
        auto values_around = [&](int32_t row, const uint8_t* values[3]) {
            for (int32_t offset = -1; offset <= 1; ++offset)
                values[offset + 1] = row_of(samples, stride, row + offset, height);
        };
        // The two steps of the climb for a row: the first for it and its two neighbours, the
        // second from those.
        // The rows' first steps, each made once and kept while the second steps of the rows
        // beside it need it; rows come in increasing order.
        auto first_step = [&](int32_t row) {
            row = std::clamp(row, 0, height - 1);
            first_steps_done = std::max(first_steps_done, row - 3);
            while (first_steps_done < row) {
                const uint8_t* around[3];
                values_around(++first_steps_done, around);
                climb_step(around, around, width, line_grays.floor,
                           first_steps.data() + static_cast<size_t>(first_steps_done % 3) * row_bytes);
            }
            return first_steps.data() + static_cast<size_t>(row % 3) * row_bytes;
        };
        auto climb = [&](int32_t row) {
            const uint8_t* values[3];
            const uint8_t* steps[3];
            steps[2] = first_step(row + 1);
            steps[1] = first_step(row);
            steps[0] = first_step(row - 1);
            values_around(row, values);
            uint8_t* climbed = kept(brightness, row, KEPT_CORE_ROWS);
            climb_step(values, steps, width, line_grays.floor, climbed);
            return climbed;
        };
        // Rows come in increasing order, each row's cores found once.
        auto compute_cores = [&](int32_t row) {
            row = std::clamp(row, 0, height - 1);
            cores_done = std::max(cores_done, row - (KEPT_CORE_ROWS - 1));
            while (cores_done < row) {
                const uint8_t* values[3];
                values_around(++cores_done, values);
                if (!line_grays.noise_free) window_medians(values[0], values[1], values[2], width, medians.data());
                core_grays(values[0], values[1], values[2], line_grays.noise_free ? climb(cores_done) : nullptr,
                           medians.data(), width, line_grays, core_row(cores_done));
            }
        };
        auto cores_around = [&](int32_t row, const uint8_t* core_rows[3]) {
            for (int32_t offset = -1; offset <= 1; ++offset) core_rows[offset + 1] = core_row(row + offset);
        };
        auto compute_beside = [&](int32_t row) {
            row = std::clamp(row, 0, height - 1);
            const uint8_t* core_rows[3];
            const uint8_t* values[3];
            cores_around(row, core_rows);
            values_around(row, values);
            uint8_t* out = beside_row(row);
            // Only line pixels are looked at as a stroke's.
            for (int32_t column = 0; column < width; ++column) {
                const int32_t value = values[1][column];
                out[column] = value < line_grays.floor
                                  ? 0
                                  : static_cast<uint8_t>(nearest_core_gray(value, core_rows, column, width));
            }
        };
        compute_cores(strip.first + 1);
        compute_beside(strip.first - 1);
        compute_beside(strip.first);
        for (int32_t row = strip.first; row < strip.end; ++row) {
            compute_cores(row + 2);
            compute_beside(row + 1);
            const uint8_t* core_rows[3];
            cores_around(row, core_rows);
            const uint8_t* values[3];
            values_around(row, values);
            const uint8_t* beside_rows[3] = {beside_row(row - 1), beside_row(row), beside_row(row + 1)};
            const uint8_t* line = values[1];
            window_maxima(row_of(samples, stride, row - 1, height), line, row_of(samples, stride, row + 1, height),
                          width, column_maxima.data(), maxima.data());
            // Without noise a thin line's brightest place may lie beyond the window, where the
            // pixels beside it climb to it.
            if (line_grays.noise_free) {
                auto climbed = [&](int32_t near) { return kept(brightness, near, KEPT_CORE_ROWS); };
                window_maxima(climbed(row - 1), climbed(row), climbed(row + 1), width, column_maxima.data(),
                              maxima.data());
            }
            uint8_t* out = owners + static_cast<size_t>(row) * row_bytes;
            for (int32_t column = 0; column < width; ++column)
                out[column] = owner(values, maxima[column], core_rows, beside_rows, column, width, line_grays);
        }
    });
}

bool is_line(uint8_t mark) { return mark > FAINT_MARK; }

// A line pixel's gray, unless it is a speck of another gray on a line: noise pushes a few middle
// pixels of a line nearer the next gray, and such a pixel, with more neighbours of another gray
// than of its own and at least three of them, takes the other. Taken over again in rounds, this
// wears away short runs of the wrong gray from their ends.
uint8_t line_gray(const uint8_t* above, const uint8_t* row, const uint8_t* below, int32_t column, int32_t width,
                  int32_t row_index, int32_t height)
{
    uint8_t gray = row[column];
    std::array<uint8_t, 8> others{};
    int32_t other_count = 0;
    int32_t own = 0;
    for (const uint8_t* line : {above, row, below}) {
        if ((line == above && row_index == 0) || (line == below && row_index == height - 1)) continue;
        for (int32_t near = std::max(column - 1, 0); near <= std::min(column + 1, width - 1); ++near) {
            uint8_t mark = line[near];
            if ((line == row && near == column) || !is_line(mark)) continue;
            if (mark == gray) ++own;
            else others[other_count++] = mark;
        }
    }
    if (other_count < LEAST_SPECK_NEIGHBOURS || other_count <= own) return gray;
    uint8_t commonest = gray;
    int32_t commonest_count = 0;
    for (int32_t i = 0; i < other_count; ++i) {
        int32_t times = static_cast<int32_t>(std::count(others.begin(), others.begin() + other_count, others[i]));
        if (times > commonest_count || (times == commonest_count && others[i] < commonest)) {
            commonest = others[i];
            commonest_count = times;
        }
    }
    return commonest_count >= LEAST_SPECK_NEIGHBOURS && commonest_count > own ? commonest : gray;
}

// Each column's largest mark over three rows, and its smallest line mark less LINE_START (the
// ground marks, 0 and 1, wrap round past 255 out of its way), into arrays one longer than the row at each end,
// which repeat the edge columns.
void column_extremes(const uint8_t* above, const uint8_t* row, const uint8_t* below, int32_t width, uint8_t* highest,
                     uint8_t* lowest_line)
{
    for (int32_t column = 0; column < width; ++column) {
        uint8_t a = above[column];
        uint8_t m = row[column];
        uint8_t b = below[column];
        highest[column] = std::max(std::max(a, m), b);
        uint8_t lowest = std::min(std::min(static_cast<uint8_t>(a - LINE_START), static_cast<uint8_t>(m - LINE_START)),
                                  static_cast<uint8_t>(b - LINE_START));
        lowest_line[column] = lowest;
    }
    highest[-1] = highest[0];
    highest[width] = highest[width - 1];
    lowest_line[-1] = lowest_line[0];
    lowest_line[width] = lowest_line[width - 1];
}

// Which line pixels of a row see another gray in their window, from the columns' extremes around
// them (column_extremes): the others keep their gray.
void others_beside(const uint8_t* row, const uint8_t* highest, const uint8_t* lowest_line, int32_t width,
                   uint8_t* others)
{
    for (int32_t column = 0; column < width; ++column) {
        uint8_t mark = row[column];
        bool higher = std::max(std::max(highest[column - 1], highest[column]), highest[column + 1]) != mark;
        bool lower = std::min(std::min(lowest_line[column - 1], lowest_line[column]), lowest_line[column + 1]) !=
                     static_cast<uint8_t>(mark - LINE_START);
        others[column] = is_line(mark) & (higher | lower);
    }
}

// The rows of the working plane after the rounds that settle the lines' grays, made one after the
// other down a strip and kept for as long as the next round and the closing need them: each round
// of a row reads the round before it on that row and its two neighbours. A pixel whose window the
// round before left as it was keeps its gray, so that after the first round only the pixels beside
// the round before's changes, which each row keeps the columns of, are looked at again.
class SettledRows {
public:
    SettledRows(const uint8_t* owners, int32_t height, int32_t width)
        : owners_(owners),
          height_(height),
          width_(width),
          rings_(SETTLING_PASSES, std::vector<uint8_t>(3 * static_cast<size_t>(width))),
          changes_(3 * SETTLING_PASSES),
          done_(SETTLING_PASSES, -1),
          highest_(static_cast<size_t>(width) + 2),
          lowest_line_(static_cast<size_t>(width) + 2),
          looks_(highest_.size())
    {
    }

    // Row row after every round; rows are asked for in increasing order, each from one row
    // above the strip's first to one below its last.
    const uint8_t* row(int32_t row) { return settled(SETTLING_PASSES, std::clamp(row, 0, height_ - 1)); }

private:
    uint8_t* slot(int32_t round, int32_t row)
    {
        return rings_[static_cast<size_t>(round - 1)].data() + static_cast<size_t>(row % 3) * width_;
    }

    // The columns of row whose gray the round changed.
    std::vector<int32_t>& changes(int32_t round, int32_t row)
    {
        return changes_[static_cast<size_t>(3 * (round - 1) + row % 3)];
    }

    const uint8_t* settled(int32_t round, int32_t row)
    {
        if (round == 0) return owners_ + static_cast<size_t>(row) * static_cast<size_t>(width_);
        int32_t& done = done_[static_cast<size_t>(round - 1)];
        if (done < row - 3) done = std::max(row - 3, -1);
        while (done < row) {
            int32_t next = ++done;
            const uint8_t* below = settled(round - 1, std::min(next + 1, height_ - 1));
            const uint8_t* middle = settled(round - 1, next);
            const uint8_t* above = settled(round - 1, std::max(next - 1, 0));
            uint8_t* out = slot(round, next);
            std::vector<int32_t>& changed = changes(round, next);
            changed.clear();
            std::copy(middle, middle + width_, out);
            auto look_at = [&](int32_t column) {
                uint8_t mark = middle[column];
                if (!is_line(mark) || out[column] != mark) return;
                uint8_t gray = line_gray(above, middle, below, column, width_, next, height_);
                if (gray == mark) return;
                out[column] = gray;
                changed.push_back(column);
            };
            if (round > 1) {
                for (int32_t near_row = std::max(next - 1, 0); near_row <= std::min(next + 1, height_ - 1); ++near_row)
                    for (int32_t column : changes(round - 1, near_row))
                        for (int32_t near = std::max(column - 1, 0); near <= std::min(column + 1, width_ - 1); ++near)
                            look_at(near);
                continue;
            }
            // Most pixels see one gray only in their window, and keep it: the columns' largest
            // mark and smallest line mark find them for the whole row at once, without looking at
            // each neighbour.
            column_extremes(above, middle, below, width_, highest_.data() + 1, lowest_line_.data() + 1);
            others_beside(middle, highest_.data() + 1, lowest_line_.data() + 1, width_, looks_.data());
            for (int32_t column = 0; column < width_; ++column) {
                if (looks_[static_cast<size_t>(column)]) look_at(column);
            }
        }
        return slot(round, row);
    }

    const uint8_t* owners_;
    int32_t height_;
    int32_t width_;
    std::vector<std::vector<uint8_t>> rings_;
    std::vector<std::vector<int32_t>> changes_;  // of each round's rows in its ring
    std::vector<int32_t> done_;
    std::vector<uint8_t> highest_;
    std::vector<uint8_t> lowest_line_;
    std::vector<uint8_t> looks_;  // of the first round's row: the pixels that may change
};

// A row of the cleaned picture before its closing: the working plane's line pixels keep their
// gray and the rest is ground; of these, the pixels with line beside them may close a line.
void open_row(const uint8_t* marks, const uint8_t* highest, int32_t width, uint8_t* cleaned, uint8_t* may_close)
{
    for (int32_t column = 0; column < width; ++column) {
        uint8_t mark = marks[column];
        bool line_beside = is_line(std::max(std::max(highest[column - 1], highest[column]), highest[column + 1]));
        cleaned[column] = is_line(mark) ? mark : GROUND_MARK;
        may_close[column] = !is_line(mark) & line_beside;
    }
}

// The gray of the line pixels of one gray on two opposite sides of a pixel (left and right, above
// and below, or the two ends of a diagonal), or 0: a faint pixel between them is a thin part of
// that line. Its rows are the working plane's marks or the cleaned picture's grays, whose line
// pixels alike lie above FAINT_MARK.
uint8_t bridged_gray(const uint8_t* above, const uint8_t* row, const uint8_t* below, int32_t column, int32_t width,
                     int32_t row_index, int32_t height)
{
    bool has_left = column > 0;
    bool has_right = column < width - 1;
    bool has_above = row_index > 0;
    bool has_below = row_index < height - 1;
    auto both = [](uint8_t one, uint8_t other) { return is_line(one) && one == other ? one : uint8_t{0}; };
    if (has_left && has_right && both(row[column - 1], row[column + 1])) return both(row[column - 1], row[column + 1]);
    if (has_above && has_below && both(above[column], below[column])) return both(above[column], below[column]);
    if (has_left && has_right && has_above && has_below) {
        if (uint8_t gray = both(above[column - 1], below[column + 1])) return gray;
        if (uint8_t gray = both(above[column + 1], below[column - 1])) return gray;
    }
    return 0;
}

// The brighter of two line pixels of different grays on opposite sides of a faint pixel in its
// row or its column, each the end of a line going on away from it, where the pixels beside it
// across that way are no such faint pixels between two lines; 0 for none. Such a pixel is where
// the stretches of one thin line that cleaned to two grays meet (its blends a level of coverage
// apart read as two lines' grays). Two lines running side by side a pixel apart have a row of
// faint pixels between them, the blends of both, and two thin lines passing a pixel apart go on
// across it rather than away: the gap between them is the drawing's own. owners is the working
// plane before the settling rounds, which leave every pixel line or ground as it was.
uint8_t joining_gray(const uint8_t* above, const uint8_t* row, const uint8_t* below, const uint8_t* owners,
                     int32_t column, int32_t width, int32_t row_index, int32_t height)
{
    if (column < 2 || column >= width - 2 || row_index < 2 || row_index >= height - 2) return 0;
    auto between = [](uint8_t one, uint8_t other) { return is_line(one) && is_line(other) && one != other; };
    auto faint_between = [&](uint8_t mark, uint8_t one, uint8_t other) {
        return mark == FAINT_MARK && between(one, other);
    };
    auto line_at = [&](int32_t y, int32_t x) {
        return is_line(owners[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)]);
    };
    // Whether the line goes on beyond the pixel two steps from this one along (dy, dx), or beside it.
    auto goes_on = [&](int32_t dy, int32_t dx) {
        const int32_t y = row_index + 2 * dy, x = column + 2 * dx;
        return line_at(y, x) || line_at(y + dx, x + dy) || line_at(y - dx, x - dy);
    };
    if (between(row[column - 1], row[column + 1]) &&
        !faint_between(above[column], above[column - 1], above[column + 1]) &&
        !faint_between(below[column], below[column - 1], below[column + 1]) && goes_on(0, -1) && goes_on(0, 1))
        return std::max(row[column - 1], row[column + 1]);
    if (between(above[column], below[column]) &&
        !faint_between(row[column - 1], above[column - 1], below[column - 1]) &&
        !faint_between(row[column + 1], above[column + 1], below[column + 1]) && goes_on(-1, 0) && goes_on(1, 0))
        return std::max(above[column], below[column]);
    return 0;
}

// The gray a ground pixel of the working plane takes to keep a line closed, or 0.
uint8_t closing_gray(const uint8_t* above, const uint8_t* row, const uint8_t* below, const uint8_t* owners,
                     int32_t column, int32_t width, int32_t row_index, int32_t height)
{
    uint8_t mark = row[column];
    bool has_left = column > 0;
    bool has_right = column < width - 1;
    bool has_above = row_index > 0;
    bool has_below = row_index < height - 1;
    if (mark == FAINT_MARK) {
        if (uint8_t gray = bridged_gray(above, row, below, column, width, row_index, height)) return gray;
        if (uint8_t gray = joining_gray(above, row, below, owners, column, width, row_index, height)) return gray;
    }
    // The four 2 x 2 blocks holding the pixel: its neighbour in the row, in the column, and across
    // the corner. Of two ground pixels across a corner the faint one closes it, else the upper.
    for (int32_t vertical : {-1, 1}) {
        if (vertical < 0 ? !has_above : !has_below) continue;
        const uint8_t* other_row = vertical < 0 ? above : below;
        for (int32_t horizontal : {-1, 1}) {
            if (horizontal < 0 ? !has_left : !has_right) continue;
            uint8_t beside = row[column + horizontal];
            uint8_t across_column = other_row[column];
            uint8_t corner = other_row[column + horizontal];
            if (!is_line(beside) || !is_line(across_column) || is_line(corner)) continue;
            bool this_closes = mark != corner ? mark == FAINT_MARK : vertical > 0;
            if (this_closes) return beside;
        }
    }
    return 0;
}

// What makes touching runs one: a line is its connected line pixels whatever their grays, a
// piece its connected pixels of one gray, a stroke its connected pixels of grays within
// STROKE_LEAST_TENTHS of each other (the stretches of one thin line, which smoothing darkens by up
// to a half, and not a line of a far darker or brighter gray that it touches).
enum class Joining { line, piece, stroke };

// A run of line pixels in a row of the cleaned picture (of a piece: of one gray), and what its
// line's pixels hold: the gray that may hold most of them (the majority vote's survivor, whose
// lead over the others is count) and, once that is known for the whole line, how many hold it.
struct LineRun {
    int32_t row;
    int32_t first;
    int32_t end;
    uint8_t candidate;
    int64_t count;
    int64_t pixels;
    int64_t holding;
    int64_t piece;         // the piece's number across the picture
    uint8_t gray = 0;      // of a piece's or a stroke's run: its own gray
    uint8_t darkest = 0;   // of a closed stroke: its darkest gray
    bool closed = false;   // of a closed stroke: whether a closing segment's pixel lies on it
    uint8_t top = 0;       // of a thin line: the brightest value the drawing has on its pixels
    bool thick = false;    // of a thin line: whether a pixel of it has line all round it
    int64_t at_top = 0;    // of a thin line: its pixels that the drawing has at its brightest value
    int64_t softened = 0;  // of a thin line: its pixels that the drawing has at no line gray
};

// One strip's runs and lines. A run's line is the index of the line's first run in the strip,
// which holds what the line's runs there hold together, and once the strips' borders are joined,
// what the whole line holds.
struct StripLines {
    std::vector<LineRun> runs;
    std::vector<int64_t> row_starts;              // the first run of each row, and the end of the last row's
    std::vector<int64_t> line;                    // the union-find parents of the runs, then each run's line
    std::vector<int64_t> border_lines;            // the lines of the strip's first and last rows, ascending
    std::vector<std::array<int64_t, 2>> touches;  // of pieces: runs of two grays that touch in the strip
    int64_t line_count = 0;                       // the lines found in the strip, those reaching its borders among them
};

// Of two runs, whether they touch, on rows next to each other (8-connected).
bool runs_touch(const LineRun& upper, const LineRun& lower)
{
    return upper.first <= lower.end + 1 && lower.first <= upper.end + 1;
}

int64_t line_of(std::vector<int64_t>& parent, int64_t run)
{
    int64_t root = run;
    while (parent[static_cast<size_t>(root)] != root) root = parent[static_cast<size_t>(root)];
    while (parent[static_cast<size_t>(run)] != root) {
        int64_t next = parent[static_cast<size_t>(run)];
        parent[static_cast<size_t>(run)] = root;
        run = next;
    }
    return root;
}

// The later of the two lines hangs under the earlier, so that every run's parent comes before it.
void join(std::vector<int64_t>& parent, int64_t one, int64_t other)
{
    int64_t a = line_of(parent, one);
    int64_t b = line_of(parent, other);
    if (a != b) parent[static_cast<size_t>(std::max(a, b))] = std::min(a, b);
}

bool same_one(Joining joining, const LineRun& one, const LineRun& other)
{
    switch (joining) {
    case Joining::line: return true;
    case Joining::piece: return one.gray == other.gray;
    default: return 10 * std::min(one.gray, other.gray) >= STROKE_LEAST_TENTHS * std::max(one.gray, other.gray);
    }
}

// Calls joined(upper, lower) for every two runs that touch, upper of upper_runs' row
// [upper_begin, upper_end) and lower of the next row, lower_runs' [lower_begin, lower_end).
template <typename Joined>
void join_rows(const std::vector<LineRun>& upper_runs, int64_t upper_begin, int64_t upper_end,
               const std::vector<LineRun>& lower_runs, int64_t lower_begin, int64_t lower_end, Joined joined)
{
    int64_t upper = upper_begin;
    for (int64_t lower = lower_begin; lower < lower_end; ++lower) {
        const LineRun& lower_run = lower_runs[static_cast<size_t>(lower)];
        while (upper < upper_end && upper_runs[static_cast<size_t>(upper)].end + 1 < lower_run.first) ++upper;
        for (int64_t near = upper; near < upper_end && runs_touch(upper_runs[static_cast<size_t>(near)], lower_run);
             ++near)
            joined(near, lower);
    }
}

// Two votes of a majority vote merged: a gray that holds more than half of all pixels survives
// whatever the order of the merges.
void merge_votes(LineRun& into, uint8_t candidate, int64_t count)
{
    if (into.candidate == candidate) into.count += count;
    else if (into.count >= count) into.count -= count;
    else {
        into.candidate = candidate;
        into.count = count - into.count;
    }
}

// The runs of a strip's rows, joined into the strip's lines, each line's votes and pixels
// gathered into its first run.
void find_strip_lines(const uint8_t* samples, std::ptrdiff_t stride, int32_t width, const Strip& strip, Joining joining,
                      StripLines& lines)
{
    std::vector<LineRun>& runs = lines.runs;
    std::vector<int64_t>& starts = lines.row_starts;
    std::vector<std::array<int64_t, 2>> beside;  // of strokes: runs side by side in a row that are one
    for (int32_t row = strip.first; row < strip.end; ++row) {
        starts.push_back(static_cast<int64_t>(runs.size()));
        const uint8_t* line = samples + row * stride;
        for (int32_t column = 0; column < width;) {
            if (line[column] == 0) {
                ++column;
                continue;
            }
            LineRun run{row, column, column, line[column], 0, 0, 0, 0};
            run.gray = line[column];
            for (; column < width && line[column] != 0 && (joining == Joining::line || line[column] == run.gray);
                 ++column)
                merge_votes(run, line[column], 1);
            run.end = column - 1;
            run.pixels = run.end - run.first + 1;
            int64_t index = static_cast<int64_t>(runs.size());
            if (index > starts.back() && runs.back().end + 1 == run.first) {
                if (joining == Joining::piece) lines.touches.push_back({index - 1, index});
                else if (same_one(joining, runs.back(), run)) beside.push_back({index - 1, index});
            }
            runs.push_back(run);
        }
    }
    starts.push_back(static_cast<int64_t>(runs.size()));
    std::vector<int64_t>& parent = lines.line;
    parent.resize(runs.size());
    std::iota(parent.begin(), parent.end(), int64_t{0});
    for (const auto& [left, right] : beside) join(parent, left, right);
    for (size_t row = 1; row + 1 < starts.size(); ++row)
        join_rows(runs, starts[row - 1], starts[row], runs, starts[row], starts[row + 1],
                  [&](int64_t upper, int64_t lower) {
                      if (same_one(joining, runs[static_cast<size_t>(upper)], runs[static_cast<size_t>(lower)]))
                          join(parent, upper, lower);
                      else if (joining == Joining::piece) lines.touches.push_back({upper, lower});
                  });
    // A run's parent comes before it, so one pass in order leaves each run's line in its parent
    // and gathers the votes into the line's first run.
    for (size_t run = 0; run < runs.size(); ++run) {
        parent[run] = parent[static_cast<size_t>(parent[run])];
        if (parent[run] == static_cast<int64_t>(run)) {
            ++lines.line_count;
            continue;
        }
        LineRun& line = runs[static_cast<size_t>(parent[run])];
        merge_votes(line, runs[run].candidate, runs[run].count);
        line.pixels += runs[run].pixels;
    }
    auto gather_row = [&](size_t row) {
        for (int64_t run = starts[row]; run < starts[row + 1]; ++run)
            lines.border_lines.push_back(parent[static_cast<size_t>(run)]);
    };
    gather_row(0);
    gather_row(starts.size() - 2);
    std::sort(lines.border_lines.begin(), lines.border_lines.end());
    lines.border_lines.erase(std::unique(lines.border_lines.begin(), lines.border_lines.end()),
                             lines.border_lines.end());
}

// The lines that reach a strip's first or last row, strip by strip, and which of them make one
// line across the strips' borders: each one's parent is an earlier one of its line, once
// resolved the earliest, whose first run then gathers what the whole line holds.
struct BorderLines {
    std::vector<LineRun*> first_runs;
    std::vector<int64_t> parent;
    std::vector<std::array<const LineRun*, 2>> touches;  // of pieces: the lines of two grays touching across
};

// The strips' border rows joined one after the other, so that the lines do not depend on the
// strips: only the lines reaching a border take part, few beside all the runs.
BorderLines join_across_borders(std::vector<StripLines>& strip_lines, Joining joining)
{
    BorderLines border;
    std::vector<int64_t> strip_begin;
    for (StripLines& lines : strip_lines) {
        strip_begin.push_back(static_cast<int64_t>(border.first_runs.size()));
        for (int64_t line : lines.border_lines) border.first_runs.push_back(&lines.runs[static_cast<size_t>(line)]);
    }
    border.parent.resize(border.first_runs.size());
    std::iota(border.parent.begin(), border.parent.end(), int64_t{0});
    auto border_line = [&](size_t strip, int64_t run) {
        const StripLines& lines = strip_lines[strip];
        auto found = std::lower_bound(lines.border_lines.begin(), lines.border_lines.end(),
                                      lines.line[static_cast<size_t>(run)]);
        return strip_begin[strip] + (found - lines.border_lines.begin());
    };
    for (size_t strip = 1; strip < strip_lines.size(); ++strip) {
        const StripLines& upper = strip_lines[strip - 1];
        const StripLines& lower = strip_lines[strip];
        size_t last_row = upper.row_starts.size() - 2;
        join_rows(upper.runs, upper.row_starts[last_row], upper.row_starts[last_row + 1], lower.runs,
                  lower.row_starts[0], lower.row_starts[1], [&](int64_t upper_run, int64_t lower_run) {
                      const LineRun& upper_one = upper.runs[static_cast<size_t>(upper_run)];
                      const LineRun& lower_one = lower.runs[static_cast<size_t>(lower_run)];
                      if (same_one(joining, upper_one, lower_one))
                          join(border.parent, border_line(strip - 1, upper_run), border_line(strip, lower_run));
                      else
                          border.touches.push_back(
                              {&upper.runs[static_cast<size_t>(upper.line[static_cast<size_t>(upper_run)])],
                               &lower.runs[static_cast<size_t>(lower.line[static_cast<size_t>(lower_run)])]});
                  });
    }
    for (size_t line = 0; line < border.parent.size(); ++line)
        border.parent[line] = line_of(border.parent, static_cast<int64_t>(line));
    return border;
}

// Gives the first run of every line reaching a border what its whole line holds: gather adds a
// border line's own part into its line's earliest, then each takes the earliest's sum back.
template <typename Gather, typename TakeBack>
void share_across_borders(const BorderLines& border, Gather gather, TakeBack take_back)
{
    for (size_t line = 0; line < border.parent.size(); ++line) {
        size_t earliest = static_cast<size_t>(border.parent[line]);
        if (earliest != line) gather(*border.first_runs[earliest], *border.first_runs[line]);
    }
    for (size_t line = 0; line < border.parent.size(); ++line) {
        size_t earliest = static_cast<size_t>(border.parent[line]);
        if (earliest != line) take_back(*border.first_runs[line], *border.first_runs[earliest]);
    }
}

// Counts, for every line, the pixels that hold its vote's survivor (its candidate), run by run in
// each strip and then summed across the borders, so that every run's line knows it exactly.
void count_holding(const uint8_t* samples, std::ptrdiff_t stride, int32_t height, int32_t thread_count,
                   std::vector<StripLines>& strip_lines, const BorderLines& border)
{
    run_in_strips(height, thread_count, [&](const Strip& strip) {
        StripLines& lines = strip_lines[static_cast<size_t>(strip.index)];
        for (size_t run = 0; run < lines.runs.size(); ++run) {
            const LineRun& own = lines.runs[run];
            LineRun& line = lines.runs[static_cast<size_t>(lines.line[run])];
            const uint8_t* pixels = samples + own.row * stride;
            line.holding += std::count(pixels + own.first, pixels + own.end + 1, line.candidate);
        }
    });
    share_across_borders(
        border, [](LineRun& into, const LineRun& part) { into.holding += part.holding; },
        [](LineRun& part, const LineRun& whole) { part.holding = whole.holding; });
}

// Paints a run in gray, row its row of the picture; returns how many of its pixels held another.
int64_t repaint_run(uint8_t* row, const LineRun& run, uint8_t gray)
{
    const int64_t other = run.end - run.first + 1 - std::count(row + run.first, row + run.end + 1, gray);
    std::fill(row + run.first, row + run.end + 1, gray);
    return other;
}

// JPEG moves whole 8 x 8 blocks of a thin line nearer the next line's gray, so that a stretch of a
// line takes another line's gray and the area beside it meets two. Where lines of many grays touch
// (contours meeting along the frame, or crowding), the whole network is one line that no gray
// holds, so the stretch is first judged piece by piece, a piece being the connected pixels of one
// gray: a piece whose neighbours are all of one other gray, and hold all but a tenth of it and
// them together, takes their gray. A piece between two other grays stays, and so does a long line
// touching another, which is far more than a tenth of what it touches. Pieces are found as lines
// are, in strips joined at the borders; the pairs of pieces touching are gathered per strip and
// across the borders, then sorted by piece (a counting sort), so that each piece's neighbours are
// counted once whatever the strips.
int64_t one_gray_a_piece(uint8_t* samples, std::ptrdiff_t stride, int32_t height, int32_t width, int32_t thread_count)
{
    size_t strips = static_cast<size_t>(strip_count(height, thread_count));
    std::vector<StripLines> strip_pieces(strips);
    run_in_strips(height, thread_count, [&](const Strip& strip) {
        find_strip_lines(samples, stride, width, strip, Joining::piece, strip_pieces[static_cast<size_t>(strip.index)]);
    });
    BorderLines border = join_across_borders(strip_pieces, Joining::piece);
    // Each strip's pieces are numbered after the earlier strips'; a piece crossing a border takes
    // the number of its part in the earliest strip.
    std::vector<int64_t> first_piece(strips + 1, 0);
    for (size_t strip = 0; strip < strips; ++strip)
        first_piece[strip + 1] = first_piece[strip] + strip_pieces[strip].line_count;
    size_t piece_count = static_cast<size_t>(first_piece[strips]);
    run_in_strips(height, thread_count, [&](const Strip& strip) {
        StripLines& pieces = strip_pieces[static_cast<size_t>(strip.index)];
        int64_t number = first_piece[static_cast<size_t>(strip.index)];
        for (size_t run = 0; run < pieces.runs.size(); ++run) {
            if (pieces.line[run] == static_cast<int64_t>(run)) pieces.runs[run].piece = number++;
        }
    });
    share_across_borders(
        border, [](LineRun& into, const LineRun& part) { into.pixels += part.pixels; },
        [](LineRun& part, const LineRun& whole) {
            part.pixels = whole.pixels;
            part.piece = whole.piece;
        });
    std::vector<uint8_t> gray_of(piece_count);
    std::vector<int64_t> pixels_of(piece_count);
    std::vector<std::vector<std::array<int64_t, 2>>> pairs_of_strip(strips);
    run_in_strips(height, thread_count, [&](const Strip& strip) {
        size_t index = static_cast<size_t>(strip.index);
        const StripLines& pieces = strip_pieces[index];
        for (size_t run = 0; run < pieces.runs.size(); ++run) {
            const LineRun& piece = pieces.runs[run];
            if (pieces.line[run] != static_cast<int64_t>(run) || piece.piece < first_piece[index]) continue;
            gray_of[static_cast<size_t>(piece.piece)] = piece.candidate;
            pixels_of[static_cast<size_t>(piece.piece)] = piece.pixels;
        }
        auto piece_of = [&](int64_t run) {
            return pieces.runs[static_cast<size_t>(pieces.line[static_cast<size_t>(run)])].piece;
        };
        pairs_of_strip[index].reserve(pieces.touches.size());
        for (const std::array<int64_t, 2>& touch : pieces.touches)
            pairs_of_strip[index].push_back({piece_of(touch[0]), piece_of(touch[1])});
    });
    // The pairs across the borders after the strips' own, each strip's taken where it lies.
    std::vector<std::array<int64_t, 2>>& border_pairs = pairs_of_strip.emplace_back();
    for (const std::array<const LineRun*, 2>& touch : border.touches)
        border_pairs.push_back({touch[0]->piece, touch[1]->piece});
    // Each piece's neighbours, both ways round, in a counting sort by piece.
    std::vector<int64_t> neighbours_begin(piece_count + 1, 0);
    for (const std::vector<std::array<int64_t, 2>>& pairs : pairs_of_strip) {
        for (const std::array<int64_t, 2>& pair : pairs) {
            ++neighbours_begin[static_cast<size_t>(pair[0]) + 1];
            ++neighbours_begin[static_cast<size_t>(pair[1]) + 1];
        }
    }
    std::partial_sum(neighbours_begin.begin(), neighbours_begin.end(), neighbours_begin.begin());
    std::vector<int64_t> neighbours(static_cast<size_t>(neighbours_begin.back()));
    std::vector<int64_t> filled(neighbours_begin.begin(), neighbours_begin.end() - 1);
    for (const std::vector<std::array<int64_t, 2>>& pairs : pairs_of_strip) {
        for (const std::array<int64_t, 2>& pair : pairs) {
            neighbours[static_cast<size_t>(filled[static_cast<size_t>(pair[0])]++)] = pair[1];
            neighbours[static_cast<size_t>(filled[static_cast<size_t>(pair[1])]++)] = pair[0];
        }
    }
    // A neighbour seen twice is counted once: its last sighting is the piece at hand.
    std::vector<int64_t> last_seen(piece_count, -1);
    std::vector<uint8_t> new_gray(piece_count, 0);
    for (size_t piece = 0; piece < piece_count; ++piece) {
        uint8_t other = 0;
        bool one_other = true;
        int64_t around = 0;
        for (int64_t at = neighbours_begin[piece]; at < neighbours_begin[piece + 1] && one_other; ++at) {
            size_t neighbour = static_cast<size_t>(neighbours[static_cast<size_t>(at)]);
            if (last_seen[neighbour] == static_cast<int64_t>(piece)) continue;
            last_seen[neighbour] = static_cast<int64_t>(piece);
            one_other = other == 0 || other == gray_of[neighbour];
            other = gray_of[neighbour];
            around += pixels_of[neighbour];
        }
        if (one_other && other != 0 && around >= (LINE_GRAY_PARTS - 1) * pixels_of[piece]) new_gray[piece] = other;
    }
    std::vector<int64_t> repainted_of_strip(strips, 0);
    run_in_strips(height, thread_count, [&](const Strip& strip) {
        const StripLines& pieces = strip_pieces[static_cast<size_t>(strip.index)];
        for (size_t run = 0; run < pieces.runs.size(); ++run) {
            const LineRun& own = pieces.runs[run];
            uint8_t gray = new_gray[static_cast<size_t>(pieces.runs[static_cast<size_t>(pieces.line[run])].piece)];
            if (gray == 0) continue;
            uint8_t* pixels = samples + own.row * stride;
            std::fill(pixels + own.first, pixels + own.end + 1, gray);
            repainted_of_strip[static_cast<size_t>(strip.index)] += own.end - own.first + 1;
        }
    });
    return std::accumulate(repainted_of_strip.begin(), repainted_of_strip.end(), int64_t{0});
}

// Then line by line, for a stretch that touches a third gray as well: the line pixels connected to
// each other make one line, and where one gray holds all but a tenth of them the others take it:
// two lines of different grays that touch hold far more than a tenth each. Each strip finds its
// lines and what they hold; only the lines reaching the strips' borders are joined and summed one
// after the other.
int64_t one_gray_a_line(uint8_t* samples, std::ptrdiff_t stride, int32_t height, int32_t width, int32_t thread_count)
{
    size_t strips = static_cast<size_t>(strip_count(height, thread_count));
    std::vector<StripLines> strip_lines(strips);
    run_in_strips(height, thread_count, [&](const Strip& strip) {
        find_strip_lines(samples, stride, width, strip, Joining::line, strip_lines[static_cast<size_t>(strip.index)]);
    });
    BorderLines border = join_across_borders(strip_lines, Joining::line);
    share_across_borders(
        border,
        [](LineRun& into, const LineRun& part) {
            merge_votes(into, part.candidate, part.count);
            into.pixels += part.pixels;
        },
        [](LineRun& part, const LineRun& whole) {
            part.candidate = whole.candidate;
            part.pixels = whole.pixels;
        });
    // The line's survivor counted exactly.
    count_holding(samples, stride, height, thread_count, strip_lines, border);
    std::vector<int64_t> repainted_of_strip(strips, 0);
    run_in_strips(height, thread_count, [&](const Strip& strip) {
        const StripLines& lines = strip_lines[static_cast<size_t>(strip.index)];
        for (size_t run = 0; run < lines.runs.size(); ++run) {
            const LineRun& own = lines.runs[run];
            const LineRun& line = lines.runs[static_cast<size_t>(lines.line[run])];
            if (LINE_GRAY_PARTS * line.holding < (LINE_GRAY_PARTS - 1) * line.pixels) continue;
            repainted_of_strip[static_cast<size_t>(strip.index)] +=
                repaint_run(samples + own.row * stride, own, line.candidate);
        }
    });
    return std::accumulate(repainted_of_strip.begin(), repainted_of_strip.end(), int64_t{0});
}

// The brightest value of two parts of a line, and how many pixels hold it.
void fold_top(LineRun& into, const LineRun& part)
{
    if (part.top > into.top) {
        into.top = part.top;
        into.at_top = part.at_top;
    } else if (part.top == into.top) {
        into.at_top += part.at_top;
    }
}

// Without noise, a line thinner than about two pixels never shows its gray over most of its length:
// smoothing darkens each of its pixels by the share of it the line misses, a half where it runs
// between two rows, so that its stretches read as other grays and the areas beside it meet several;
// but its best-centred places show the gray itself, or all but a few levels of it. A line here is a
// stroke: its connected line pixels of grays at least STROKE_LEAST_TENTHS of each other's, so that
// a far darker line it touches (a divider ending on a panel's border) is a line of its own. It is
// thin where none of its pixels has line all round it and more than a tenth of them are blends in
// the drawing (a line drawn exact keeps the grays it is drawn in). A thin line takes, all of it,
// the brightest value the drawing has on it; but where one gray holds all of it already, a few
// levels above that value, and that value is a lone bright place (held by under a fifth of its
// pixels) rather than its gray shown flat, the line keeps that gray: a tool whose thin lines never
// reach their gray leaves them so. The lines are found as in one gray a line, of runs of one gray;
// each run's brightest value, thickness, blends and votes are folded into its line, within the
// strip and then across the borders, so that the result does not depend on the strips. The grays
// the lines take join the line grays.
int64_t one_gray_a_thin_line(uint8_t* samples, const uint8_t* drawing, std::ptrdiff_t stride, int32_t height,
                             int32_t width, int32_t thread_count, const std::array<bool, 256>& is_line_gray,
                             std::vector<uint8_t>& grays)
{
    size_t strips = static_cast<size_t>(strip_count(height, thread_count));
    std::vector<StripLines> strip_lines(strips);
    run_in_strips(height, thread_count, [&](const Strip& strip) {
        StripLines& lines = strip_lines[static_cast<size_t>(strip.index)];
        find_strip_lines(samples, stride, width, strip, Joining::stroke, lines);
        for (size_t run = 0; run < lines.runs.size(); ++run) {
            LineRun& own = lines.runs[run];
            const uint8_t* values = drawing + own.row * stride;
            const uint8_t* above = row_of(samples, stride, own.row - 1, height);
            const uint8_t* cleaned = samples + own.row * stride;
            const uint8_t* below = row_of(samples, stride, own.row + 1, height);
            own.top = *std::max_element(values + own.first, values + own.end + 1);
            own.at_top = std::count(values + own.first, values + own.end + 1, own.top);
            for (int32_t column = own.first; column <= own.end; ++column)
                own.softened += values[column] != 0 && !is_line_gray[values[column]];
            // A pixel at the picture's edge counts the edge as line beyond it.
            for (int32_t column = own.first; column <= own.end && !own.thick; ++column) {
                bool all_round = true;
                for (int32_t near = std::max(column - 1, 0); near <= std::min(column + 1, width - 1); ++near)
                    all_round = all_round && above[near] != 0 && cleaned[near] != 0 && below[near] != 0;
                own.thick = all_round;
            }
        }
        for (size_t run = 0; run < lines.runs.size(); ++run) {
            size_t line_index = static_cast<size_t>(lines.line[run]);
            LineRun& line = lines.runs[line_index];
            if (line_index != run) fold_top(line, lines.runs[run]);
            line.thick = line.thick || lines.runs[run].thick;
            if (line_index != run) line.softened += lines.runs[run].softened;
        }
    });
    BorderLines border = join_across_borders(strip_lines, Joining::stroke);
    share_across_borders(
        border,
        [](LineRun& into, const LineRun& part) {
            merge_votes(into, part.candidate, part.count);
            fold_top(into, part);
            into.thick = into.thick || part.thick;
            into.softened += part.softened;
            into.pixels += part.pixels;
        },
        [](LineRun& part, const LineRun& whole) {
            part.candidate = whole.candidate;
            part.top = whole.top;
            part.at_top = whole.at_top;
            part.thick = whole.thick;
            part.softened = whole.softened;
            part.pixels = whole.pixels;
        });
    // The gray most of a line holds, counted exactly.
    count_holding(samples, stride, height, thread_count, strip_lines, border);
    std::vector<int64_t> repainted_of_strip(strips, 0);
    std::vector<std::array<bool, 256>> taken_of_strip(strips, std::array<bool, 256>{});
    run_in_strips(height, thread_count, [&](const Strip& strip) {
        size_t index = static_cast<size_t>(strip.index);
        const StripLines& lines = strip_lines[index];
        for (size_t run = 0; run < lines.runs.size(); ++run) {
            const LineRun& own = lines.runs[run];
            const LineRun& line = lines.runs[static_cast<size_t>(lines.line[run])];
            uint8_t* pixels = samples + own.row * stride;
            // A lone pixel that the drawing shows at another value than its gray is a blend cut
            // off from its line (at the soft end of a stroke that a gap cuts, beyond a fringe
            // pixel that went to the ground), which would lie in the area beside the stroke as a
            // speck of a line gray of its own; a lone pixel drawn in its gray is a dot, and stays.
            if (line.pixels == 1 && line.top != line.candidate) {
                pixels[own.first] = 0;
                continue;
            }
            if (line.thick || LINE_GRAY_PARTS * line.softened <= line.pixels) continue;
            const bool one_gray = line.holding == line.pixels && line.candidate >= line.top &&
                                  line.candidate <= line.top + CORE_TOLERANCE &&
                                  LONE_TOP_PARTS * line.at_top < line.pixels;
            const uint8_t gray = one_gray ? line.candidate : line.top;
            repainted_of_strip[index] += repaint_run(pixels, own, gray);
            taken_of_strip[index][gray] = true;
        }
    });
    for (const std::array<bool, 256>& taken : taken_of_strip) {
        for (int32_t gray = 1; gray < 256; ++gray) {
            if (taken[static_cast<size_t>(gray)]) grays.push_back(static_cast<uint8_t>(gray));
        }
    }
    std::sort(grays.begin(), grays.end());
    grays.erase(std::unique(grays.begin(), grays.end()), grays.end());
    return std::accumulate(repainted_of_strip.begin(), repainted_of_strip.end(), int64_t{0});
}

// After the thin lines took one gray each: a faint pixel left ground between two stretches of a
// thin line that had cleaned to different grays (a gap of the drawing's own between two lines, as
// it seemed) lies between two pixels of one line now, and is a thin part of it, so that the line
// stays closed. Each strip decides from the picture as the thin lines left it and the closings
// are made once every strip has decided, so that none depends on another; returns how many.
int64_t close_thin_lines_again(uint8_t* samples, const uint8_t* owners, std::ptrdiff_t stride, int32_t height,
                               int32_t width, int32_t thread_count)
{
    size_t strips = static_cast<size_t>(strip_count(height, thread_count));
    std::vector<std::vector<std::pair<size_t, uint8_t>>> closings_of_strip(strips);
    run_in_strips(height, thread_count, [&](const Strip& strip) {
        std::vector<std::pair<size_t, uint8_t>>& closings = closings_of_strip[static_cast<size_t>(strip.index)];
        for (int32_t row = strip.first; row < strip.end; ++row) {
            const uint8_t* marks = owners + static_cast<size_t>(row) * static_cast<size_t>(width);
            const uint8_t* line = samples + row * stride;
            for (int32_t column = 0; column < width; ++column) {
                if (marks[column] != FAINT_MARK || line[column] != 0) continue;
                uint8_t gray = bridged_gray(row_of(samples, stride, row - 1, height), line,
                                            row_of(samples, stride, row + 1, height), column, width, row, height);
                if (gray != 0) closings.emplace_back(static_cast<size_t>(row * stride + column), gray);
            }
        }
    });
    int64_t closed = 0;
    for (const auto& closings : closings_of_strip) {
        for (const auto& [at, gray] : closings) samples[at] = gray;
        closed += static_cast<int64_t>(closings.size());
    }
    return closed;
}

}  // namespace

int64_t one_gray_a_closed_stroke(uint8_t* samples, std::ptrdiff_t stride, int32_t height, int32_t width,
                                 int32_t thread_count, const std::vector<int64_t>& closing_pixels)
{
    if (height <= 0 || width <= 0 || closing_pixels.empty()) return 0;
    // The closing's pixels in raster order, so that each run finds its own among them.
    std::vector<int64_t> closing(closing_pixels);
    std::sort(closing.begin(), closing.end());
    size_t strips = static_cast<size_t>(strip_count(height, thread_count));
    std::vector<StripLines> strip_lines(strips);
    run_in_strips(height, thread_count, [&](const Strip& strip) {
        StripLines& lines = strip_lines[static_cast<size_t>(strip.index)];
        find_strip_lines(samples, stride, width, strip, Joining::stroke, lines);
        for (LineRun& own : lines.runs) {
            const int64_t first = static_cast<int64_t>(own.row) * width + own.first;
            auto found = std::lower_bound(closing.begin(), closing.end(), first);
            own.closed = found != closing.end() && *found <= first + (own.end - own.first);
            own.top = own.gray;
            own.darkest = own.gray;
        }
        for (size_t run = 0; run < lines.runs.size(); ++run) {
            LineRun& line = lines.runs[static_cast<size_t>(lines.line[run])];
            const LineRun& own = lines.runs[run];
            line.top = std::max(line.top, own.top);
            line.darkest = std::min(line.darkest, own.darkest);
            line.closed = line.closed || own.closed;
        }
    });
    BorderLines border = join_across_borders(strip_lines, Joining::stroke);
    share_across_borders(
        border,
        [](LineRun& into, const LineRun& part) {
            into.top = std::max(into.top, part.top);
            into.darkest = std::min(into.darkest, part.darkest);
            into.closed = into.closed || part.closed;
        },
        [](LineRun& part, const LineRun& whole) {
            part.top = whole.top;
            part.darkest = whole.darkest;
            part.closed = whole.closed;
        });
    std::vector<int64_t> repainted_of_strip(strips, 0);
    run_in_strips(height, thread_count, [&](const Strip& strip) {
        size_t index = static_cast<size_t>(strip.index);
        const StripLines& lines = strip_lines[index];
        for (size_t run = 0; run < lines.runs.size(); ++run) {
            const LineRun& own = lines.runs[run];
            const LineRun& line = lines.runs[static_cast<size_t>(lines.line[run])];
            if (!line.closed || line.top == line.darkest || line.top > line.darkest + CORE_TOLERANCE) continue;
            repainted_of_strip[index] += repaint_run(samples + own.row * stride, own, line.top);
        }
    });
    return std::accumulate(repainted_of_strip.begin(), repainted_of_strip.end(), int64_t{0});
}

void clean_drawing(uint8_t* samples, std::ptrdiff_t stride, int32_t height, int32_t width, int32_t thread_count,
                   CleanReport& report)
{
    report = CleanReport{};
    if (height <= 0 || width <= 0) return;
    ValueCounts counts = count_values(samples, stride, height, width, thread_count);
    LineGrays line_grays = find_line_grays(counts, report.ground_level);
    report.line_grays = line_grays.grays;
    for (int32_t value = 1; value < 256; ++value) {
        if (!line_grays.is_line_gray[value]) report.blend_pixels += counts.values[value];
    }

    size_t row_bytes = static_cast<size_t>(width);
    Table<uint8_t> owners = allocate_table_or_fail<uint8_t>(row_bytes * static_cast<size_t>(height));
    if (line_grays.grays.empty())
        std::fill(owners.get(), owners.get() + row_bytes * static_cast<size_t>(height), GROUND_MARK);
    else find_owners(samples, stride, height, width, thread_count, line_grays, owners.get());

    // Without noise the thin lines take the brightest value of the drawing on them after the
    // closing, which needs the drawing as it was.
    Table<uint8_t> drawing;
    if (!line_grays.grays.empty() && line_grays.noise_free) {
        drawing = allocate_table_or_fail<uint8_t>(static_cast<size_t>(stride) * static_cast<size_t>(height));
        for (int32_t row = 0; row < height; ++row)
            std::copy(samples + row * stride, samples + row * stride + width, drawing.get() + row * stride);
    }

    size_t strips = static_cast<size_t>(strip_count(height, thread_count));
    std::vector<int64_t> changed_of_strip(strips, 0);
    std::vector<int64_t> closing_of_strip(strips, 0);
    run_in_strips(height, thread_count, [&](const Strip& strip) {
        SettledRows settled(owners.get(), height, width);
        std::vector<uint8_t> highest(row_bytes + 2);
        std::vector<uint8_t> lowest_line(row_bytes + 2);
        std::vector<uint8_t> cleaned(row_bytes);
        std::vector<uint8_t> may_close(row_bytes);
        for (int32_t row = strip.first; row < strip.end; ++row) {
            const uint8_t* above = settled.row(row - 1);
            const uint8_t* marks = settled.row(row);
            const uint8_t* below = settled.row(row + 1);
            uint8_t* line = samples + row * stride;
            // Only a pixel with line beside it can close anything: the others are ground, or
            // line, for the whole row at once, and those that may close are looked at one by one.
            column_extremes(above, marks, below, width, highest.data() + 1, lowest_line.data() + 1);
            open_row(marks, highest.data() + 1, width, cleaned.data(), may_close.data());
            for (int32_t column = 0; column < width; ++column) {
                if (!may_close[static_cast<size_t>(column)]) continue;
                uint8_t gray = closing_gray(above, marks, below, owners.get(), column, width, row, height);
                cleaned[static_cast<size_t>(column)] = gray;
                if (gray != 0) ++closing_of_strip[static_cast<size_t>(strip.index)];
            }
            int32_t changed = 0;
            for (int32_t column = 0; column < width; ++column)
                changed += line[column] != cleaned[static_cast<size_t>(column)];
            changed_of_strip[static_cast<size_t>(strip.index)] += changed;
            std::copy(cleaned.begin(), cleaned.end(), line);
        }
    });
    for (size_t strip = 0; strip < strips; ++strip) {
        report.changed_pixels += changed_of_strip[strip];
        report.closing_pixels += closing_of_strip[strip];
    }
    // Only noise moves a stretch of a line to another line's gray: in a noise-free picture a
    // stretch of another gray is drawn so, and stays, but for a thin soft line, which smoothing
    // darkens unevenly along its length.
    if (!line_grays.grays.empty() && !line_grays.noise_free) {
        report.repainted_pixels = one_gray_a_piece(samples, stride, height, width, thread_count);
        report.repainted_pixels += one_gray_a_line(samples, stride, height, width, thread_count);
    } else if (!line_grays.grays.empty()) {
        report.repainted_pixels = one_gray_a_thin_line(samples, drawing.get(), stride, height, width, thread_count,
                                                       line_grays.is_line_gray, report.line_grays);
        report.closing_pixels += close_thin_lines_again(samples, owners.get(), stride, height, width, thread_count);
    }
}

}  // namespace linefill::detail

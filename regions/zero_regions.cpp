// Labelling of the black areas in linear time, the first image stage. Its plain twin, which
// settles labels cycle after cycle as the rule is written, is tests/reference/zero_regions.cpp,
// and the differential test holds the two equal. Each area of 8-connected black interior pixels
// takes the first pixel in raster order among its own pixels and the black frame pixels touching
// it; frame pixels pass their label in but never join two areas, so several areas can share one
// frame pixel's label and then form one region.
//
// The work is done on runs of black interior pixels within a row, in strips of rows side by
// side; positions are raster positions (common/raster_position.h). The passes:
//   1. join       each strip: every run becomes a set, takes the frame pixels it touches, and
//                 joins each run of the row above that it touches, diagonals included
//   2. borders    the same joins across the border above each strip, one border after another
//   3. count      each strip: every run learns its representative from its parent; the pixel
//                 count of each region gathers at its representative, or in the strip's tally
//                 when that lies in an earlier strip; frame pixels start counts of their own
//   4. settle     the tallies are added in; each strip learns the black pixels and regions
//                 before it, and regions past 2^24 are refused
//   5. number     each strip: provisional labels and region numbers, in raster order
//   6. copy       each strip: runs of regions that start in an earlier strip copy their results
//
// What the two working planes hold at a run's first pixel (other cells only after pass 5):
//   after pass    label_plane                      provisional_labels
//   1, 2          parent (a position)              representative (a position)
//   3, 4          count, at a representative       representative; at frame pixels, their count
//   5, 6          region number (a float)          provisional label (a float)
// Invariant: a parent lies earlier in raster order than its child (the root of a set is its
// first run), and a root carries its set's representative, the first pixel of the set; so one
// pass in raster order resolves every run's representative. Integers stay in the float cells
// bit for bit until pass 5 writes the floats; the bottom row and the right column of
// label_plane are never written. While strips run side by side, each writes only cells of its
// own rows.
#include "regions/zero_regions.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <bit>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "common/constants.h"
#include "common/errors.h"
#include "common/memory.h"
#include "common/raster_position.h"
#include "common/report.h"
#include "common/strips.h"

namespace linefill::detail {

namespace {

struct Run {
    int32_t first_column;
    int32_t last_column;
};

// A run's first pixel, where the working planes keep what is known of the run.
inline Position start_of(int32_t row, const Run& run) { return position_of(row, run.first_column); }

// The planes hold floats; while labelling, their cells carry 32-bit integers instead.
inline uint32_t bits(const float* cell)
{
    uint32_t value;
    std::memcpy(&value, cell, sizeof value);
    return value;
}

inline void set_bits(float* cell, uint32_t value) { std::memcpy(cell, &value, sizeof value); }

inline float* cell_at(Plane plane, Position position) { return plane[row_of(position)] + column_of(position); }

inline bool position_on_frame(Position position, int32_t image_height, int32_t image_width)
{
    return on_frame(row_of(position), column_of(position), image_height, image_width);
}

// A float counter that gains 1.0 per black pixel stops growing at 2^24; the provisional labels
// keep that value so that they read as they always have.
inline float counter_value(int64_t black_pixels)
{
    return static_cast<float>(std::min(black_pixels, LARGEST_EXACT_LABEL));
}

// The runs are read off a mask of the black pixels of 64 columns at a time, so that long
// stretches of gray or black cost a few instructions per word instead of a branch per pixel.
constexpr int32_t MASK_COLUMNS = 64;

uint64_t black_mask(const float* pixels, int32_t count)
{
    uint64_t black = 0;
    int32_t offset = 0;
#if defined(__SSE2__)
    // Four comparisons in one instruction and their results in four bits of the mask.
    for (; offset + 4 <= count; offset += 4)
        black |= static_cast<uint64_t>(_mm_movemask_ps(_mm_cmpeq_ps(_mm_loadu_ps(pixels + offset), _mm_setzero_ps())))
                 << offset;
#endif
    for (; offset < count; ++offset) black |= static_cast<uint64_t>(pixels[offset] == 0.0f) << offset;
    return black;
}

int32_t find_runs(const float* pixels, int32_t image_width, Run* runs)
{
    int32_t run_count = 0;
    const int32_t end_column = image_width - 1;  // the right column is frame
    bool in_run = false;
    int32_t first_column = 0;
    for (int32_t word_column = 1; word_column < end_column; word_column += MASK_COLUMNS) {
        const int32_t count = std::min(MASK_COLUMNS, end_column - word_column);
        const uint64_t black = black_mask(pixels + word_column, count);
        const uint64_t columns = count == MASK_COLUMNS ? ~uint64_t{0} : (uint64_t{1} << count) - 1;
        int32_t bit = 0;
        while (true) {
            const uint64_t wanted = (in_run ? ~black & columns : black) & (~uint64_t{0} << bit);
            if (wanted == 0) break;
            bit = std::countr_zero(wanted);
            if (in_run) runs[run_count++] = {first_column, word_column + bit - 1};
            else first_column = word_column + bit;
            in_run = !in_run;
        }
    }
    if (in_run) runs[run_count++] = {first_column, end_column - 1};
    return run_count;
}

// Parents rewritten on the way, when rewritten is given, are noted there: the joins across strip
// borders need to know which runs may now have a parent in another strip.
Position find_root(Plane parents, Position position, std::vector<Position>* rewritten = nullptr)
{
    Position parent = bits(cell_at(parents, position));
    while (parent != position) {
        const Position grandparent = bits(cell_at(parents, parent));
        if (grandparent != parent) {
            set_bits(cell_at(parents, position), grandparent);
            if (rewritten != nullptr) rewritten->push_back(position);
        }
        position = grandparent;
        parent = bits(cell_at(parents, position));
    }
    return position;
}

// Points every run on the way from position to its root straight at the root and gives it the
// root's representative, which is final once all joins are made.
void settle_path(Plane parents, Plane representatives, Position position)
{
    Position root = position;
    for (Position parent = bits(cell_at(parents, root)); parent != root; parent = bits(cell_at(parents, root)))
        root = parent;
    const uint32_t representative = bits(cell_at(representatives, root));
    while (position != root) {
        const Position parent = bits(cell_at(parents, position));
        set_bits(cell_at(parents, position), root);
        set_bits(cell_at(representatives, position), representative);
        position = parent;
    }
}

// Joins the set of another run to the set whose root is root and returns the root of the
// joined set. The root of a set is always its first run, so every parent lies before its child
// in raster order, which the counting pass relies on; the root carries the set's representative.
Position unite(Plane parents, Plane representatives, Position root, Position other,
               std::vector<Position>* rewritten = nullptr)
{
    Position other_root = find_root(parents, other, rewritten);
    if (other_root == root) return root;
    if (other_root > root) std::swap(root, other_root);
    set_bits(cell_at(parents, root), other_root);
    if (rewritten != nullptr) rewritten->push_back(root);
    float* representative = cell_at(representatives, other_root);
    set_bits(representative, std::min(bits(representative), bits(cell_at(representatives, root))));
    return other_root;
}

// The first black frame pixel among the neighbours of a run, or the run's own first pixel when
// that comes before them all.
Position first_frame_contact(Plane source_plane, int32_t row, const Run& run, int32_t image_height, int32_t image_width)
{
    Position first = start_of(row, run);
    auto consider = [&](int32_t frame_row, int32_t frame_column) {
        if (source_plane[frame_row][frame_column] == 0.0f)
            first = std::min(first, position_of(frame_row, frame_column));
    };
    const int32_t left = run.first_column - 1;
    const int32_t right = run.last_column + 1;
    for (int32_t neighbour_row = row - 1; neighbour_row <= row + 1; ++neighbour_row) {
        if (is_frame_row(neighbour_row, image_height, image_width)) {
            for (int32_t column = left; column <= right; ++column) consider(neighbour_row, column);
        } else {
            if (left == 0) consider(neighbour_row, 0);
            if (right == image_width - 1) consider(neighbour_row, right);
        }
    }
    return first;
}

// Joins every run of the row to each run of the row above that it touches, diagonals included;
// the runs of the row above are in runs_above.
void join_touching_runs(Plane parents, Plane representatives, int32_t row, const Run* runs, int32_t run_count,
                        const Run* runs_above, int32_t runs_above_count, std::vector<Position>* rewritten)
{
    int32_t above = 0;
    for (int32_t index = 0; index < run_count; ++index) {
        const Run& run = runs[index];
        while (above < runs_above_count && runs_above[above].last_column < run.first_column - 1) ++above;
        Position root = find_root(parents, start_of(row, run), rewritten);
        for (int32_t touching = above;
             touching < runs_above_count && runs_above[touching].first_column <= run.last_column + 1; ++touching)
            root = unite(parents, representatives, root, start_of(row - 1, runs_above[touching]), rewritten);
    }
}

// The interior rows of one strip, in order: every run becomes a set of its own, takes the frame
// pixels it touches, and joins the runs of the row above within the strip.
void join_interior_areas(Plane source_plane, Plane parents, Plane representatives, int32_t image_height,
                         int32_t image_width, const Strip& strip, Run* runs, Run* runs_above)
{
    int32_t runs_above_count = 0;
    const int32_t first_row = std::max(strip.first, 1);
    const int32_t end_row = std::min(strip.end, image_height - 1);
    for (int32_t row = first_row; row < end_row; ++row) {
        const int32_t run_count = find_runs(source_plane[row], image_width, runs);
        const bool beside_frame_row = row == 1 || row == image_height - 2;
        for (int32_t index = 0; index < run_count; ++index) {
            const Run& run = runs[index];
            const Position run_start = start_of(row, run);
            set_bits(parents[row] + run.first_column, run_start);
            const bool beside_frame = beside_frame_row || run.first_column == 1 || run.last_column == image_width - 2;
            set_bits(representatives[row] + run.first_column,
                     beside_frame ? first_frame_contact(source_plane, row, run, image_height, image_width) : run_start);
        }
        join_touching_runs(parents, representatives, row, runs, run_count, runs_above, runs_above_count, nullptr);
        std::swap(runs, runs_above);
        runs_above_count = run_count;
    }
}

// The joins across the border above each strip, one border after another. Afterwards the runs
// whose parent was rewritten here, and only they, may have a parent in an earlier strip; they
// and the runs on their way to the root take the root's representative now, while no strip
// runs, and the strips leave the representatives of such runs as they are.
void join_across_borders(Plane source_plane, Plane parents, Plane representatives, int32_t image_height,
                         int32_t image_width, int32_t thread_count, Run* runs, Run* runs_above)
{
    std::vector<Position> rewritten;
    const int32_t strips = strip_count(image_height, thread_count);
    for (int32_t index = 1; index < strips; ++index) {
        const auto border_row = static_cast<int32_t>(static_cast<int64_t>(image_height) * index / strips);
        if (border_row < 2 || border_row > image_height - 2) continue;
        const int32_t runs_above_count = find_runs(source_plane[border_row - 1], image_width, runs_above);
        const int32_t run_count = find_runs(source_plane[border_row], image_width, runs);
        join_touching_runs(parents, representatives, border_row, runs, run_count, runs_above, runs_above_count,
                           &rewritten);
    }
    // In raster order the runs met first lie nearest the roots, so after their paths are cut
    // short the later ones reach a root in a step or two.
    std::sort(rewritten.begin(), rewritten.end());
    for (Position position : rewritten) settle_path(parents, representatives, position);
}

// Frame pixels keep their own label; those inside the count window (rows 0 to H-2 and columns
// 0 to W-2, so the top row and left column but for their last pixels) count for it.
void start_frame_count(Plane source_plane, Plane counts, int32_t row, int32_t column, int32_t image_height,
                       int32_t image_width)
{
    const bool in_window = row <= image_height - 2 && column <= image_width - 2;
    set_bits(counts[row] + column, (in_window && source_plane[row][column] == 0.0f) ? 1u : 0u);
}

// Starts the counts of the strip's frame pixels and gives the number of its black frame pixels.
int64_t start_frame_counts(Plane source_plane, Plane counts, int32_t image_height, int32_t image_width,
                           const Strip& strip)
{
    int64_t black_pixels = 0;
    auto start = [&](int32_t row, int32_t column) {
        start_frame_count(source_plane, counts, row, column, image_height, image_width);
        if (source_plane[row][column] == 0.0f) ++black_pixels;
    };
    for (int32_t row = strip.first; row < strip.end; ++row) {
        if (is_frame_row(row, image_height, image_width)) {
            for (int32_t column = 0; column < image_width; ++column) start(row, column);
        } else {
            start(row, 0);
            start(row, image_width - 1);
        }
    }
    return black_pixels;
}

// What one strip finds out about its rows: black pixels, regions that start there, and the
// pixel counts it owes to regions that start in an earlier strip.
struct StripTally {
    int64_t black_pixels = 0;
    int32_t regions = 0;
    std::unordered_map<Position, uint32_t> counts_for_earlier_strips;
    int64_t black_pixels_before = 0;
    int32_t regions_before = 0;
};

// Adds pixels to a count; a region is one once its count passes MIN_REGION_PIXELS, and counts
// only grow, so the step past it is where the region is counted.
void add_to_count(float* count, uint32_t pixels, int32_t& regions)
{
    const uint32_t before = bits(count);
    set_bits(count, before + pixels);
    if (!(static_cast<float>(before) > MIN_REGION_PIXELS) && static_cast<float>(before + pixels) > MIN_REGION_PIXELS)
        ++regions;
}

float* count_cell(Plane parents_then_counts, Plane representatives, Position first, int32_t image_height,
                  int32_t image_width)
{
    return position_on_frame(first, image_height, image_width) ? cell_at(representatives, first)
                                                               : cell_at(parents_then_counts, first);
}

// Every run learns its representative from its parent, which lies earlier and already knows
// it, or which lies in an earlier strip and then the run was told already; the pixel count of
// the region gathers at the representative.
void count_regions(Plane source_plane, Plane parents_then_counts, Plane representatives, int32_t image_height,
                   int32_t image_width, const Strip& strip, Run* runs, StripTally& tally)
{
    const Position strip_start = position_of(strip.first, 0);
    Position cached_first = 0;
    uint32_t* cached_count = nullptr;
    for (int32_t row = strip.first; row < strip.end; ++row) {
        if (is_frame_row(row, image_height, image_width)) continue;
        const int32_t run_count = find_runs(source_plane[row], image_width, runs);
        for (int32_t index = 0; index < run_count; ++index) {
            const Run& run = runs[index];
            const Position run_start = start_of(row, run);
            const uint32_t length = static_cast<uint32_t>(run.last_column - run.first_column + 1);
            tally.black_pixels += length;
            const Position parent = bits(parents_then_counts[row] + run.first_column);
            float* representative = representatives[row] + run.first_column;
            if (parent >= strip_start) set_bits(representative, bits(cell_at(representatives, parent)));
            const Position first = bits(representative);
            if (first == run_start) {
                set_bits(parents_then_counts[row] + run.first_column, 0);
                add_to_count(parents_then_counts[row] + run.first_column, length, tally.regions);
            } else if (first >= strip_start) {
                add_to_count(count_cell(parents_then_counts, representatives, first, image_height, image_width), length,
                             tally.regions);
            } else {
                if (cached_count == nullptr || cached_first != first) {
                    cached_first = first;
                    cached_count = &tally.counts_for_earlier_strips[first];
                }
                *cached_count += length;
            }
        }
    }
}

// With every strip counted, the counts owed to earlier strips are added in, and each strip
// learns how many black pixels and regions come before its first row.
void settle_counts(Plane parents_then_counts, Plane representatives, int32_t image_height, int32_t image_width,
                   int32_t thread_count, std::vector<StripTally>& tallies)
{
    const auto strip_of_row = [&](int32_t row) {
        const int32_t strips = strip_count(image_height, thread_count);
        int32_t strip = static_cast<int32_t>(static_cast<int64_t>(row) * strips / image_height);
        while (static_cast<int64_t>(image_height) * (strip + 1) / strips <= row) ++strip;
        while (static_cast<int64_t>(image_height) * strip / strips > row) --strip;
        return static_cast<size_t>(strip);
    };
    for (StripTally& tally : tallies) {
        for (const auto& [first, pixels] : tally.counts_for_earlier_strips)
            add_to_count(count_cell(parents_then_counts, representatives, first, image_height, image_width), pixels,
                         tallies[strip_of_row(row_of(first))].regions);
        tally.counts_for_earlier_strips.clear();
    }
    int64_t black_pixels = 0;
    int64_t regions = 0;
    for (StripTally& tally : tallies) {
        tally.black_pixels_before = black_pixels;
        tally.regions_before = static_cast<int32_t>(regions);
        black_pixels += tally.black_pixels;
        regions += tally.regions;
    }
    if (regions > LARGEST_EXACT_LABEL) throw TooManyRegions();
}

float number_if_large(uint32_t count, int32_t& region_count)
{
    if (!(static_cast<float>(count) > MIN_REGION_PIXELS)) return 0.0f;
    return static_cast<float>(++region_count);
}

// In raster order every region meets its representative first, so numbers are handed out in
// the order of the regions' first pixels and every other run copies its representative's
// results. A region whose first pixel lies in the right column keeps its number in
// right_column_regions, since label_plane's right column stays unwritten.
struct Numbering {
    Plane source_plane;
    Plane provisional_labels;
    Plane label_plane;
    int32_t image_height;
    int32_t image_width;
    float* right_column_regions;
    int64_t black_pixels;
    int32_t region_count;
};

void number_frame_pixel(Numbering& numbering, int32_t row, int32_t column)
{
    float* provisional = numbering.provisional_labels[row] + column;
    const bool in_window = row <= numbering.image_height - 2 && column <= numbering.image_width - 2;
    float region = 0.0f;
    if (numbering.source_plane[row][column] != 0.0f) {
        *provisional = 0.0f;
    } else {
        const uint32_t count = bits(provisional);
        *provisional = counter_value(++numbering.black_pixels);
        region = number_if_large(count, numbering.region_count);
    }
    if (in_window) numbering.label_plane[row][column] = region;
    if (column == numbering.image_width - 1) numbering.right_column_regions[row] = region;
}

// Marks, in label_plane, the first pixel of a run whose region starts in an earlier strip and
// whose results are copied once that strip has numbered it. No region number is a NaN.
constexpr uint32_t COPIED_LATER = 0x7FC0C0DE;

float region_at(const Numbering& numbering, Position first)
{
    return column_of(first) == numbering.image_width - 1 ? numbering.right_column_regions[row_of(first)]
                                                         : *cell_at(numbering.label_plane, first);
}

// Returns whether the row holds runs whose results are copied later.
bool number_interior_row(Numbering& numbering, int32_t row, const Run* runs, int32_t run_count, Position strip_start)
{
    float* provisional = numbering.provisional_labels[row];
    float* labels = numbering.label_plane[row];
    bool copied_later = false;
    int32_t column = 1;
    for (int32_t index = 0; index <= run_count; ++index) {
        const int32_t gap_end = index < run_count ? runs[index].first_column : numbering.image_width - 1;
        std::fill(provisional + column, provisional + gap_end, 0.0f);
        std::fill(labels + column, labels + gap_end, 0.0f);
        if (index == run_count) break;
        const Run& run = runs[index];
        const Position run_start = start_of(row, run);
        const Position first = bits(provisional + run.first_column);
        column = run.last_column + 1;
        if (first < strip_start) {
            set_bits(labels + run.first_column, COPIED_LATER);
            numbering.black_pixels += run.last_column - run.first_column + 1;
            copied_later = true;
            continue;
        }
        float label = 0.0f;
        float region = 0.0f;
        if (first == run_start) {
            label = counter_value(numbering.black_pixels + 1);
            region = number_if_large(bits(labels + run.first_column), numbering.region_count);
        } else {
            label = *cell_at(numbering.provisional_labels, first);
            region = region_at(numbering, first);
        }
        std::fill(provisional + run.first_column, provisional + run.last_column + 1, label);
        std::fill(labels + run.first_column, labels + run.last_column + 1, region);
        numbering.black_pixels += run.last_column - run.first_column + 1;
    }
    return copied_later;
}

void number_strip(Numbering& numbering, const Strip& strip, Run* runs, char* row_copied_later)
{
    const int32_t image_width = numbering.image_width;
    const Position strip_start = position_of(strip.first, 0);
    for (int32_t row = strip.first; row < strip.end; ++row) {
        row_copied_later[row] = 0;
        if (is_frame_row(row, numbering.image_height, image_width)) {
            for (int32_t column = 0; column < image_width; ++column) number_frame_pixel(numbering, row, column);
            continue;
        }
        number_frame_pixel(numbering, row, 0);
        const int32_t run_count = find_runs(numbering.source_plane[row], image_width, runs);
        row_copied_later[row] = number_interior_row(numbering, row, runs, run_count, strip_start) ? 1 : 0;
        number_frame_pixel(numbering, row, image_width - 1);
    }
}

// The runs marked COPIED_LATER take the results of their representative, which its own strip
// has numbered by now.
void copy_from_earlier_strips(const Numbering& numbering, const Strip& strip, Run* runs, const char* row_copied_later)
{
    for (int32_t row = strip.first; row < strip.end; ++row) {
        if (row_copied_later[row] == 0) continue;
        float* provisional = numbering.provisional_labels[row];
        float* labels = numbering.label_plane[row];
        const int32_t run_count = find_runs(numbering.source_plane[row], numbering.image_width, runs);
        for (int32_t index = 0; index < run_count; ++index) {
            const Run& run = runs[index];
            if (bits(labels + run.first_column) != COPIED_LATER) continue;
            const Position first = bits(provisional + run.first_column);
            std::fill(provisional + run.first_column, provisional + run.last_column + 1,
                      *cell_at(numbering.provisional_labels, first));
            std::fill(labels + run.first_column, labels + run.last_column + 1, region_at(numbering, first));
        }
    }
}

}  // namespace

// An area is a set of 8-connected black interior pixels, so no two areas touch, not even at a
// corner. Grow every area by a 2 x 2 block (each pixel p also covers p + (0, 1), p + (1, 0) and
// p + (1, 1)): two grown areas never share a cell, since the pixels behind a shared cell would be
// at most a row and a column apart, and all of them lie in rows 1 to H - 1 and columns 1 to
// W - 1. An area of n pixels over r rows and c columns grows to at least n + r + c + 1 cells:
// growing to the right adds a cell per row, growing downwards one per column of the result,
// which spans c + 1 columns; and r * c >= n. A region needs 6 counted pixels. One that carries
// the label of its own first pixel is a single area of 6 pixels or more: r + c >= 5, so it grows
// to 12 cells at least, a 2 x 3 block in a 3 x 4 cell. One that carries the label of a black
// frame pixel counts that pixel too, so its areas hold 5 pixels or more and grow to 11 cells at
// least; there is at most one such region per frame pixel, fewer than 2 (H + W). So
// 12 * regions <= (H - 1) * (W - 1) + 2 (H + W) = (H + 1) * (W + 1), which the grid of 2 x 3 black
// blocks between lines one pixel wide reaches but for its edges. Labelling refuses pictures with
// more regions than a float numbers exactly.
uint64_t max_region_count(int32_t image_height, int32_t image_width)
{
    const uint64_t rows = static_cast<uint64_t>(std::max(image_height, 0));
    const uint64_t columns = static_cast<uint64_t>(std::max(image_width, 0));
    return std::min((rows + 1) * (columns + 1) / 12, static_cast<uint64_t>(LARGEST_EXACT_LABEL));
}

uint64_t labelling_memory_bytes(int32_t image_height, int32_t image_width, int32_t thread_count)
{
    const auto rows = static_cast<uint64_t>(std::max(image_height, 0));
    const auto strips = static_cast<uint64_t>(strip_count(image_height, thread_count));
    const auto runs_per_row = static_cast<uint64_t>(std::max(image_width, 0) / 2 + 1);
    return block_bytes(2 * strips * runs_per_row * sizeof(Run)) + block_bytes(rows * sizeof(float)) +
           block_bytes(rows * sizeof(char));
}

void label_zero_regions(Plane source_plane, Plane provisional_labels, Plane label_plane, int32_t image_height,
                        int32_t image_width, int32_t thread_count, ReportLines& report)
{
    const auto strips = static_cast<size_t>(strip_count(image_height, thread_count));
    const auto runs_per_row = static_cast<size_t>(image_width / 2 + 1);
    // Two rows of runs for every strip, had before any thread starts.
    const Table<Run> run_table = allocate_table_or_fail<Run>(2 * strips * runs_per_row);
    Run* run_rows = run_table.get();
    auto runs_of = [&](const Strip& strip) { return run_rows + 2 * static_cast<size_t>(strip.index) * runs_per_row; };
    const Table<float> right_column_table = allocate_table_or_fail<float>(static_cast<size_t>(image_height));
    float* right_column_regions = right_column_table.get();
    const Table<char> copied_later_table = allocate_table_or_fail<char>(static_cast<size_t>(image_height));
    char* row_copied_later = copied_later_table.get();
    std::vector<StripTally> tallies(strips);

    // Joining: the two planes are the union-find parents and the sets' representatives.
    const Plane parents = label_plane;
    const Plane representatives = provisional_labels;
    run_in_strips(image_height, thread_count, [&](const Strip& strip) {
        join_interior_areas(source_plane, parents, representatives, image_height, image_width, strip, runs_of(strip),
                            runs_of(strip) + runs_per_row);
    });
    join_across_borders(source_plane, parents, representatives, image_height, image_width, thread_count, run_rows,
                        run_rows + runs_per_row);

    // Counting: each parent cell becomes a count once its run knows its representative.
    const Plane parents_then_counts = label_plane;
    run_in_strips(image_height, thread_count, [&](const Strip& strip) {
        StripTally& tally = tallies[static_cast<size_t>(strip.index)];
        tally.black_pixels = start_frame_counts(source_plane, representatives, image_height, image_width, strip);
        count_regions(source_plane, parents_then_counts, representatives, image_height, image_width, strip,
                      runs_of(strip), tally);
    });
    settle_counts(parents_then_counts, representatives, image_height, image_width, thread_count, tallies);

    // Numbering: the planes take their results, provisional labels and region numbers.
    std::vector<Numbering> numberings(strips);
    run_in_strips(image_height, thread_count, [&](const Strip& strip) {
        const StripTally& tally = tallies[static_cast<size_t>(strip.index)];
        Numbering& numbering = numberings[static_cast<size_t>(strip.index)];
        numbering = {source_plane,         provisional_labels,        label_plane,         image_height, image_width,
                     right_column_regions, tally.black_pixels_before, tally.regions_before};
        number_strip(numbering, strip, runs_of(strip), row_copied_later);
    });
    run_in_strips(image_height, thread_count, [&](const Strip& strip) {
        copy_from_earlier_strips(numberings[static_cast<size_t>(strip.index)], strip, runs_of(strip), row_copied_later);
    });
    int32_t region_count = 0;
    for (const StripTally& tally : tallies) region_count += tally.regions;

    write_text(report, LABELLING_HEADING);
    end_line(report);
    write_text(report, "Region No.=");
    write_integer(report, region_count);
    end_line(report);
}

void clear_frame(Plane plane, int32_t image_height, int32_t image_width)
{
    for (int32_t row = 0; row < image_height; ++row) {
        if (is_frame_row(row, image_height, image_width)) {
            for (int32_t column = 0; column < image_width; ++column) plane[row][column] = 0.0f;
        } else if (image_width > 0) {
            plane[row][0] = 0.0f;
            plane[row][image_width - 1] = 0.0f;
        }
    }
}

}  // namespace linefill::detail

// Labelling of the black areas in linear time, the first image stage. Its plain twin, which
// settles labels cycle after cycle as the rule is written, is tests/reference/zero_regions.cpp,
// and the differential test holds the two equal. Each area of 8-connected black interior pixels
// takes the first pixel in raster order among its own pixels and the black frame pixels touching
// it; frame pixels pass their label in but never join two areas, so several areas can share one
// frame pixel's label and then form one region.
//
// The work is done on runs of black interior pixels within a row, in strips of rows side by
// side; positions are raster positions (common/raster_position.h). Each run owns two cells of
// the label plane: its first pixel's, and its anchor, the pixel just right of its end, which is
// no run's (an anchor in the right column, which the plane keeps unwritten, lives in a table).
// The passes:
//   1. join       each strip: every run becomes a set, takes the frame pixels it touches, and
//                 joins each run of the row above that it touches, diagonals included
//   2. borders    the same joins across the border above each strip, one border after another
//   3. count      each strip: every run learns its representative from its parent, and the
//                 pixel count of each region gathers at its representative's anchor, or in the
//                 strip's tally when that lies in an earlier strip; frame pixels keep counts of
//                 their own in their own cells
//   4. settle     the tallies are added in; each strip learns the black pixels and regions
//                 before it, and regions past 2^24 are refused
//   5. number     each strip: region numbers (and provisional labels when asked for), in
//                 raster order, every anchor cleared once its run is numbered
//   6. copy       each strip: runs of regions that start in an earlier strip copy their results
//
// What a run's first cell holds after each pass:
//   1, 2   its parent, or at a root the set's representative: the root's own position or the
//          position of a frame pixel; no run starts on the frame, so the two never mix
//   3, 4   its representative; a representative's own run holds its anchor, whose cell holds
//          the count
//   5, 6   the region number
// Invariant: a parent lies earlier in raster order than its child (the root of a set is its
// first run), and a root carries its set's representative, the first pixel of the set; so the
// counting pass, in raster order, resolves every run's representative as it goes. The bottom row and the right column
// of the label plane are never written. While strips run side by side, each writes only cells
// of its own rows.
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

// The planes and tables of one labelling. right_anchors holds the cells of the anchors that lie
// in the right column; right_frame the counts, then the region numbers, of the right column's
// frame pixels.
struct Labelling {
    SamplePlane source_plane;
    LabelPlane label_plane;
    LabelPlane provisional_labels;  // null unless asked for
    int32_t image_height;
    int32_t image_width;
    Label* right_anchors;
    Label* right_frame;
};

inline Label& cell_at(LabelPlane plane, Position position) { return plane[row_of(position)][column_of(position)]; }

inline bool position_on_frame(const Labelling& labelling, Position position)
{
    return on_frame(row_of(position), column_of(position), labelling.image_height, labelling.image_width);
}

// A run's first pixel, whose cell keeps what is known of the run.
inline Position start_of(int32_t row, const Run& run) { return position_of(row, run.first_column); }

inline Position anchor_of(int32_t row, const Run& run) { return position_of(row, run.last_column + 1); }

Label& anchor_cell(const Labelling& labelling, Position anchor)
{
    return column_of(anchor) == labelling.image_width - 1 ? labelling.right_anchors[row_of(anchor)]
                                                          : cell_at(labelling.label_plane, anchor);
}

// The count, later the region number, of a frame pixel that can be a representative: one of
// the top row, the left column or the right column (a bottom-row pixel comes after every run
// it touches).
Label& frame_cell(const Labelling& labelling, Position frame_pixel)
{
    return column_of(frame_pixel) == labelling.image_width - 1 ? labelling.right_frame[row_of(frame_pixel)]
                                                               : cell_at(labelling.label_plane, frame_pixel);
}

// Whether a root's cell or a parent's: a root holds its own position or a frame pixel's.
inline bool holds_parent(const Labelling& labelling, Label value, Position position)
{
    return value != position && !position_on_frame(labelling, value);
}

// A counter that gains 1 per black pixel, as the provisional labels have always read: it stops
// growing at 2^24, where a float counter stops.
inline Label counter_value(int64_t black_pixels)
{
    return static_cast<Label>(std::min(black_pixels, LARGEST_EXACT_LABEL));
}

// The runs are read off a mask of the black pixels of 64 columns at a time, so that long
// stretches of gray or black cost a few instructions per word instead of a branch per pixel.
constexpr int32_t MASK_COLUMNS = 64;

uint64_t black_mask(const Sample* pixels, int32_t count)
{
    uint64_t black = 0;
    int32_t offset = 0;
#if defined(__SSE2__)
    // Sixteen comparisons in one instruction and their results in sixteen bits of the mask.
    static_assert(sizeof(Sample) == 1, "the mask compares bytes");
    for (; offset + 16 <= count; offset += 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pixels + offset));
        const auto zero = static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_setzero_si128())));
        black |= static_cast<uint64_t>(zero) << offset;
    }
#endif
    for (; offset < count; ++offset) black |= static_cast<uint64_t>(pixels[offset] == 0) << offset;
    return black;
}

int32_t find_runs(const Sample* pixels, int32_t image_width, Run* runs)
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
Position find_root(const Labelling& labelling, Position position, std::vector<Position>* rewritten = nullptr)
{
    const LabelPlane cells = labelling.label_plane;
    Label parent = cell_at(cells, position);
    while (holds_parent(labelling, parent, position)) {
        const Label grandparent = cell_at(cells, parent);
        if (holds_parent(labelling, grandparent, parent)) {
            cell_at(cells, position) = grandparent;
            if (rewritten != nullptr) rewritten->push_back(position);
            position = grandparent;
        } else {
            position = parent;
        }
        parent = cell_at(cells, position);
    }
    return position;
}

// Points every run on the way from position to its root at the root's representative, which is
// final once all joins are made.
void settle_path(const Labelling& labelling, Position position)
{
    const LabelPlane cells = labelling.label_plane;
    Position root = position;
    for (Label parent = cell_at(cells, root); holds_parent(labelling, parent, root); parent = cell_at(cells, root))
        root = parent;
    const Label representative = cell_at(cells, root);
    while (position != root) {
        const Position parent = cell_at(cells, position);
        cell_at(cells, position) = representative;
        position = parent;
    }
}

// Joins the set of another run to the set whose root is root and returns the root of the
// joined set. The root of a set is always its first run, so every parent lies before its child
// in raster order, which the resolving pass relies on; the root carries the set's
// representative, and the earlier of the two representatives is the joined set's.
Position unite(const Labelling& labelling, Position root, Position other, std::vector<Position>* rewritten = nullptr)
{
    Position other_root = find_root(labelling, other, rewritten);
    if (other_root == root) return root;
    if (other_root > root) std::swap(root, other_root);
    Label& representative = cell_at(labelling.label_plane, other_root);
    representative = std::min(representative, cell_at(labelling.label_plane, root));
    cell_at(labelling.label_plane, root) = other_root;
    if (rewritten != nullptr) rewritten->push_back(root);
    return other_root;
}

// The first black frame pixel among the neighbours of a run, or the run's own first pixel when
// that comes before them all.
Position first_frame_contact(SamplePlane source_plane, int32_t row, const Run& run, int32_t image_height,
                             int32_t image_width)
{
    Position first = start_of(row, run);
    auto consider = [&](int32_t frame_row, int32_t frame_column) {
        if (source_plane[frame_row][frame_column] == 0) first = std::min(first, position_of(frame_row, frame_column));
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
void join_touching_runs(const Labelling& labelling, int32_t row, const Run* runs, int32_t run_count,
                        const Run* runs_above, int32_t runs_above_count, std::vector<Position>* rewritten)
{
    int32_t above = 0;
    for (int32_t index = 0; index < run_count; ++index) {
        const Run& run = runs[index];
        while (above < runs_above_count && runs_above[above].last_column < run.first_column - 1) ++above;
        Position root = find_root(labelling, start_of(row, run), rewritten);
        for (int32_t touching = above;
             touching < runs_above_count && runs_above[touching].first_column <= run.last_column + 1; ++touching)
            root = unite(labelling, root, start_of(row - 1, runs_above[touching]), rewritten);
    }
}

// The interior rows of one strip, in order: every run becomes a set of its own, takes the frame
// pixels it touches, and joins the runs of the row above within the strip.
void join_interior_areas(const Labelling& labelling, const Strip& strip, Run* runs, Run* runs_above)
{
    const int32_t image_height = labelling.image_height;
    const int32_t image_width = labelling.image_width;
    int32_t runs_above_count = 0;
    const int32_t first_row = std::max(strip.first, 1);
    const int32_t end_row = std::min(strip.end, image_height - 1);
    for (int32_t row = first_row; row < end_row; ++row) {
        const int32_t run_count = find_runs(labelling.source_plane[row], image_width, runs);
        const bool beside_frame_row = row == 1 || row == image_height - 2;
        Label* cells = labelling.label_plane[row];
        for (int32_t index = 0; index < run_count; ++index) {
            const Run& run = runs[index];
            const bool beside_frame = beside_frame_row || run.first_column == 1 || run.last_column == image_width - 2;
            cells[run.first_column] =
                beside_frame ? first_frame_contact(labelling.source_plane, row, run, image_height, image_width)
                             : start_of(row, run);
        }
        join_touching_runs(labelling, row, runs, run_count, runs_above, runs_above_count, nullptr);
        std::swap(runs, runs_above);
        runs_above_count = run_count;
    }
}

// The joins across the border above each strip, one border after another. Afterwards the runs
// whose parent was rewritten here, and only they, may have a parent in an earlier strip; they
// and the runs on their way to the root take the root's representative now, while no strip
// runs, and the strips take such a run's representative as it stands.
void join_across_borders(const Labelling& labelling, int32_t thread_count, Run* runs, Run* runs_above)
{
    const int32_t image_height = labelling.image_height;
    std::vector<Position> rewritten;
    const int32_t strips = strip_count(image_height, thread_count);
    for (int32_t index = 1; index < strips; ++index) {
        const auto border_row = static_cast<int32_t>(static_cast<int64_t>(image_height) * index / strips);
        if (border_row < 2 || border_row > image_height - 2) continue;
        const int32_t runs_above_count =
            find_runs(labelling.source_plane[border_row - 1], labelling.image_width, runs_above);
        const int32_t run_count = find_runs(labelling.source_plane[border_row], labelling.image_width, runs);
        join_touching_runs(labelling, border_row, runs, run_count, runs_above, runs_above_count, &rewritten);
    }
    // In raster order the runs met first lie nearest the roots, so after their paths are cut
    // short the later ones reach a root in a step or two.
    std::sort(rewritten.begin(), rewritten.end());
    for (Position position : rewritten) settle_path(labelling, position);
}

// Frame pixels keep their own label; those inside the count window (rows 0 to H-2 and columns
// 0 to W-2, so the top row and left column but for their last pixels) count for it. Starts the
// counts of the strip's frame pixels and gives the number of its black frame pixels.
int64_t start_frame_counts(const Labelling& labelling, const Strip& strip)
{
    const int32_t image_height = labelling.image_height;
    const int32_t image_width = labelling.image_width;
    int64_t black_pixels = 0;
    auto start = [&](int32_t row, int32_t column) {
        const bool black = labelling.source_plane[row][column] == 0;
        if (black) ++black_pixels;
        if (row <= image_height - 2 && column <= image_width - 2) labelling.label_plane[row][column] = black ? 1 : 0;
        else if (column == image_width - 1) labelling.right_frame[row] = 0;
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
void add_to_count(Label& count, uint32_t pixels, int32_t& regions)
{
    const uint32_t before = count;
    count = before + pixels;
    if (!(static_cast<float>(before) > MIN_REGION_PIXELS) && static_cast<float>(before + pixels) > MIN_REGION_PIXELS)
        ++regions;
}

// The count of the region whose representative is first, once the representative's own run has
// put its anchor in its cell.
Label& count_of(const Labelling& labelling, Position first)
{
    return position_on_frame(labelling, first) ? frame_cell(labelling, first)
                                               : anchor_cell(labelling, cell_at(labelling.label_plane, first));
}

// Every run takes its representative from its parent, which lies earlier and already holds it
// (a run whose cell points into an earlier strip was told at the borders), and the pixel count of
// each region gathers at its representative, in raster order: a representative's own run comes
// first, starts the count at its anchor and leaves the anchor in its cell for the runs after it.
void count_regions(const Labelling& labelling, const Strip& strip, Run* runs, StripTally& tally)
{
    const Position strip_start = position_of(strip.first, 0);
    // Runs met one after another often share a representative: the pixels owed to one gather
    // here and go to its count when another comes.
    Position owed_first = 0;
    uint32_t owed_pixels = 0;
    auto pay = [&]() {
        if (owed_pixels == 0) return;
        if (owed_first >= strip_start) add_to_count(count_of(labelling, owed_first), owed_pixels, tally.regions);
        else tally.counts_for_earlier_strips[owed_first] += owed_pixels;
        owed_pixels = 0;
    };
    for (int32_t row = std::max(strip.first, 1); row < std::min(strip.end, labelling.image_height - 1); ++row) {
        const int32_t run_count = find_runs(labelling.source_plane[row], labelling.image_width, runs);
        Label* cells = labelling.label_plane[row];
        for (int32_t index = 0; index < run_count; ++index) {
            const Run& run = runs[index];
            const auto length = static_cast<uint32_t>(run.last_column - run.first_column + 1);
            tally.black_pixels += length;
            Label& cell = cells[run.first_column];
            Position first = cell;
            if (first >= strip_start && holds_parent(labelling, first, start_of(row, run))) {
                // The parent lies earlier in the strip and was counted: its cell holds its
                // representative, or its anchor, which lies after it, when it is one itself.
                const Position above = cell_at(labelling.label_plane, first);
                if (above < first) first = above;
                cell = first;
            }
            if (first == start_of(row, run)) {
                const Position anchor = anchor_of(row, run);
                Label& count = anchor_cell(labelling, anchor);
                count = 0;
                add_to_count(count, length, tally.regions);
                cell = anchor;
            } else {
                if (first != owed_first) {
                    pay();
                    owed_first = first;
                }
                owed_pixels += length;
            }
        }
    }
    pay();
}

// With every strip counted, the counts owed to earlier strips are added in, and each strip
// learns how many black pixels and regions come before its first row.
void settle_counts(const Labelling& labelling, int32_t thread_count, std::vector<StripTally>& tallies)
{
    const int32_t image_height = labelling.image_height;
    const auto strip_of_row = [&](int32_t row) {
        const int32_t strips = strip_count(image_height, thread_count);
        int32_t strip = static_cast<int32_t>(static_cast<int64_t>(row) * strips / image_height);
        while (static_cast<int64_t>(image_height) * (strip + 1) / strips <= row) ++strip;
        while (static_cast<int64_t>(image_height) * strip / strips > row) --strip;
        return static_cast<size_t>(strip);
    };
    for (StripTally& tally : tallies) {
        for (const auto& [first, pixels] : tally.counts_for_earlier_strips)
            add_to_count(count_of(labelling, first), pixels, tallies[strip_of_row(row_of(first))].regions);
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

Label number_if_large(uint32_t count, int32_t& region_count)
{
    if (!(static_cast<float>(count) > MIN_REGION_PIXELS)) return 0;
    return static_cast<Label>(++region_count);
}

// In raster order every region meets its representative first, so numbers are handed out in
// the order of the regions' first pixels and every other run copies its representative's
// results from the representative's cell, which holds them by then.
struct Numbering {
    const Labelling* labelling;
    int64_t black_pixels;
    int32_t region_count;
};

void number_frame_pixel(Numbering& numbering, int32_t row, int32_t column)
{
    const Labelling& labelling = *numbering.labelling;
    const bool in_window = row <= labelling.image_height - 2 && column <= labelling.image_width - 2;
    const bool right_column = column == labelling.image_width - 1;
    Label provisional = 0;
    Label region = 0;
    if (labelling.source_plane[row][column] == 0) {
        const Label count = in_window      ? labelling.label_plane[row][column]
                            : right_column ? labelling.right_frame[row]
                                           : 0;
        provisional = counter_value(++numbering.black_pixels);
        region = number_if_large(count, numbering.region_count);
    }
    if (labelling.provisional_labels != nullptr) labelling.provisional_labels[row][column] = provisional;
    if (in_window) labelling.label_plane[row][column] = region;
    if (right_column) labelling.right_frame[row] = region;
}

// Put in the anchor of a run whose region starts in an earlier strip and whose results are
// copied once that strip has numbered it. No region number comes near it.
constexpr Label COPIED_LATER = ~Label{0};

// The results of the region whose representative was met last, kept since the runs after it
// often belong to it too.
struct LastResults {
    Position first = ~Position{0};
    Label region = 0;
};

// The results of a region whose representative has been numbered: its region number, and its
// provisional label when those are asked for.
void copy_results(const Labelling& labelling, int32_t row, const Run& run, Position first, LastResults& last)
{
    if (first != last.first) {
        last.first = first;
        last.region =
            position_on_frame(labelling, first) ? frame_cell(labelling, first) : cell_at(labelling.label_plane, first);
    }
    Label* labels = labelling.label_plane[row];
    std::fill(labels + run.first_column, labels + run.last_column + 1, last.region);
    if (labelling.provisional_labels == nullptr) return;
    Label* provisional = labelling.provisional_labels[row];
    std::fill(provisional + run.first_column, provisional + run.last_column + 1,
              cell_at(labelling.provisional_labels, first));
}

// Returns whether the row holds runs whose results are copied later.
bool number_interior_row(Numbering& numbering, int32_t row, const Run* runs, int32_t run_count, Position strip_start,
                         LastResults& last)
{
    const Labelling& labelling = *numbering.labelling;
    const int32_t image_width = labelling.image_width;
    Label* labels = labelling.label_plane[row];
    Label* provisional = labelling.provisional_labels != nullptr ? labelling.provisional_labels[row] : nullptr;
    bool copied_later = false;
    int32_t column = 1;
    for (int32_t index = 0; index <= run_count; ++index) {
        const int32_t gap_end = index < run_count ? runs[index].first_column : image_width - 1;
        std::fill(labels + column, labels + gap_end, 0);
        if (provisional != nullptr) std::fill(provisional + column, provisional + gap_end, 0);
        if (index == run_count) break;
        const Run& run = runs[index];
        const Position first = labels[run.first_column];
        const Position anchor = anchor_of(row, run);
        const int64_t length = run.last_column - run.first_column + 1;
        column = run.last_column + 1;
        if (first == anchor) {
            Label& count = anchor_cell(labelling, anchor);
            const Label region = number_if_large(count, numbering.region_count);
            count = region;
            std::fill(labels + run.first_column, labels + run.last_column + 1, region);
            if (provisional != nullptr)
                std::fill(provisional + run.first_column, provisional + run.last_column + 1,
                          counter_value(numbering.black_pixels + 1));
        } else if (first < strip_start) {
            // The run keeps its representative in its cell, and its anchor says it waits.
            anchor_cell(labelling, anchor) = COPIED_LATER;
            if (provisional != nullptr && column < image_width - 1) provisional[column] = 0;
            column = std::min(column + 1, image_width - 1);
            copied_later = true;
        } else {
            copy_results(labelling, row, run, first, last);
        }
        numbering.black_pixels += length;
    }
    return copied_later;
}

void number_strip(Numbering& numbering, const Strip& strip, Run* runs, char* row_copied_later)
{
    const Labelling& labelling = *numbering.labelling;
    const int32_t image_width = labelling.image_width;
    LastResults last;
    const Position strip_start = position_of(strip.first, 0);
    for (int32_t row = strip.first; row < strip.end; ++row) {
        row_copied_later[row] = 0;
        if (is_frame_row(row, labelling.image_height, image_width)) {
            for (int32_t column = 0; column < image_width; ++column) number_frame_pixel(numbering, row, column);
            continue;
        }
        number_frame_pixel(numbering, row, 0);
        const int32_t run_count = find_runs(labelling.source_plane[row], image_width, runs);
        row_copied_later[row] = number_interior_row(numbering, row, runs, run_count, strip_start, last) ? 1 : 0;
        number_frame_pixel(numbering, row, image_width - 1);
    }
}

// The runs whose anchor says COPIED_LATER take the results of their representative, which its
// own strip has numbered by now, and their anchor is cleared.
void copy_from_earlier_strips(const Labelling& labelling, const Strip& strip, Run* runs, const char* row_copied_later)
{
    LastResults last;
    for (int32_t row = strip.first; row < strip.end; ++row) {
        if (row_copied_later[row] == 0) continue;
        const int32_t run_count = find_runs(labelling.source_plane[row], labelling.image_width, runs);
        for (int32_t index = 0; index < run_count; ++index) {
            const Run& run = runs[index];
            Label& anchor = anchor_cell(labelling, anchor_of(row, run));
            if (anchor != COPIED_LATER) continue;
            anchor = 0;
            copy_results(labelling, row, run, labelling.label_plane[row][run.first_column], last);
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
    return block_bytes(2 * strips * runs_per_row * sizeof(Run)) + 2 * block_bytes(rows * sizeof(Label)) +
           block_bytes(rows * sizeof(char));
}

void label_zero_regions(SamplePlane source_plane, LabelPlane label_plane, int32_t image_height, int32_t image_width,
                        int32_t thread_count, ReportLines& report, LabelPlane provisional_labels)
{
    const auto strips = static_cast<size_t>(strip_count(image_height, thread_count));
    const auto runs_per_row = static_cast<size_t>(image_width / 2 + 1);
    // Two rows of runs for every strip, had before any thread starts.
    const Table<Run> run_table = allocate_table_or_fail<Run>(2 * strips * runs_per_row);
    Run* run_rows = run_table.get();
    auto runs_of = [&](const Strip& strip) { return run_rows + 2 * static_cast<size_t>(strip.index) * runs_per_row; };
    const auto rows = static_cast<size_t>(image_height);
    const Table<Label> right_anchors = allocate_table_or_fail<Label>(rows);
    std::fill(right_anchors.get(), right_anchors.get() + rows, 0);
    const Table<Label> right_frame = allocate_table_or_fail<Label>(rows);
    const Table<char> copied_later_table = allocate_table_or_fail<char>(rows);
    char* row_copied_later = copied_later_table.get();
    std::vector<StripTally> tallies(strips);
    const Labelling labelling{source_plane, label_plane,         provisional_labels, image_height,
                              image_width,  right_anchors.get(), right_frame.get()};

    run_in_strips(image_height, thread_count, [&](const Strip& strip) {
        join_interior_areas(labelling, strip, runs_of(strip), runs_of(strip) + runs_per_row);
    });
    join_across_borders(labelling, thread_count, run_rows, run_rows + runs_per_row);
    run_in_strips(image_height, thread_count, [&](const Strip& strip) {
        StripTally& tally = tallies[static_cast<size_t>(strip.index)];
        tally.black_pixels = start_frame_counts(labelling, strip);
        count_regions(labelling, strip, runs_of(strip), tally);
    });
    settle_counts(labelling, thread_count, tallies);

    std::vector<Numbering> numberings(strips);
    run_in_strips(image_height, thread_count, [&](const Strip& strip) {
        const StripTally& tally = tallies[static_cast<size_t>(strip.index)];
        Numbering& numbering = numberings[static_cast<size_t>(strip.index)];
        numbering = {&labelling, tally.black_pixels_before, tally.regions_before};
        number_strip(numbering, strip, runs_of(strip), row_copied_later);
    });
    run_in_strips(image_height, thread_count, [&](const Strip& strip) {
        copy_from_earlier_strips(labelling, strip, runs_of(strip), row_copied_later);
    });
    int32_t region_count = 0;
    for (const StripTally& tally : tallies) region_count += tally.regions;

    write_text(report, LABELLING_HEADING);
    end_line(report);
    write_text(report, "Region No.=");
    write_integer(report, region_count);
    end_line(report);
}

void clear_frame(LabelPlane plane, int32_t image_height, int32_t image_width)
{
    for (int32_t row = 0; row < image_height; ++row) {
        if (is_frame_row(row, image_height, image_width)) {
            std::fill(plane[row], plane[row] + image_width, 0);
        } else if (image_width > 0) {
            plane[row][0] = 0;
            plane[row][image_width - 1] = 0;
        }
    }
}

}  // namespace linefill::detail

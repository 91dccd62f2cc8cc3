// The fast stages against the plain reference stages on thousands of generated pictures, at every
// thread count the tests use: every plane, table, console byte and output byte must be the same.
// A difference is shrunk to the smallest picture that still shows it, which the failure prints.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "common/constants.h"
#include "fill/gap_fill.h"
#include "fill/region_fill.h"
#include "pictures/bitmap_writer.h"
#include "regions/contours.h"
#include "regions/region_values.h"
#include "regions/zero_regions.h"
#include "tests/reference/reference_stages.h"
#include "tests/support/gray_sets.h"
#include "tests/support/planes.h"

using namespace linefill::detail;

namespace {

// What one run leaves behind, so that two runs can be compared stage by stage. The stages write
// over each other's planes, so each field is a copy taken as soon as its stage is done: painted
// and finished are the same plane before and after the gaps are filled, and merged is the source
// plane after that last stage.
struct Outcome {
    std::string console;
    Rows provisional_labels;
    Rows label_plane;
    int32_t max_label = 0;
    std::vector<bool> counted_grays;  // gray-major, labels 1 to max_label
    // Compared bit for bit, and entries that no stage sets still hold NEVER_WRITTEN, so a stray
    // write to the table shows as well.
    std::vector<float> mf_region;
    Rows painted;
    Rows merged;
    Rows finished;
    std::string output_bytes;
};

// Writes the plane through the real bitmap writer into a stream in memory. A failed write gives
// the text "write failed" in place of the bytes, so a failure in one run only shows as a
// difference.
std::string bitmap_bytes(TestPlane& plane, int32_t thread_count)
{
    char* buffer = nullptr;
    size_t size = 0;
    std::FILE* stream = open_memstream(&buffer, &size);
    const bool written = write_bitmap_bytes(stream, plane.samples(), plane.height(), plane.width(), thread_count);
    // The stream has to be closed before buffer and size are read, since closing is what brings
    // both up to date. The buffer then belongs to the caller, hence the free after the copy.
    std::fclose(stream);
    std::string bytes = written ? std::string(buffer, size) : std::string("write failed");
    std::free(buffer);
    return bytes;
}

// The row table of rows of floats, as the plain stages take them.
std::vector<float*> float_plane(Rows& rows)
{
    // The table points into the rows' own storage: what a stage writes through it changes rows,
    // and the table is valid only while rows lives and none of its vectors is resized.
    std::vector<float*> table;
    for (std::vector<float>& row : rows) table.push_back(row.data());
    return table;
}

// The step between tracing and filling, which both runs take with their own histogram. It reads
// outcome.max_label, so that has to be set first, and it leaves in mf_region the table that the
// fill stage needs next.
void record_histogram(Outcome& outcome, const GraySets& grays, std::vector<float>& mf_region, ReportLines& report)
{
    // Flattens the gray sets into one entry for each pair, at gray * max_label + label - 1. With
    // max_label 2, gray 90 and label 2 land at 181. With no labels the list stays empty.
    for (int32_t gray = 0; gray < GRAY_LEVELS; ++gray)
        for (int32_t label = 1; label <= outcome.max_label; ++label)
            outcome.counted_grays.push_back(gray_counted(grays, gray, label));
    BoundaryHistogram histogram;
    summarise(grays, outcome.max_label, histogram);
    // Every entry starts as NEVER_WRITTEN in both runs, so entries that select_region_values
    // leaves alone compare equal instead of holding chance values.
    mf_region.assign(static_cast<size_t>(region_table_entries(outcome.max_label)), NEVER_WRITTEN);
    select_region_values(histogram, outcome.max_label, mf_region.data(), report);
    release_boundary_histogram(histogram);
}

// Runs the fast stages in order on planes of its own. The stages that report run inside the
// callback, whose lines become outcome.console; merging and writing take no report and follow it.
// The order is fixed by the data: tracing needs the labels, the region table needs the histogram
// and max_label, and filling needs all of these.
Outcome run_fast(const Rows& picture, int32_t thread_count, bool whole_borders)
{
    TestPlane source = plane_from_rows(picture);
    const int32_t height = source.height();
    const int32_t width = source.width();
    // Taken before any stage runs, because merge_and_fill_gaps later changes the source plane.
    const MissingPixels missing = source.missing();
    // The three planes start with the same NEVER_WRITTEN samples as the blank rows in run_plain,
    // so a pixel that only one run writes counts as a difference.
    TestPlane provisional = uniform_plane(height, width, NEVER_WRITTEN);
    TestPlane labels = uniform_plane(height, width, NEVER_WRITTEN);
    TestPlane fill = uniform_plane(height, width, NEVER_WRITTEN);
    Outcome outcome;
    std::vector<float> mf_region;
    outcome.console = console_output_of([&](ReportLines& report) {
        label_zero_regions(source.samples(), labels.labels(), height, width, thread_count, report,
                           provisional.labels());
        // Stands between labelling and tracing, just as the loop over on_frame does in run_plain.
        // The provisional labels are in a plane of their own and keep their frame.
        clear_frame(labels.labels(), height, width);
        GraySets histogram;
        outcome.max_label =
            trace_contours(labels.labels(), source.samples(), missing, height, width,
                           contour_step_limit(whole_borders, height, width), histogram, thread_count, report);
        record_histogram(outcome, histogram, mf_region, report);
        fill_regions(labels.labels(), fill.samples(), height, width, mf_region.data(), outcome.max_label, thread_count,
                     report);
    });
    outcome.provisional_labels = provisional.rows();
    outcome.label_plane = labels.rows();
    outcome.mf_region = mf_region;
    outcome.painted = fill.rows();
    merge_and_fill_gaps(source.samples(), fill.samples(), missing, height, width, thread_count);
    // The fill plane was made blank, without the source's missing pixels. It gets them here, after
    // painted is recorded and before rows() and bitmap_bytes read the finished plane.
    fill.marked_missing = missing;
    outcome.merged = source.rows();
    outcome.finished = fill.rows();
    outcome.output_bytes = bitmap_bytes(fill, thread_count);
    return outcome;
}

// The same sequence as run_fast with the reference stages, which work on tables of row pointers
// and take no thread count. A change to the order of stages or to a recording point in one
// function has to be made in the other too, or the comparison sets different moments side by side.
Outcome run_plain(const Rows& picture, bool whole_borders)
{
    // A copy, because the merge stage writes into the source rows through their table while shrink
    // goes on using the caller's picture.
    Rows source = picture;
    const auto height = static_cast<int32_t>(source.size());
    // The first row gives the width for all, so the rows must be equally long. A picture without
    // rows counts as 0 x 0.
    const int32_t width = source.empty() ? 0 : static_cast<int32_t>(source.front().size());
    const auto blank = [&] {
        return Rows(static_cast<size_t>(height), std::vector<float>(static_cast<size_t>(width), NEVER_WRITTEN));
    };
    Rows provisional = blank();
    Rows labels = blank();
    Rows fill = blank();
    std::vector<float*> source_rows = float_plane(source);
    std::vector<float*> provisional_rows = float_plane(provisional);
    std::vector<float*> label_rows = float_plane(labels);
    std::vector<float*> fill_rows = float_plane(fill);
    Outcome outcome;
    std::vector<float> mf_region;
    outcome.console = console_output_of([&](ReportLines& report) {
        reference::label_zero_regions(source_rows.data(), provisional_rows.data(), label_rows.data(), height, width,
                                      report);
        for (int32_t row = 0; row < height; ++row)
            for (int32_t column = 0; column < width; ++column)
                if (on_frame(row, column, height, width)) labels[row][column] = 0.0f;
        GraySets histogram;
        outcome.max_label = reference::trace_contours(label_rows.data(), source_rows.data(), height, width, histogram,
                                                      report, whole_borders);
        record_histogram(outcome, histogram, mf_region, report);
        reference::fill_regions(label_rows.data(), fill_rows.data(), height, width, mf_region.data(), outcome.max_label,
                                report);
    });
    outcome.provisional_labels = provisional;
    outcome.label_plane = labels;
    outcome.mf_region = mf_region;
    outcome.painted = fill;
    reference::merge_and_fill_gaps(source_rows.data(), fill_rows.data(), height, width);
    outcome.merged = source;
    outcome.finished = fill;
    // The reference stages have no writer of their own: the plain result goes through the same
    // writer with one thread, so the byte comparison also sets many writing threads against one.
    TestPlane finished = plane_from_rows(fill);
    outcome.output_bytes = bitmap_bytes(finished, 1);
    return outcome;
}

// Stricter than comparing with ==: 0 and -0 differ, while a NaN equals the same NaN. The sizes are
// compared first so that memcmp stays inside both vectors, and empty vectors, whose data() may be
// null, never reach it.
bool same_bits(const std::vector<float>& first, const std::vector<float>& second)
{
    return first.size() == second.size() &&
           (first.empty() || std::memcmp(first.data(), second.data(), first.size() * sizeof(float)) == 0);
}

// The name of the first result in which the two runs differ, or empty when they agree.
std::string first_difference(const Outcome& fast, const Outcome& plain)
{
    // After the console, which covers several stages, the results are compared roughly in the
    // order they arise, so the name returned points to the earliest stage that went wrong rather
    // than to one that inherited the error.
    if (fast.console != plain.console) return "console output";
    if (!same_samples(fast.provisional_labels, plain.provisional_labels)) return "provisional labels";
    if (!same_samples(fast.label_plane, plain.label_plane)) return "label plane";
    if (fast.max_label != plain.max_label) return "max_label";
    if (fast.counted_grays != plain.counted_grays) return "boundary histogram";
    if (!same_bits(fast.mf_region, plain.mf_region)) return "region values";
    if (!same_samples(fast.painted, plain.painted)) return "painted regions";
    if (!same_samples(fast.merged, plain.merged)) return "merged picture";
    if (!same_samples(fast.finished, plain.finished)) return "finished picture";
    if (fast.output_bytes != plain.output_bytes) return "output bytes";
    return "";
}

// Runs both versions from scratch on the picture. shrink calls this for every candidate, so the
// size of the picture decides what a failure costs.
std::string first_difference(const Rows& picture, int32_t thread_count, bool whole_borders)
{
    return first_difference(run_fast(picture, thread_count, whole_borders), run_plain(picture, whole_borders));
}

// A picture that loses its last row, or has rows without samples, becomes Rows{}, so the shrinker
// has one form of empty picture to deal with.
Rows without_row(const Rows& picture, size_t row)
{
    Rows smaller = picture;
    smaller.erase(smaller.begin() + static_cast<std::ptrdiff_t>(row));
    if (smaller.empty() || smaller.front().empty()) return Rows{};
    return smaller;
}

// Needs at least one row, since it looks at the first one; shrink checks that before it calls.
Rows without_column(const Rows& picture, size_t column)
{
    Rows smaller = picture;
    for (std::vector<float>& row : smaller) row.erase(row.begin() + static_cast<std::ptrdiff_t>(column));
    if (smaller.front().empty()) return Rows{};
    return smaller;
}

// Greedy shrinking: drop rows and columns, then simplify pixels to 255, while the fault stays.
Rows shrink(Rows picture, int32_t thread_count, bool whole_borders)
{
    // Each removal ends the scan and starts again from row 0, and columns are tried only once no
    // single row can go. The loop ends when a whole pass removes nothing; as every other pass
    // drops a row or a column, it must end.
    bool smaller = true;
    while (smaller) {
        smaller = false;
        for (size_t row = 0; row < picture.size() && !smaller; ++row) {
            Rows candidate = without_row(picture, row);
            if (!first_difference(candidate, thread_count, whole_borders).empty()) picture = candidate, smaller = true;
        }
        for (size_t column = 0; !picture.empty() && column < picture.front().size() && !smaller; ++column) {
            Rows candidate = without_column(picture, column);
            if (!first_difference(candidate, thread_count, whole_borders).empty()) picture = candidate, smaller = true;
        }
    }
    for (std::vector<float>& row : picture) {
        for (float& sample : row) {
            // Black pixels stay because they form the regions, and 255 is already the target.
            // Other samples, -1 included, become 255 one at a time and are put back if the
            // difference vanishes.
            if (sample == 255.0f || sample == 0.0f) continue;
            const float kept = sample;
            sample = 255.0f;
            if (first_difference(picture, thread_count, whole_borders).empty()) sample = kept;
        }
    }
    return picture;
}

// Gives the height and width, then one line for each row with a blank before each sample: the row
// {0, 90} comes out as " 0 90".
std::string printed(const Rows& picture)
{
    std::ostringstream text;
    text << picture.size() << " x " << (picture.empty() ? 0 : picture.front().size()) << ":\n";
    for (const std::vector<float>& row : picture) {
        for (float sample : row) text << ' ' << sample;
        text << '\n';
    }
    return text.str();
}

// Shrinking keeps any difference, not necessarily the one first found, so the message names both
// the original result and the one the smallest picture shows. The failure does not end the test;
// callers that loop check HasFailure themselves.
void expect_same_results(const Rows& picture, int32_t thread_count, bool whole_borders = false)
{
    const std::string difference = first_difference(picture, thread_count, whole_borders);
    if (difference.empty()) return;
    const Rows smallest = shrink(picture, thread_count, whole_borders);
    ADD_FAILURE() << difference << " differs; smallest picture showing a difference ("
                  << first_difference(smallest, thread_count, whole_borders) << ") at " << thread_count << " threads"
                  << (whole_borders ? ", whole borders" : "") << ":\n"
                  << printed(smallest);
}

// Pictures of every kind the stages meet: noise of any density, gray outlines over black, black
// blocks on gray, specks of one to eight black pixels (around the size limit) on gray, with one
// to many gray values, and now and then a truncated file's -1 tail.
Rows generated_picture(std::mt19937& random, int32_t height, int32_t width)
{
    // Gives 0 to bound - 1, so bound must be at least 1. The callers below keep empty pictures
    // away from it, where height or width would be a bound of 0.
    auto below = [&](int32_t bound) { return static_cast<int32_t>(random() % static_cast<uint32_t>(bound)); };
    // One to three grays half of the time, otherwise one to twelve. The values run from 1 to 255,
    // never black, and may repeat.
    std::vector<float> grays(static_cast<size_t>(1 + below(below(2) == 0 ? 3 : 12)));
    for (float& gray : grays) gray = static_cast<float>(1 + below(255));
    auto some_gray = [&] { return grays[static_cast<size_t>(below(static_cast<int32_t>(grays.size())))]; };

    Rows picture(static_cast<size_t>(height), std::vector<float>(static_cast<size_t>(width), 0.0f));
    const int32_t kind = below(4);
    if (kind == 3) {
        for (auto& row : picture)
            for (float& sample : row) sample = some_gray();
        // One speck for every six pixels, so 8 x 9 gives 12, and a picture of fewer than six
        // pixels gets none. That also keeps empty pictures from asking for a random row.
        const int32_t specks = height * width / 6;
        for (int32_t speck = 0; speck < specks; ++speck) {
            int32_t row = below(height), column = below(width);
            // A walk of one to eight pixels, each step going to a neighbour, diagonals included,
            // or staying put. Steps that stay, turn back or are clamped at the edge make the speck
            // smaller than the walk, and specks that touch grow into larger regions.
            for (int32_t pixel = below(8); pixel >= 0; --pixel) {
                picture[row][column] = 0.0f;
                row = std::clamp(row + below(3) - 1, 0, height - 1);
                column = std::clamp(column + below(3) - 1, 0, width - 1);
            }
        }
    } else if (kind == 0) {
        // From 0 to 100 inclusive: 0 leaves no black pixel and 100 leaves nothing else.
        const int32_t black_percent = below(101);
        for (auto& row : picture)
            for (float& sample : row) sample = below(100) < black_percent ? 0.0f : some_gray();
    } else {
        const float ground = kind == 1 ? 0.0f : some_gray();
        for (auto& row : picture) std::fill(row.begin(), row.end(), ground);
        const int32_t shapes = height * width == 0 ? 0 : 1 + below(12);
        for (int32_t shape = 0; shape < shapes; ++shape) {
            const int32_t top = below(height), left = below(width);
            // The far sides lie between the near ones and the last row and column, so a shape can
            // be a single pixel but never leaves the picture: with height 5 and top 4 the bound is
            // 1 and bottom is 4.
            const int32_t bottom = top + below(height - top), right = left + below(width - left);
            const float value = kind == 1 ? some_gray() : 0.0f;
            const bool outline = kind == 1 || below(2) == 0;
            for (int32_t row = top; row <= bottom; ++row)
                for (int32_t column = left; column <= right; ++column)
                    if (!outline || row == top || row == bottom || column == left || column == right)
                        picture[row][column] = value;
        }
    }
    if (below(10) == 0) {
        // A file that ends early leaves the top rows, stored last, without pixels.
        const int32_t stored = below(height * width + 1);
        // index counts pixels in file order, bottom row first. With 3 rows, 4 columns and 5 stored
        // pixels, index 5 is row 1, column 1: the bottom row and the first pixel of row 1 keep
        // their values, the rest becomes -1.
        for (int32_t index = stored; index < height * width; ++index)
            picture[height - 1 - index / width][index % width] = -1.0f;
    }
    return picture;
}

// About a third of the sizes are 0 to 7, where frames and missing interiors matter most; the
// others run from 0 to 64.
int32_t generated_size(std::mt19937& random)
{
    const int32_t small[] = {0, 1, 2, 3, 4, 5, 6, 7};
    return random() % 3 == 0 ? small[random() % 8] : static_cast<int32_t>(random() % 65);
}

class Differential : public testing::TestWithParam<int32_t> {};

TEST_P(Differential, GeneratedPicturesGiveIdenticalResults)
{
    const int32_t thread_count = GetParam();
    // Starting every thread of a stage costs more than the stage on these small pictures, so
    // the count that starts the most threads sees the first thousand pictures only.
    const int32_t pictures = thread_count <= 3 ? 5000 : 1000;
    // The seed is the same for every thread count, so the shorter run sees the first thousand of
    // the same pictures.
    std::mt19937 random(20261222);
    for (int32_t picture = 0; picture < pictures; ++picture) {
        const int32_t height = generated_size(random);
        const int32_t width = generated_size(random);
        SCOPED_TRACE("picture " + std::to_string(picture));
        expect_same_results(generated_picture(random, height, width), thread_count);
        // One shrunk picture is enough; going on would shrink every later failing picture too.
        if (HasFailure()) return;
    }
}

// A black corridor one pixel wide winding inwards between gray walls: a single region with a very
// long border. Each turn of the loop draws one ring and joins it to the next one, two pixels
// further in.
Rows spiral_corridor(int32_t size)
{
    Rows picture(static_cast<size_t>(size), std::vector<float>(static_cast<size_t>(size), 90.0f));
    int32_t top = 1, left = 1, bottom = size - 2, right = size - 2;
    while (top <= bottom && left <= right) {
        for (int32_t column = left; column <= right; ++column) picture[top][column] = 0.0f;
        for (int32_t row = top; row <= bottom; ++row) picture[row][right] = 0.0f;
        for (int32_t column = left; column <= right; ++column) picture[bottom][column] = 0.0f;
        // Starts two rows below the top so that the ring does not close on itself. With size 9 the
        // first ring leaves (2,1) gray, and its left side ends at (3,1).
        for (int32_t row = top + 2; row <= bottom; ++row) picture[row][left] = 0.0f;
        // The bridge to the next ring: with size 9, (3,2) joins (3,1) to the next ring's corner
        // (3,3). The condition leaves it out when no column is left inside.
        if (left + 2 <= right) picture[top + 2][left + 1] = 0.0f;
        top += 2, left += 2, bottom -= 2, right -= 2;
        if (top <= bottom) picture[top][left - 1] = 0.0f;
    }
    return picture;
}

TEST_P(Differential, LargerDrawingsGiveIdenticalResults)
{
    const int32_t thread_count = GetParam();
    Rows long_run(3, std::vector<float>(4700, 40.0f));
    for (int32_t column = 1; column < 4700 - 50; ++column) long_run[1][static_cast<size_t>(column)] = 0.0f;
    expect_same_results(long_run, thread_count);
    // Runs that begin and end on either side of every 64-column step of the interior.
    Rows word_edges(7, std::vector<float>(200, 70.0f));
    // Each row has gaps of two gray pixels, one column further left than in the row above: columns
    // 63 and 64 in row 1, 62 and 63 in row 2. Row 3 has none and joins all the runs into one
    // region.
    for (int32_t row = 1; row <= 5; ++row)
        for (int32_t column = 1; column < 199; ++column)
            if ((column + row) % 64 > 1 || row == 3) word_edges[row][static_cast<size_t>(column)] = 0.0f;
    expect_same_results(word_edges, thread_count);
    expect_same_results(boxed_regions_picture(26, 40), thread_count);
    expect_same_results(spiral_corridor(120), thread_count);
    std::mt19937 random(7);
    expect_same_results(generated_picture(random, 300, 200), thread_count);
}

// Black pixels that touch only at corners, in pictures of odd and even sides and down to one
// interior row or column, so that on many threads every strip border is crossed by diagonal
// contacts alone: a checkerboard, crossing diagonal lines, zigzags whose arms meet only further
// down (the later arm's first pixel comes first in raster order), and single interior columns
// and rows.
TEST_P(Differential, CornerContactsAndNarrowPicturesGiveIdenticalResults)
{
    const int32_t thread_count = GetParam();
    auto gray_picture = [](int32_t height, int32_t width) {
        return Rows(static_cast<size_t>(height), std::vector<float>(static_cast<size_t>(width), 120.0f));
    };
    for (const auto& [height, width] : {std::pair{31, 17}, {30, 33}, {33, 30}, {17, 64}, {16, 65}, {45, 3}, {3, 45}}) {
        SCOPED_TRACE(std::to_string(height) + " x " + std::to_string(width));
        Rows checkerboard = gray_picture(height, width);
        Rows crossing = gray_picture(height, width);
        Rows zigzags = gray_picture(height, width);
        for (int32_t row = 0; row < height; ++row) {
            for (int32_t column = 0; column < width; ++column) {
                const auto at = [&](Rows& picture) -> float& { return picture[row][static_cast<size_t>(column)]; };
                // Pixels that share a side differ in parity, so black ones meet only at corners.
                if ((row + column) % 2 == 0) at(checkerboard) = 0.0f;
                // Two diagonals that start again at the side when the picture is taller than wide:
                // at width 17, row 20 has columns 3 and 13.
                if (column == row % width || column == width - 1 - row % width) at(crossing) = 0.0f;
                // Arms of width one going down-left and down-right from every sixth column.
                const int32_t phase = (column + row) % 12, other = (column - row % 12 + 12) % 12;
                // phase follows the arms going down-left and other those going down-right; the
                // added 12 keeps the remainder from turning negative. The arms from columns 12 and
                // 6 of row 0 meet at row 3, column 9.
                if (phase == 0 || other == 6) at(zigzags) = 0.0f;
            }
        }
        expect_same_results(checkerboard, thread_count);
        expect_same_results(crossing, thread_count);
        expect_same_results(zigzags, thread_count);
        Rows single_column = gray_picture(height, width);
        // Black pixels alternate between columns 1 and 0, so each touches the next only at a
        // corner.
        for (int32_t row = 0; row < height; ++row) single_column[row][static_cast<size_t>(row % 2 == 0 ? 1 : 0)] = 0.0f;
        expect_same_results(single_column, thread_count);
    }
    for (const auto& [height, width] : {std::pair{40, 1}, {1, 40}, {40, 2}, {2, 40}, {40, 3}, {3, 40}}) {
        Rows narrow(static_cast<size_t>(height), std::vector<float>(static_cast<size_t>(width), 0.0f));
        // One gray pixel in the middle of an all-black picture: at 40 x 1 it is row 20, column 0.
        // With a side of 1 or 2 there is no interior at all.
        narrow[static_cast<size_t>(height / 2)][static_cast<size_t>(width / 2)] = 30.0f;
        SCOPED_TRACE(std::to_string(height) + " x " + std::to_string(width));
        expect_same_results(narrow, thread_count);
    }
    expect_same_results(spiral_corridor(61), thread_count);
}

// Borders far longer than TRACE_STEP_LIMIT steps whose last steps meet a second gray: the whole
// borders' walks against the plain walk that only ends back at its start. The short borders of
// the generated pictures must come out as they do with the limit.
TEST_P(Differential, WholeBordersMatchWalksWithoutALimit)
{
    const int32_t thread_count = GetParam();
    Rows long_run(3, std::vector<float>(4700, 40.0f));
    // Columns 1 to 4649 are black, so going out along the run and back again takes 2 * 4648 = 9296
    // moves, more than the 9000 steps named below.
    for (int32_t column = 1; column < 4700 - 50; ++column) long_run[1][static_cast<size_t>(column)] = 0.0f;
    // The walk starts at the right end and goes out along the top wall: the bottom wall's right
    // end comes last.
    for (size_t column = 4600; column < 4640; ++column) long_run[2][column] = 200.0f;
    // Down the left wall from the top end and back up the right wall.
    Rows long_column(4700, std::vector<float>(3, 40.0f));
    for (size_t row = 1; row < 4700 - 50; ++row) long_column[row][1] = 0.0f;
    for (size_t row = 10; row < 40; ++row) long_column[row][2] = 200.0f;
    expect_same_results(spiral_corridor(120), thread_count, true);
    // Before the fast stages are compared, the plain ones show that these pictures do tell the two
    // modes apart. If both gave the same result, the comparison would not reach the walk beyond
    // the limit.
    for (const Rows& picture : {long_run, long_column}) {
        const Outcome limited = run_plain(picture, false);
        const Outcome whole = run_plain(picture, true);
        EXPECT_NE(limited.console, whole.console) << "the second gray lies past the first 9000 steps";
        EXPECT_FALSE(same_samples(limited.painted, whole.painted)) << "painted with the first gray, then closed";
        expect_same_results(picture, thread_count, true);
    }
    std::mt19937 random(20261224);
    for (int32_t picture = 0; picture < 300; ++picture) {
        const Rows generated = generated_picture(random, generated_size(random), generated_size(random));
        SCOPED_TRACE("picture " + std::to_string(picture));
        expect_same_results(generated, thread_count, true);
        // These pictures are at most 64 x 64, and on them lifting the limit must not change a
        // single console byte.
        EXPECT_EQ(run_plain(generated, true).console, run_plain(generated, false).console);
        if (HasFailure()) return;
    }
}

// Names each instance after its thread count, such as "3_threads". GoogleTest wants these names
// unique, so the list of counts must not hold a value twice.
INSTANTIATE_TEST_SUITE_P(Threads, Differential, testing::ValuesIn(thread_counts_to_test()),
                         [](const testing::TestParamInfo<int32_t>& info) {
                             return std::to_string(info.param) + "_threads";
                         });

}  // namespace

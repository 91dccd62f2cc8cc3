// Test pictures for the image stages: planes built from rows of numbers or from strings, held by
// the test itself, bit-exact comparison with the expected rows, and capture of the console
// report that a stage writes during a call.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "common/plane.h"
#include "common/report.h"

namespace linefill::detail {

// A value no stage writes (no gray, label, count or value is -7), given to cells before a stage
// runs, so that a cell it should have written, or should have left alone, shows.
constexpr float NEVER_WRITTEN = -7.0f;

using Rows = std::vector<std::vector<float>>;

// A plane given as rows of numbers, -1 for a pixel missing from a short file. samples() and
// labels() give it as the stages take it, a plane of samples or of labels (each kept in rows of
// its own, one vector per row as the real planes have one block per row), made from the numbers
// on first use; rows() reads it back as numbers, -1 again where a pixel is missing. Only one of
// the two is used of a plane.
struct TestPlane {
    Rows initial;
    std::vector<std::vector<Sample>> sample_cells;
    std::vector<Sample*> sample_table;
    std::vector<std::vector<Label>> label_cells;
    std::vector<Label*> label_table;
    MissingPixels marked_missing;  // read back as missing besides the -1 of the numbers

    SamplePlane samples();
    LabelPlane labels();
    // The missing pixels as a short file leaves them: above the lowest row holding a -1, and in
    // that row from its first -1 on.
    MissingPixels missing() const;
    Rows rows() const;
    int32_t height() const;
    int32_t width() const;
};

TestPlane plane_from_rows(Rows rows);
TestPlane uniform_plane(int32_t height, int32_t width, float value);

// Each character of the strings becomes the value the legend gives it; all strings have the
// same length.
Rows rows_from_strings(const std::vector<std::string>& lines, const std::map<char, float>& legend);

// Equal when every sample has the same 32-bit pattern; the message names the first difference.
testing::AssertionResult same_samples(const Rows& actual, const Rows& expected);

// The thread counts the stages are run at: 1 first, then 2, 3 and all the machine has, so that
// small pictures meet strips of many rows, strips of one row and more threads than rows.
std::vector<int32_t> thread_counts_to_test();

// The report lines the call writes into the report it is given.
std::string console_output_of(const std::function<void(ReportLines& report)>& call);

// A picture of cell_rows x cell_columns cells of 4 x 5 pixels: a 2 x 3 black block in each cell,
// inside a one-pixel ring of the cell's own gray value. The block of cell (i, j) is region
// i * cell_columns + j + 1; its ring has gray value boxed_ring_gray of that region.
float boxed_ring_gray(int32_t region);
Rows boxed_regions_picture(int32_t cell_rows, int32_t cell_columns);
// The labels that labelling gives that picture: each block its region, 0 elsewhere.
Rows boxed_regions_labels(int32_t cell_rows, int32_t cell_columns);

}  // namespace linefill::detail

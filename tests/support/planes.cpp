// Helpers shared by the tests of the image stages; see planes.h.
#include "tests/support/planes.h"

#include <algorithm>
#include <cstring>

#include "common/strips.h"

namespace linefill::detail {

namespace {

// Turns rows of plain numbers into the planes that the stages work on, and turns the result back
// into numbers for comparison. The numbers in initial stay as given; samples() or labels()
// converts them once into cells, a stage writes to those cells through a table of row pointers,
// and rows() reads them back. The rest builds pictures, compares them bit by bit, captures report
// lines and generates a large picture of boxed regions together with its expected labels.
constexpr float MISSING_NUMBER = -1.0f;

}  // namespace

SamplePlane TestPlane::samples()
{
    // Cells are converted on the first call alone, so a later call hands out what a stage has
    // written since, and changing initial after that has no effect on them.
    if (sample_cells.empty()) {
        for (const std::vector<float>& row : initial) {
            std::vector<Sample> cells;
            for (float number : row)
                cells.push_back(number == MISSING_NUMBER ? MISSING_SAMPLE : sample_to_byte(number));
            sample_cells.push_back(cells);
        }
    }
    // The pointers are collected afresh on each call, because a copied TestPlane would otherwise
    // hold pointers into the rows of the plane it was copied from. The result points into this
    // object, which must outlive its use.
    sample_table.clear();
    for (std::vector<Sample>& row : sample_cells) sample_table.push_back(row.data());
    return sample_table.data();
}

LabelPlane TestPlane::labels()
{
    if (label_cells.empty()) {
        for (const std::vector<float>& row : initial) {
            std::vector<Label> cells;
            // The number passes through a signed integer because converting a negative float such
            // as -7 straight to an unsigned type is undefined.
            for (float number : row) cells.push_back(static_cast<Label>(static_cast<int64_t>(number)));
            label_cells.push_back(cells);
        }
    }
    label_table.clear();
    for (std::vector<Label>& row : label_cells) label_table.push_back(row.data());
    return label_table.data();
}

MissingPixels TestPlane::missing() const
{
    MissingPixels missing;
    for (int32_t row = 0; row < height(); ++row)
        for (int32_t column = 0; column < width(); ++column)
            if (initial[row][column] == MISSING_NUMBER && row >= missing.row) {
                // Rows are visited downwards, so a lower row replaces the answer, and the break
                // keeps the first column found in a row. With -1 at (1, 2), (2, 3) and (2, 4) the
                // result is row 2, column 3.
                if (row > missing.row) missing = {row, column};
                break;
            }
    return missing;
}

Rows TestPlane::rows() const
{
    // Starting from a copy means that a plane never given to a stage reads back as its own
    // numbers.
    Rows numbers = initial;
    for (size_t row = 0; row < numbers.size(); ++row)
        for (size_t column = 0; column < numbers[row].size(); ++column) {
            // Labels take precedence if both kinds of cells exist. For samples, a pixel missing
            // from the start or covered by marked_missing reads as -1 whatever its cell now holds.
            if (!label_cells.empty())
                numbers[row][column] = static_cast<float>(static_cast<int32_t>(label_cells[row][column]));
            else if (!sample_cells.empty())
                numbers[row][column] =
                    initial[row][column] == MISSING_NUMBER ||
                            is_missing(marked_missing, static_cast<int32_t>(row), static_cast<int32_t>(column))
                        ? MISSING_NUMBER
                        : sample_cells[row][column];
        }
    return numbers;
}

int32_t TestPlane::height() const { return static_cast<int32_t>(initial.size()); }

int32_t TestPlane::width() const { return initial.empty() ? 0 : static_cast<int32_t>(initial.front().size()); }

std::vector<int32_t> thread_counts_to_test()
{
    std::vector<int32_t> counts = {1, 2, 3};
    // Added only above 3, so that no count is run twice; a machine with 2 CPUs still tests 3
    // threads.
    if (available_thread_count() > 3) counts.push_back(available_thread_count());
    return counts;
}

TestPlane plane_from_rows(Rows rows)
{
    TestPlane plane;
    plane.initial = std::move(rows);
    return plane;
}

TestPlane uniform_plane(int32_t height, int32_t width, float value)
{
    return plane_from_rows(Rows(static_cast<size_t>(height), std::vector<float>(static_cast<size_t>(width), value)));
}

Rows rows_from_strings(const std::vector<std::string>& lines, const std::map<char, float>& legend)
{
    Rows rows;
    for (const std::string& line : lines) {
        std::vector<float> row;
        for (char symbol : line) row.push_back(legend.at(symbol));
        rows.push_back(row);
    }
    return rows;
}

testing::AssertionResult same_samples(const Rows& actual, const Rows& expected)
{
    if (actual.size() != expected.size())
        return testing::AssertionFailure() << actual.size() << " rows, expected " << expected.size();
    for (size_t row = 0; row < actual.size(); ++row) {
        if (actual[row].size() != expected[row].size())
            return testing::AssertionFailure()
                   << "row " << row << " has " << actual[row].size() << " samples, expected " << expected[row].size();
        for (size_t column = 0; column < actual[row].size(); ++column) {
            // Comparing bytes tells 0.0 from -0.0 and accepts two NaNs of the same pattern,
            // neither of which == would do.
            if (std::memcmp(&actual[row][column], &expected[row][column], sizeof(float)) != 0)
                return testing::AssertionFailure() << "(" << row << ", " << column << ") holds " << actual[row][column]
                                                   << ", expected " << expected[row][column];
        }
    }
    return testing::AssertionSuccess();
}

std::string console_output_of(const std::function<void(ReportLines& report)>& call)
{
    std::string transcript;
    ReportLines report;
    // Lines are joined exactly as they arrive, with no line break added. The lambda refers to the
    // local transcript, so the report must not be used after the call.
    report.take_line = [&transcript](const std::string& line) { transcript += line; };
    call(report);
    return transcript;
}

namespace {

constexpr int32_t CELL_HEIGHT = 4;
constexpr int32_t CELL_WIDTH = 5;

bool inside_block(int32_t row, int32_t column)
{
    const int32_t cell_row = row % CELL_HEIGHT;
    const int32_t cell_column = column % CELL_WIDTH;
    // Rows 1 to 2 and columns 1 to 3 of a cell form the block. Blocks of neighbouring cells are
    // therefore two pixels apart and cannot touch, even at a corner.
    return cell_row >= 1 && cell_row <= 2 && cell_column >= 1 && cell_column <= 3;
}

int32_t region_of_cell(int32_t row, int32_t column, int32_t cell_columns)
{
    // The division must come before the multiplication, since it drops the position inside the
    // cell. With 3 cell columns, pixel (5, 8) gives 1 * 3 + 1 + 1 = 5.
    return row / CELL_HEIGHT * cell_columns + column / CELL_WIDTH + 1;
}

}  // namespace

// Ring grays stay within 1 to 255 and so never match the black blocks: region 254 gives 255,
// region 255 gives 1, and region 256 gives 2.
float boxed_ring_gray(int32_t region) { return static_cast<float>(1 + region % 255); }

namespace {

// Every pixel of the boxed picture, given whether it lies in a block and the region of its cell.
Rows boxed_rows(int32_t cell_rows, int32_t cell_columns, const std::function<float(bool, int32_t)>& value_of)
{
    Rows rows(static_cast<size_t>(cell_rows * CELL_HEIGHT),
              std::vector<float>(static_cast<size_t>(cell_columns * CELL_WIDTH)));
    for (int32_t row = 0; row < cell_rows * CELL_HEIGHT; ++row)
        for (int32_t column = 0; column < cell_columns * CELL_WIDTH; ++column)
            rows[row][column] = value_of(inside_block(row, column), region_of_cell(row, column, cell_columns));
    return rows;
}

}  // namespace

Rows boxed_regions_picture(int32_t cell_rows, int32_t cell_columns)
{
    return boxed_rows(cell_rows, cell_columns,
                      [](bool in_block, int32_t region) { return in_block ? 0.0f : boxed_ring_gray(region); });
}

Rows boxed_regions_labels(int32_t cell_rows, int32_t cell_columns)
{
    // Uses the same cell arithmetic as the picture, so the two agree pixel for pixel. A float
    // holds whole numbers exactly up to 16777216, which bounds the region count.
    return boxed_rows(cell_rows, cell_columns,
                      [](bool in_block, int32_t region) { return in_block ? static_cast<float>(region) : 0.0f; });
}

}  // namespace linefill::detail

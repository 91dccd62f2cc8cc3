// The explanation of a run: every black area coloured by what became of it, with the region
// records and table behind it; the table's numbers agree with the report lines, and asking for
// the explanation changes neither standard output nor the output picture.
#include "explain/explanation.h"

#include <gtest/gtest.h>

#include <png.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "common/constants.h"
#include "linefill/linefill.h"
#include "tests/support/bmp_files.h"
#include "tests/support/named_cases.h"
#include "tests/support/planes.h"
#include "tests/support/program_in_folder.h"
#include "tests/support/run_binary.h"

using namespace linefill::detail;

namespace {

namespace fs = std::filesystem;

// Both corners are inclusive and only the sides are drawn, so the black inside is one pixel
// smaller on each side: (5, 100) to (15, 120) leaves rows 6 to 14 and columns 101 to 119. Pixels
// already drawn are overwritten, which makes the order of calls matter where shapes share pixels.
void outline(ByteGrid& grid, int32_t top, int32_t left, int32_t bottom, int32_t right, uint8_t gray)
{
    // The sides are indexed without a bounds check, so the whole rectangle must lie inside the
    // grid.
    for (int32_t column = left; column <= right; ++column) grid[top][column] = grid[bottom][column] = gray;
    for (int32_t row = top; row <= bottom; ++row) grid[row][left] = grid[row][right] = gray;
}

// Black ground with: a box of gray 120 (painted), a box whose top and left sides are 150 and
// whose bottom and right sides are 230 (several grays), a ring of 60 round a 2 x 2 speck, and a
// corridor one pixel high in a box of 200 whose contour is longer than a walk may go.
constexpr int32_t HEIGHT = 40;
// The width is what makes the corridor long enough: its black row runs from column 11 to 4689,
// 4679 pixels, so going there and back takes over 9300 moves, more than a walk may make. A
// narrower picture would let the walk close and the step limit cases would no longer be reached.
constexpr int32_t WIDTH = 4700;

// The tests address this drawing by fixed rows and columns, so moving a shape means changing their
// expected positions, pixel counts and start pixels too.
ByteGrid explained_drawing()
{
    ByteGrid grid(HEIGHT, std::vector<uint8_t>(WIDTH, 0));
    outline(grid, 5, 100, 15, 120, 120);
    outline(grid, 5, 200, 15, 220, 150);
    // This comes after the outline because it recolours two of its sides, and the shared corners
    // (15, 200) and (5, 220) end up 230 as well.
    for (int32_t column = 200; column <= 220; ++column) grid[15][column] = 230;
    for (int32_t row = 5; row <= 15; ++row) grid[row][220] = 230;
    // The sides at rows 5 and 8 and columns 300 and 303 leave just rows 6 and 7 of columns 301 and
    // 302 black.
    outline(grid, 5, 300, 8, 303, 60);
    outline(grid, 25, 10, 27, 4690, 200);
    return grid;
}

// Rows are joined top to bottom with no padding, so the stride handed to the library equals the
// width.
std::vector<uint8_t> flattened(const ByteGrid& grid)
{
    std::vector<uint8_t> bytes;
    for (const std::vector<uint8_t>& row : grid) bytes.insert(bytes.end(), row.begin(), row.end());
    return bytes;
}

// Runs the library on a grid with the explanation switched on. The grid needs at least one row,
// since the width is taken from the first, and all rows must be of that length or the stride would
// not fit the samples.
linefill::Filled explained_fill(const ByteGrid& grid, int32_t thread_count = 0, bool whole_borders = false)
{
    // The picture is passed to the library by pointer, so the samples need a name here to stay
    // alive until the call is over.
    const std::vector<uint8_t> samples = flattened(grid);
    linefill::FillOptions options;
    options.explain = true;
    options.thread_count = thread_count;
    options.whole_borders = whole_borders;
    const auto height = static_cast<int32_t>(grid.size());
    const auto width = static_cast<int32_t>(grid.front().size());
    return linefill::fill({samples.data(), width, height, width}, options);
}

// Reads one pixel from the packed RGB bytes, three to a pixel: in a picture 4700 wide, (10, 110)
// starts at byte (10 * 4700 + 110) * 3 = 141330. Neither row nor column is checked against the
// picture.
Colour colour_at(const linefill::Explanation& explanation, int32_t row, int32_t column)
{
    const uint8_t* pixel = explanation.rgb.data() + (static_cast<size_t>(row) * explanation.width + column) * 3;
    return {pixel[0], pixel[1], pixel[2]};
}

// Goes from a pixel to its region's record: label n is found at index n - 1, and label 0 means
// that the pixel belongs to no region. The result refers into the explanation, so the caller must
// keep that in a variable for as long as the record is used.
const linefill::RegionRecord& record_at(const linefill::Explanation& explanation, int32_t row, int32_t column)
{
    const int32_t label = explanation.labels[static_cast<size_t>(row) * explanation.width + column];
    EXPECT_GT(label, 0) << "at " << row << ", " << column;
    // After a label of 0 the expectation above has failed but the function goes on; the index then
    // wraps to a huge number and at() throws instead of reading outside the records.
    return explanation.records.at(static_cast<size_t>(label - 1));
}

// Gives both colours in the failure message, which a plain true or false would not.
testing::AssertionResult same_colour(Colour actual, Colour expected)
{
    if (actual.red == expected.red && actual.green == expected.green && actual.blue == expected.blue)
        return testing::AssertionSuccess();
    // The unary plus turns each byte into an int, so that the stream prints 120 and not the
    // character with that code.
    return testing::AssertionFailure() << "(" << +actual.red << ", " << +actual.green << ", " << +actual.blue
                                       << ") instead of (" << +expected.red << ", " << +expected.green << ", "
                                       << +expected.blue << ")";
}

// Picks one pixel for each fate in the drawing and compares its colour. Some pixels qualify for
// two colours, and the cases fix which one wins: the start pixel (6, 119) lies in a painted region
// but shows the start colour, and the cut-off corridor shows the step limit colour although its
// outcome is painted.
TEST(Explanation, ColoursEveryKindOfPixelByWhatBecameOfIt)
{
    const linefill::Explanation explanation = explained_fill(explained_drawing()).explanation;
    // colour_at reads through a bare pointer, so a buffer of the wrong size has to end the test
    // here.
    ASSERT_EQ(explanation.rgb.size(), size_t{HEIGHT} * WIDTH * 3);
    struct Expected {
        const char* what;
        int32_t row;
        int32_t column;
        Colour colour;
    };
    // Gray 120 lies at 240 degrees, pure blue, halfway to white; 150 at 120 degrees, pure green.
    const Expected cases[] = {
        {"a line pixel", 5, 100, {120, 120, 120}},
        {"a painted region", 10, 110, {127, 127, 255}},
        {"a region that met two grays", 10, 210, SEVERAL_GRAYS_COLOUR},
        {"the outside ground, which met no gray", 20, 2000, NO_GRAY_COLOUR},
        {"a speck", 6, 301, SPECK_COLOUR},
        {"a black pixel on the edge", 0, 2000, EDGE_COLOUR},
        {"a start pixel", 6, 119, START_COLOUR},
        {"a region whose walk hit the step limit", 26, 2000, STEP_LIMIT_COLOUR},
    };
    // These are expectations, not assertions, so one run names all the kinds of pixel that came
    // out wrong.
    for (const Expected& expected : cases)
        EXPECT_TRUE(same_colour(colour_at(explanation, expected.row, expected.column), expected.colour))
            << expected.what;
    // The box with sides of 150 also meets 230 and is never painted, so the tint of 150 is asked
    // for directly.
    EXPECT_TRUE(same_colour(painted_tint(150), {127, 255, 127}));
}

// Checks the records first against the report, which the same run fills in separately, and then
// against figures worked out by hand from the drawing.
TEST(Explanation, RecordsSayWhatBecameOfEachRegion)
{
    const linefill::Filled filled = explained_fill(explained_drawing());
    const linefill::Explanation& explanation = filled.explanation;
    // The sizes must agree before the loop, as each record's label is used to look up its entry in
    // the report.
    ASSERT_EQ(explanation.records.size(), filled.report.regions.size());
    for (const linefill::RegionRecord& record : explanation.records) {
        const linefill::RegionReport& report = filled.report.regions.at(static_cast<size_t>(record.label - 1));
        EXPECT_EQ(record.boundary_value_count, report.boundary_value_count);
        EXPECT_EQ(record.black_contact, report.black_contact);
        EXPECT_EQ(record.value, report.value);
    }

    const linefill::RegionRecord& painted = record_at(explanation, 10, 110);
    EXPECT_EQ(painted.outcome, linefill::Outcome::painted);
    // The inside of the box is rows 6 to 14 by columns 101 to 119, 171 pixels; the start pixel is
    // counted although it has a colour of its own.
    EXPECT_EQ(painted.pixel_count, 9 * 19);
    EXPECT_EQ(std::vector<int32_t>({painted.top, painted.left, painted.bottom, painted.right}),
              std::vector<int32_t>({6, 101, 14, 119}));
    // The walk starts at the right end of the region's top row, not at its left end.
    EXPECT_EQ(std::vector<int32_t>({painted.start_row, painted.start_column}), std::vector<int32_t>({6, 119}));
    ASSERT_EQ(painted.grays.size(), 1u);
    EXPECT_EQ(painted.grays[0].gray, 120);
    EXPECT_FALSE(painted.step_limit);

    const linefill::RegionRecord& several = record_at(explanation, 10, 210);
    EXPECT_EQ(several.outcome, linefill::Outcome::several);
    ASSERT_EQ(several.grays.size(), 2u);
    // The grays are read by position, and the lower one is expected first, wherever the walk
    // began.
    EXPECT_EQ(several.grays[0].gray, 150);
    EXPECT_EQ(several.grays[1].gray, 230);

    const linefill::RegionRecord& outside = record_at(explanation, 20, 2000);
    // The outside ground surrounds the boxes and reaches up to the top left of the picture, so it
    // is expected to be numbered first.
    EXPECT_EQ(outside.label, 1);
    EXPECT_EQ(outside.outcome, linefill::Outcome::no_gray);
    EXPECT_TRUE(outside.grays.empty());
    // Having no gray is not the same as not having been walked: the border was followed, and its
    // steps met only black.
    EXPECT_GT(outside.black_steps, 0);

    // Every one of its steps counted a gray in range, none came back to the start.
    const linefill::RegionRecord& corridor = record_at(explanation, 26, 2000);
    // The step limit is a flag beside the outcome, not an outcome: a walk that was cut off after
    // meeting a single gray still leaves its region painted.
    EXPECT_TRUE(corridor.step_limit);
    EXPECT_EQ(corridor.outcome, linefill::Outcome::painted);
    ASSERT_EQ(corridor.grays.size(), 1u);
    // Each step is counted either for a gray or as black, so the two counts add up to exactly the
    // steps the walk was allowed.
    EXPECT_EQ(corridor.grays[0].steps + corridor.black_steps, TRACE_STEP_LIMIT);

    // The speck is no region.
    EXPECT_EQ(explanation.labels[6 * WIDTH + 301], 0);
}

// Separates a region that is unfilled in part from one that is unfilled altogether. In the first
// picture the outside ground keeps the outcome no_gray, because its part near the box was reached;
// only the picture without lines gives the outcome unfilled.
TEST(Explanation, AnAreaFarFromEveryLineStaysBlackAndIsUnfilled)
{
    ByteGrid grid(30, std::vector<uint8_t>(1200, 0));
    // The box stands at columns 1100 to 1150, so the pixels looked at in column 50 are 1050
    // columns from the nearest line.
    outline(grid, 5, 1100, 20, 1150, 90);
    const linefill::Explanation explanation = explained_fill(grid).explanation;
    EXPECT_TRUE(same_colour(colour_at(explanation, 10, 50), UNFILLED_COLOUR));
    // Row 0 is the edge of the picture, yet here the unfilled colour takes precedence over the
    // edge colour.
    EXPECT_TRUE(same_colour(colour_at(explanation, 0, 50), UNFILLED_COLOUR));
    const linefill::RegionRecord& outside = record_at(explanation, 10, 50);
    EXPECT_EQ(outside.outcome, linefill::Outcome::no_gray);
    EXPECT_GT(outside.unfilled_pixels, 0);
    // Both bounds matter: some of the ground is out of reach of the line and some is not.
    EXPECT_LT(outside.unfilled_pixels, outside.pixel_count);

    const ByteGrid all_black(20, std::vector<uint8_t>(20, 0));
    const linefill::Explanation black = explained_fill(all_black).explanation;
    ASSERT_EQ(black.records.size(), 1u);
    EXPECT_EQ(black.records[0].outcome, linefill::Outcome::unfilled);
    // The outermost ring of pixels is not counted, which leaves 18 by 18, or 324, of the 20 by 20.
    EXPECT_EQ(black.records[0].unfilled_pixels, 18 * 18);
    EXPECT_TRUE(same_colour(colour_at(black, 10, 10), UNFILLED_COLOUR));
}

// Compares pictures and labels as whole buffers, so a region numbered differently by another
// division of the work shows up even where its colour is the same.
TEST(Explanation, IsTheSameOnOneThreadAsOnMany)
{
    const linefill::Explanation one = explained_fill(explained_drawing(), 1).explanation;
    const linefill::Explanation many = explained_fill(explained_drawing(), 7).explanation;
    EXPECT_EQ(one.rgb, many.rgb);
    EXPECT_EQ(one.labels, many.labels);
}

// The corridor's bottom wall turns to gray 90 near its right end, where its walk comes last.
ByteGrid corridor_meeting_a_second_gray()
{
    ByteGrid grid = explained_drawing();
    // Columns 4680 to 4690 stay 200, so the walk's start at the right end does not touch the 90.
    // At one pixel a step, 4678 steps lead left to column 11 and the rest of the 9000 lead back to
    // about column 4330, well short of 4600.
    for (int32_t column = 4600; column < 4680; ++column) grid[27][column] = 90;
    return grid;
}

// Whole borders: the corridor's walk goes all the way round and back to its start, so it meets
// the second gray and is closed as "several"; every other region comes out as without them, and
// the bytes are the same on any number of threads.
TEST(Explanation, WholeBordersGoRoundTheCorridorAndMeetItsSecondGray)
{
    const ByteGrid drawing = corridor_meeting_a_second_gray();
    const linefill::Filled limited = explained_fill(drawing, 0, false);
    const linefill::Filled whole = explained_fill(drawing, 0, true);
    // The limited run is the control: it shows that the second gray really lies beyond the point
    // where the walk stops, so the region is still painted with 200.
    const linefill::RegionRecord& stopped = record_at(limited.explanation, 26, 2000);
    EXPECT_TRUE(stopped.step_limit);
    EXPECT_EQ(stopped.outcome, linefill::Outcome::painted);
    EXPECT_EQ(stopped.value, 200);

    const linefill::RegionRecord& corridor = record_at(whole.explanation, 26, 2000);
    EXPECT_FALSE(corridor.step_limit);
    EXPECT_EQ(corridor.outcome, linefill::Outcome::several);
    ASSERT_EQ(corridor.grays.size(), 2u);
    // The 90 is met late in the walk but listed first, since the grays stand in rising order.
    EXPECT_EQ(corridor.grays[0].gray, 90);
    EXPECT_EQ(corridor.grays[1].gray, 200);
    // More steps than the limit can only come from a walk that was not cut off.
    EXPECT_GT(corridor.grays[0].steps + corridor.grays[1].steps + corridor.black_steps, TRACE_STEP_LIMIT);
    EXPECT_EQ(whole.report.regions.at(static_cast<size_t>(corridor.label - 1)).boundary_value_count, 2);

    // The loop uses one index for both lists, which is sound only if they are equally long.
    ASSERT_EQ(whole.explanation.records.size(), limited.explanation.records.size());
    for (size_t index = 0; index < whole.explanation.records.size(); ++index) {
        // The corridor is the one region whose result is meant to differ; its index is its label
        // less one.
        if (static_cast<int32_t>(index) == corridor.label - 1) continue;
        EXPECT_EQ(whole.explanation.records[index].value, limited.explanation.records[index].value) << index;
        EXPECT_EQ(whole.explanation.records[index].outcome, limited.explanation.records[index].outcome) << index;
    }
    // In the drawing without the 90 the corridor meets 200 alone, whether the walk is cut off or
    // goes all the way round, so the option may not change a single pixel.
    EXPECT_EQ(explained_fill(explained_drawing(), 0, true).pixels, explained_fill(explained_drawing()).pixels)
        << "the corridor of one gray comes out as it does after 9000 steps";

    // The run compared with used a thread count of 0; these fix the number.
    for (int32_t thread_count : {1, 2, 3}) {
        const linefill::Filled again = explained_fill(drawing, thread_count, true);
        EXPECT_EQ(again.pixels, whole.pixels) << thread_count << " threads";
        EXPECT_EQ(again.report.transcript, whole.report.transcript) << thread_count << " threads";
        EXPECT_EQ(again.explanation.rgb, whole.explanation.rgb) << thread_count << " threads";
    }
}

using ExplainingProgram = ProgramInFolder;

// The console's --whole-borders, fill_file's and fill's option give the same report and picture.
TEST_F(ExplainingProgram, WholeBordersAreTheSameThroughEveryDoor)
{
    const ByteGrid drawing = corridor_meeting_a_second_gray();
    write_file(folder / "in.bmp", bmp_bytes(drawing));
    const linefill::Filled whole = explained_fill(drawing, 0, true);
    // If the option made no difference to this drawing, the comparisons below would hold even for
    // a console or library that ignored it.
    ASSERT_NE(whole.pixels, explained_fill(drawing).pixels);

    const ProgramRun run = run_with_names({"--whole-borders", "in.bmp", "console.bmp"});
    EXPECT_EQ(run.exit_status, 0);
    // The whole output is compared, so nothing may be printed beyond the two prompts and the
    // report between them.
    EXPECT_EQ(run.standard_output, OPEN_PROMPT + whole.report.transcript + SAVE_PROMPT);
    linefill::FileOptions options;
    options.whole_borders = true;
    const linefill::FileConversion conversion =
        linefill::fill_file((folder / "in.bmp").string(), (folder / "library.bmp").string(), options);
    EXPECT_EQ(conversion.report.transcript, whole.report.transcript);
    for (const char* name : {"console.bmp", "library.bmp"}) {
        const Bytes written = read_file(folder / name);
        // std::equal is given only the start of the file's pixel data, so the file must be known
        // to be long enough before it is read.
        ASSERT_GE(written.size(), PIXEL_DATA_OFFSET + whole.pixels.size()) << name;
        // A BMP stores its lowest row first, so the rows are put together from row 39 up to row 0.
        // Rows in the file are padded to a multiple of 4 bytes; 4700 is one already, so the rows
        // follow each other without gaps. A width such as 4701 would need the padding added here.
        std::vector<uint8_t> bottom_up;
        for (int32_t row = HEIGHT - 1; row >= 0; --row)
            bottom_up.insert(bottom_up.end(), whole.pixels.begin() + static_cast<std::ptrdiff_t>(row) * WIDTH,
                             whole.pixels.begin() + static_cast<std::ptrdiff_t>(row + 1) * WIDTH);
        EXPECT_TRUE(std::equal(bottom_up.begin(), bottom_up.end(), written.begin() + PIXEL_DATA_OFFSET)) << name;
    }
}

// Calls the library with its default options, in which the explanation is off, so that callers who
// do not ask for it get empty buffers.
TEST(Explanation, IsLeftOutUnlessAskedFor)
{
    const std::vector<uint8_t> samples = flattened(explained_drawing());
    const linefill::Filled filled = linefill::fill({samples.data(), WIDTH, HEIGHT, WIDTH});
    EXPECT_TRUE(filled.explanation.rgb.empty());
    EXPECT_TRUE(filled.explanation.records.empty());
}

// A newline at the end of the text adds no empty line, so a table's size is its header plus one
// for each region.
std::vector<std::string> lines_of(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);) lines.push_back(line);
    return lines;
}

// Splits at plain commas and knows nothing of quoting, which is enough for a table of numbers and
// single words.
std::vector<std::string> fields_of(const std::string& line)
{
    std::vector<std::string> fields;
    std::istringstream stream(line);
    for (std::string field; std::getline(stream, field, ',');) fields.push_back(field);
    // getline gives no field after a final comma, so the empty last one is added by hand: "1,2,"
    // has to count as three fields for the checks on the number of columns.
    if (!line.empty() && line.back() == ',') fields.emplace_back();
    return fields;
}

std::string text_of(const Bytes& bytes) { return {bytes.begin(), bytes.end()}; }

// 40 x 30 boxes, each its own region: 1200 regions, more labels than a thousand.
TEST_F(ExplainingProgram, RegionTableHasTheNumbersOfTheReportLines)
{
    // With more than a thousand regions, the labels reach four digits, so a separator or a cut-off
    // in larger numbers would show.
    write_file(folder / "in.bmp", bmp_bytes(boxed_regions_picture(30, 40)));
    const ProgramRun run = run_with_names({"--regions", "why.csv", "in.bmp", "out.bmp"});
    ASSERT_EQ(run.exit_status, 0);
    const std::vector<std::string> table = lines_of(text_of(read_file(folder / "why.csv")));
    ASSERT_FALSE(table.empty());
    EXPECT_EQ(table[0],
              "label,pixels,top,left,bottom,right,start_row,start_column,grays,black_steps,"
              "boundary_value_count,black_contact,value,outcome,step_limit,unfilled_pixels,closings");
    std::string expected_boundary;
    std::string expected_values;
    // Row 0 is the header.
    for (size_t row = 1; row < table.size(); ++row) {
        const std::vector<std::string> fields = fields_of(table[row]);
        ASSERT_EQ(fields.size(), 17u) << table[row];
        // The report lines are rebuilt from the table: field 0 is the label, 10 the boundary value
        // count, 11 the black contact and, in the line below, 12 the value.
        expected_boundary += "L_NO=" + fields[0] + " " + fields[10] + " " + fields[11] + "\n";
        expected_values += "mf_region[" + fields[0] + "]=" + fields[12] + "\n";
    }
    EXPECT_GT(table.size(), 1001u);
    const std::string summary = "e_boundry=Max_L_NO=" + std::to_string(table.size() - 1) + "\n";
    // The three parts are searched for as one string, so the table's rows must also stand in the
    // order of the report, with nothing between the parts.
    EXPECT_NE(run.standard_output.find(expected_boundary + summary + expected_values), std::string::npos);
}

// Gray 90 everywhere but two black regions: an L, rows 2 to 7 of columns 3 to 5 with rows 5 to 7
// of columns 6 to 11, whose walk starts at the right end of its top row, (2, 5); and a corridor,
// row 11 of columns 11 to 4714, whose contour is longer than a walk may go.
TEST(ExplanationFiles, TheRegionTableSaysWhereEachRegionLiesAndWhoseWalkWasCutOff)
{
    ByteGrid grid(14, std::vector<uint8_t>(4720, 90));
    for (int32_t row = 2; row <= 7; ++row)
        for (int32_t column = 3; column <= (row >= 5 ? 11 : 5); ++column) grid[row][column] = 0;
    // The corridor has 4704 pixels, so there and back is over 9400 moves. Three rows of gray, 8 to
    // 10, keep it apart from the foot of the L.
    for (int32_t column = 11; column <= 4714; ++column) grid[11][column] = 0;
    const linefill::Explanation explanation = explained_fill(grid).explanation;
    const fs::path folder = make_temp_folder();
    linefill::write_region_table((folder / "why.csv").string(), explanation.records);
    const std::vector<std::string> table = lines_of(text_of(read_file(folder / "why.csv")));
    // The folder goes as soon as the table is in memory, so a failed check below leaves nothing
    // behind.
    fs::remove_all(folder);

    // top, left, bottom, right, start_row, start_column and step_limit of the region's row.
    const auto placing = [&](int32_t row, int32_t column) {
        // The row is looked up by the label at a pixel, so the test does not depend on how the
        // regions are numbered or the rows ordered.
        const std::string label = std::to_string(record_at(explanation, row, column).label);
        for (const std::string& line : table) {
            const std::vector<std::string> fields = fields_of(line);
            if (fields.size() == 17 && fields[0] == label)
                return std::vector<std::string>(
                    {fields[2], fields[3], fields[4], fields[5], fields[6], fields[7], fields[14]});
        }
        // An unknown label gives an empty list, which fails the comparison with a readable
        // message.
        return std::vector<std::string>();
    };
    ASSERT_EQ(table.size(), 3u);
    // The L tells the start pixel from the corner of its bounding box: the box reaches to column
    // 11, but the top row ends at column 5.
    EXPECT_EQ(placing(3, 4), std::vector<std::string>({"2", "3", "7", "11", "2", "5", "0"}));
    EXPECT_EQ(placing(11, 100), std::vector<std::string>({"11", "11", "11", "4714", "11", "4714", "1"}));
}

// Runs the program twice on the same drawing, with and without the two extra files, and compares
// what both runs have in common byte for byte.
TEST_F(ExplainingProgram, ChangesNeitherStandardOutputNorTheOutputPicture)
{
    const fs::path sample = fs::path(LINEFILL_SOURCE_DIR) / "examples" / "drawing.bmp";
    fs::copy_file(sample, folder / "in.bmp");
    const ProgramRun plain = run_with_names({"in.bmp", "plain.bmp"});
    const ProgramRun explained =
        run_with_names({"--explain", "why.png", "--regions", "why.csv", "in.bmp", "explained.bmp"});
    ASSERT_EQ(plain.exit_status, 0);
    ASSERT_EQ(explained.exit_status, 0);
    EXPECT_EQ(plain.standard_output, explained.standard_output);
    EXPECT_EQ(read_file(folder / "plain.bmp"), read_file(folder / "explained.bmp"));
    const Bytes png = read_file(folder / "why.png");
    const Bytes signature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    // The signature is cut out by iterator, so the file must have at least its 8 bytes.
    ASSERT_GE(png.size(), signature.size());
    EXPECT_EQ(Bytes(png.begin(), png.begin() + 8), signature);
    // The header and seven regions.
    EXPECT_EQ(lines_of(text_of(read_file(folder / "why.csv"))).size(), 8u);
}

struct FailedOutputCase : NamedCase {
    // The value is an index into the test's list of names, so both must keep the same order.
    int failing;  // 0 the picture, 1 the explanation, 2 the table
};

// ProgramInFolder is already a test fixture, so only the parameter interface is added;
// TestWithParam would bring in a second testing::Test base.
class FailedOutput : public ProgramInFolder, public testing::WithParamInterface<FailedOutputCase> {};

// The three outputs land together: one written to /dev/full, a write that fails half way,
// leaves the old files of the other two as they were, and no temporary file beside them.
TEST_P(FailedOutput, LeavesEveryOldFileAsItWas)
{
    write_file(folder / "in.bmp", bmp_bytes(boxed_regions_picture(30, 30)));
    std::vector<std::string> names = {"out.bmp", "why.png", "why.csv"};
    // Old files are put under all three names, including the one that is then replaced by
    // /dev/full, so the folder starts out the same in each case.
    for (const std::string& name : names) write_file(folder / name, {'o', 'l', 'd'});
    // Taken after the old files are written and before the run, so a changed, missing or
    // additional file makes the comparison at the end fail.
    const FolderEntries before = folder_entries(folder);
    names[static_cast<size_t>(GetParam().failing)] = "/dev/full";

    // The command line takes the picture last, while the list has it first: index 1 is the
    // explanation, 2 the table and 0 the picture.
    const ProgramRun run = run_with_names({"--explain", names[1], "--regions", names[2], "in.bmp", names[0]});
    EXPECT_EQ(run.exit_status, 1);
    // The message must be the very end of the output, after the save prompt: the failure is
    // reported once, whichever of the three files caused it.
    EXPECT_TRUE(run.standard_output.ends_with(SAVE_PROMPT + "Cannot write file...</dev/full>\n"))
        << run.standard_output;
    EXPECT_EQ(folder_entries(folder), before);
}

// The printed name of a case becomes part of the test's name, where GoogleTest accepts only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Writes, FailedOutput,
                         testing::Values(FailedOutputCase{"the_picture", 0}, FailedOutputCase{"the_explanation", 1},
                                         FailedOutputCase{"the_table", 2}),
                         testing::PrintToStringParamName());

// The misuses are an option at the end of the line without its file, an option alone, and an
// option with its file but no picture names. Each must end with status 2 and the usage on standard
// error, before any prompt is printed.
TEST_F(ExplainingProgram, TheOptionsNeedTheirFileAndBothNames)
{
    write_file(folder / "in.bmp", bmp_bytes(boxed_regions_picture(2, 2)));
    const std::vector<std::vector<std::string>> misuses = {
        {"in.bmp", "out.bmp", "--explain"}, {"--regions"}, {"--explain", "why.png"}};
    for (const std::vector<std::string>& arguments : misuses) {
        ProgramStart start;
        start.arguments = arguments;
        const ProgramRun run = run_linefill(folder, start);
        EXPECT_EQ(run.exit_status, 2) << arguments.back();
        EXPECT_NE(run.standard_error.find("Usage: linefill"), std::string::npos);
        EXPECT_EQ(run.standard_output, "");
    }
    // The first misuse does name both pictures, so this shows that the arguments are rejected
    // before any work is done.
    EXPECT_FALSE(fs::exists(folder / "out.bmp"));
}

// Read back by libpng, which checks every chunk's CRC and the zlib stream's checksum: a picture
// of several pieces, compressed side by side, enlarged twice.
TEST(ExplanationFiles, ThePngReadsBackAsThePictureEnlarged)
{
    const linefill::Explanation explanation = explained_fill(explained_drawing()).explanation;
    const fs::path folder = make_temp_folder();
    const std::string name = (folder / "why.png").string();
    linefill::write_explanation_png(name, explanation, 2);
    // libpng wants the structure zeroed and its version set before the first call.
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_file(&image, name.c_str())) << image.message;
    // The format is chosen between the two calls, and before the size is computed, because
    // PNG_IMAGE_SIZE depends on it: three bytes a pixel here.
    image.format = PNG_FORMAT_RGB;
    std::vector<uint8_t> read(PNG_IMAGE_SIZE(image));
    ASSERT_TRUE(png_image_finish_read(&image, nullptr, read.data(), 0, nullptr)) << image.message;
    fs::remove_all(folder);
    ASSERT_EQ(image.width, 2u * WIDTH);
    ASSERT_EQ(image.height, 2u * HEIGHT);
    // The differences are counted and checked once; an expectation for each of the 2,256,000
    // channel values could bury the result in messages.
    size_t differences = 0;
    // Each source pixel covers a 2 by 2 block, so halving with integer division leads back to it:
    // (13, 239) in the file is compared with (6, 119).
    for (uint32_t row = 0; row < image.height; ++row)
        for (uint32_t column = 0; column < image.width; ++column)
            for (uint32_t channel = 0; channel < 3; ++channel)
                differences += read[(row * image.width + column) * 3 + channel] !=
                               explanation.rgb[((row / 2) * WIDTH + column / 2) * 3 + channel];
    EXPECT_EQ(differences, 0u);
}

// Covers both writers with a path in a folder that does not exist, and expects the same message
// from each, with the full name as it was passed in.
TEST(ExplanationFiles, WritingFailsWithTheWriteMessage)
{
    const linefill::Explanation explanation = explained_fill(ByteGrid(3, std::vector<uint8_t>(3, 0))).explanation;
    const std::string missing = (fs::temp_directory_path() / "no-such-folder-here" / "why").string();
    for (const std::string& name : {missing + ".png", missing + ".csv"}) {
        try {
            if (name.ends_with(".png")) linefill::write_explanation_png(name, explanation);
            else linefill::write_region_table(name, explanation.records);
            // Reached only if the writer returned without throwing.
            ADD_FAILURE() << name << " was written";
        } catch (const linefill::Error& error) {
            EXPECT_EQ(std::string(error.what()), "Cannot write file...<" + name + ">");
        }
    }
}

}  // namespace

namespace {

// Black ground with: a box of 200 whose top side has faint blends of 60, 100, 140 and 180 inside
// it, as anti-aliasing leaves beside a line (fringe grays); a box whose top and left sides are 100 and
// whose bottom and right sides are 200 (lines that touch); three rooms of 120 side by side; and
// two rooms of 120 whose wall has a gap, so that they are one area.
ByteGrid distinctions_drawing()
{
    ByteGrid grid(36, std::vector<uint8_t>(110, 0));
    outline(grid, 4, 4, 14, 24, 200);
    // The blends repeat with the column: 5 gives 100, 8 gives 60, 10 gives 140 and 11 gives 180.
    // With the side's 200, the area below them meets five grays.
    for (int32_t column = 5; column <= 23; ++column) grid[5][column] = static_cast<uint8_t>(60 + 40 * (column % 4));
    outline(grid, 4, 30, 14, 50, 100);
    // Drawn over the outline, so the corners (14, 30) and (4, 50), where the two grays touch,
    // belong to the 200.
    for (int32_t column = 30; column <= 50; ++column) grid[14][column] = 200;
    for (int32_t row = 4; row <= 14; ++row) grid[row][50] = 200;
    outline(grid, 20, 4, 30, 64, 120);
    for (int32_t row = 20; row <= 30; ++row) grid[row][24] = grid[row][44] = 120;
    outline(grid, 20, 70, 30, 100, 120);
    // The wall is left out in rows 24 to 26, which joins the two rooms through an opening 3 pixels
    // high.
    for (int32_t row = 20; row <= 30; ++row)
        if (row < 24 || row > 26) grid[row][84] = 120;
    return grid;
}

// A box of 120 cut in two by a wall that stops 3 pixels short of the bottom side.
ByteGrid wall_with_a_gap()
{
    ByteGrid grid(30, std::vector<uint8_t>(46, 0));
    outline(grid, 4, 4, 24, 40, 120);
    // The wall ends at row 20 and the bottom side is row 24, so the gap is rows 21 to 23 of column
    // 22.
    for (int32_t row = 4; row <= 20; ++row) grid[row][22] = 120;
    return grid;
}

// Like explained_fill, but with the closing of gaps; with close_gaps at 0 the gap in a wall stays
// open.
linefill::Filled explained_with_closing(const ByteGrid& grid, int32_t close_gaps, int32_t thread_count = 0)
{
    const std::vector<uint8_t> samples = flattened(grid);
    linefill::FillOptions options;
    options.explain = true;
    options.close_gaps = close_gaps;
    options.thread_count = thread_count;
    const auto height = static_cast<int32_t>(grid.size());
    const auto width = static_cast<int32_t>(grid.front().size());
    return linefill::fill({samples.data(), width, height, width}, options);
}

}  // namespace

// Fringe grays and touching lines both leave an area unpainted, in colours and words of their
// own; rooms of one gray side by side take different shades, and one area spread across a wall
// with a gap keeps one.
TEST(Explanation, TellsFringeGraysFromTouchingLinesAndShowsLeaksWithinOneGray)
{
    const linefill::Explanation explanation = explained_fill(distinctions_drawing()).explanation;
    const linefill::RegionRecord& fringe = record_at(explanation, 10, 10);
    // The blends 60, 100, 140 and 180 and the line's own 200.
    EXPECT_EQ(fringe.boundary_value_count, 5);
    EXPECT_EQ(fringe.outcome, linefill::Outcome::fringe);
    EXPECT_STREQ(linefill::outcome_word(fringe.outcome), "fringe");
    EXPECT_TRUE(same_colour(colour_at(explanation, 10, 10), FRINGE_GRAYS_COLOUR));
    const linefill::RegionRecord& touching = record_at(explanation, 10, 40);
    EXPECT_EQ(touching.outcome, linefill::Outcome::several);
    EXPECT_TRUE(same_colour(colour_at(explanation, 10, 40), SEVERAL_GRAYS_COLOUR));

    // The shades go 0, 1, 0 along the row: the first and third rooms have no wall in common and
    // may look alike, while neighbours must differ.
    EXPECT_TRUE(same_colour(colour_at(explanation, 25, 14), painted_tint(120, 0)));
    EXPECT_TRUE(same_colour(colour_at(explanation, 25, 34), painted_tint(120, 1)));
    EXPECT_TRUE(same_colour(colour_at(explanation, 25, 54), painted_tint(120, 0)));
    // The second shade lies halfway between the first and white: 127 goes to 191, and the full
    // blue stays 255.
    EXPECT_TRUE(same_colour(painted_tint(120, 1), {191, 191, 255}));
    // The two pixels are on either side of the wall at column 84, so equal labels show that the
    // gap has made the rooms one area.
    EXPECT_EQ(record_at(explanation, 25, 77).label, record_at(explanation, 25, 92).label);
    EXPECT_TRUE(same_colour(colour_at(explanation, 25, 77), colour_at(explanation, 25, 92)));
    for (const linefill::RegionRecord& record : explanation.records) EXPECT_EQ(record.closings, 0);
}

// The wall's closing is drawn in its own colour and counted in the rows of both rooms it parts,
// which then take different shades; the outside ground does not touch it.
TEST(Explanation, MarksTheClosingsAndCountsThemInTheRegionsTheyTouch)
{
    // The open drawing is the control: both sides carry one label and the gap itself is tinted
    // like the rest of the area.
    const linefill::Filled open = explained_with_closing(wall_with_a_gap(), 0);
    EXPECT_EQ(record_at(open.explanation, 10, 10).label, record_at(open.explanation, 10, 30).label);
    EXPECT_TRUE(same_colour(colour_at(open.explanation, 22, 22), painted_tint(120, 0)));

    // A setting of 3 is just as long as the gap.
    const linefill::Explanation closed = explained_with_closing(wall_with_a_gap(), 3).explanation;
    for (int32_t row = 21; row <= 23; ++row)
        EXPECT_TRUE(same_colour(colour_at(closed, row, 22), CLOSING_COLOUR)) << "row " << row;
    // The part of the wall that was drawn keeps its own gray; only the added pixels are marked.
    EXPECT_TRUE(same_colour(colour_at(closed, 10, 22), {120, 120, 120}));
    const linefill::RegionRecord& left = record_at(closed, 10, 10);
    const linefill::RegionRecord& right = record_at(closed, 10, 30);
    EXPECT_NE(left.label, right.label);
    // The closing is counted once for each room, not once for each of its three pixels.
    EXPECT_EQ(left.closings, 1);
    EXPECT_EQ(right.closings, 1);
    EXPECT_EQ(record_at(closed, 1, 1).closings, 0);
    EXPECT_FALSE(same_colour(colour_at(closed, 10, 10), colour_at(closed, 10, 30)));

    const fs::path folder = make_temp_folder();
    linefill::write_region_table((folder / "why.csv").string(), closed.records);
    const std::vector<std::string> table = lines_of(text_of(read_file(folder / "why.csv")));
    fs::remove_all(folder);
    ASSERT_EQ(table.size(), closed.records.size() + 1);
    for (const linefill::RegionRecord& record : closed.records) {
        const std::vector<std::string> fields = fields_of(table[static_cast<size_t>(record.label)]);
        ASSERT_EQ(fields.size(), 17u);
        EXPECT_EQ(fields[13], linefill::outcome_word(record.outcome));
        EXPECT_EQ(fields[16], std::to_string(record.closings));
    }
}

// Repeats the comparison for what depends on neighbouring regions, the shades and closings, with
// gaps left open and with gaps closed. One thread gives the reference.
TEST(Explanation, DistinctionsAreTheSameOnAnyNumberOfThreads)
{
    for (const int32_t close_gaps : {0, 3}) {
        const linefill::Explanation one = explained_with_closing(distinctions_drawing(), close_gaps, 1).explanation;
        const linefill::Explanation gapped = explained_with_closing(wall_with_a_gap(), close_gaps, 1).explanation;
        for (const int32_t threads : {2, 3, 0}) {
            const linefill::Explanation many =
                explained_with_closing(distinctions_drawing(), close_gaps, threads).explanation;
            EXPECT_EQ(one.rgb, many.rgb) << threads << " threads";
            EXPECT_EQ(gapped.rgb, explained_with_closing(wall_with_a_gap(), close_gaps, threads).explanation.rgb)
                << threads << " threads";
            for (size_t index = 0; index < one.records.size(); ++index) {
                EXPECT_EQ(one.records[index].outcome, many.records[index].outcome);
                EXPECT_EQ(one.records[index].closings, many.records[index].closings);
            }
        }
    }
}

namespace {

// Decodes a PNG to packed RGB bytes. A file that cannot be opened or decoded gives an empty
// vector, so comparing it with a real picture fails without a separate check.
std::vector<uint8_t> png_rgb(const std::string& name)
{
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, name.c_str())) return {};
    image.format = PNG_FORMAT_RGB;
    std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) return {};
    return rgb;
}

}  // namespace

// The console's --close-gaps with --explain and --regions, and fill_file's options, write the
// picture and the table that fill's explanation gives.
TEST_F(ExplainingProgram, ClosingsAreTheSameThroughEveryDoor)
{
    const ByteGrid drawing = wall_with_a_gap();
    write_file(folder / "in.bmp", bmp_bytes(drawing));
    const linefill::Explanation expected = explained_with_closing(drawing, 3).explanation;
    // The expected table is written by the library's own writer, so the files can be compared byte
    // for byte.
    linefill::write_region_table((folder / "expected.csv").string(), expected.records);

    const ProgramRun run =
        run_with_names({"--close-gaps", "3", "--explain", "why.png", "--regions", "why.csv", "in.bmp", "out.bmp"},
                       one_gray_line("in.bmp", 120));
    ASSERT_EQ(run.exit_status, 0);
    linefill::FileOptions options;
    options.close_gaps = 3;
    // The picture's name comes first and the table's second.
    options.explanation = {(folder / "library.png").string(), (folder / "library.csv").string()};
    linefill::fill_file((folder / "in.bmp").string(), (folder / "library.bmp").string(), options);
    for (const char* name : {"why", "library"}) {
        // The decoded bytes are compared directly with the explanation's, so both ways must write
        // the picture at its own size, 46 by 30 pixels, not enlarged.
        EXPECT_EQ(png_rgb((folder / (std::string(name) + ".png")).string()), expected.rgb) << name;
        EXPECT_EQ(read_file(folder / (std::string(name) + ".csv")), read_file(folder / "expected.csv")) << name;
    }
}

// With the cleaning, the explanation draws the cleaned lines: the faint blends inside the fringe
// box are gone and the box is painted.
TEST(Explanation, DrawsTheLinesAsCleaned)
{
    const std::vector<uint8_t> samples = flattened(distinctions_drawing());
    linefill::FillOptions options;
    options.explain = true;
    options.clean = true;
    // The numbers are the width, height and stride of distinctions_drawing and must change with
    // it.
    const linefill::Explanation cleaned = linefill::fill({samples.data(), 110, 36, 110}, options).explanation;
    const linefill::Explanation plain = explained_fill(distinctions_drawing()).explanation;
    // Column 10 holds the blend 60 + 40 * 2 = 140; seeing it in the plain run shows that its
    // absence below is due to the cleaning.
    EXPECT_TRUE(same_colour(colour_at(plain, 5, 10), {140, 140, 140}));
    EXPECT_FALSE(same_colour(colour_at(cleaned, 5, 10), {140, 140, 140}));
    EXPECT_EQ(record_at(cleaned, 10, 10).outcome, linefill::Outcome::painted);
    // With the blends gone only the line's own gray is left to meet, so the box is painted from
    // 200.
    EXPECT_EQ(record_at(cleaned, 10, 10).value, 200);
    // The cleaning must take away the blends beside the line without changing the line itself.
    EXPECT_TRUE(same_colour(colour_at(cleaned, 4, 10), {200, 200, 200}));
}

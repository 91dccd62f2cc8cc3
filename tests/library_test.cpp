// The library's calls against the console program: a picture filled in memory gives the bytes
// and the report lines the program writes for the same picture as a file, the per-region
// records agree with those lines, files read, written and converted by the library match the
// program's, every failure is an Error with the program's message, and calls on different
// pictures in different threads give what they give alone.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "linefill/linefill.h"
#include "tests/support/bmp_files.h"
#include "tests/support/planes.h"
#include "tests/support/program_in_folder.h"
#include "tests/support/run_binary.h"

using namespace linefill::detail;

namespace {

namespace fs = std::filesystem;

// Copies row by row through vector's range constructor, which turns floats into bytes by dropping
// the fraction, so 50.0f becomes 50. Samples must lie within 0 to 255: a float outside the byte's
// range, such as the -1 of a missing pixel, has no defined conversion.
ByteGrid grid_of(const Rows& samples)
{
    ByteGrid grid;
    for (const std::vector<float>& row : samples) grid.emplace_back(row.begin(), row.end());
    return grid;
}

// Lines of a few grays over black, with specks and areas touching the frame.
ByteGrid scattered_drawing(uint32_t seed, int32_t height, int32_t width)
{
    // The engine's raw output is fixed by the C++ standard, while the library's distributions are
    // not, so taking it modulo a range gives the same drawing for a seed on every platform.
    // Changing the number or order of the draws changes every picture made from the seeds below.
    std::mt19937 generator(seed);
    ByteGrid grid(static_cast<size_t>(height), std::vector<uint8_t>(static_cast<size_t>(width), 0));
    const uint8_t grays[] = {40, 90, 160, 255};
    for (int line = 0; line < 12; ++line) {
        const uint8_t gray = grays[generator() % 4];
        const bool across = generator() % 2 == 0;
        // A line across needs a row, a line down a column, hence the range of height or width.
        // Both sides must be positive, since a side of 0 would divide by zero here and in the
        // specks below.
        const int32_t at = static_cast<int32_t>(generator() % static_cast<uint32_t>(across ? height : width));
        // Runs from one edge of the picture to the other, so the black between lines is cut into
        // closed areas and areas open at the frame. Where two lines cross, the later one keeps the
        // pixel.
        for (int32_t step = 0; step < (across ? width : height); ++step)
            (across ? grid[at][step] : grid[step][at]) = gray;
    }
    // The value 200 is none of the line grays, so a speck stands out even on a line. Specks may
    // fall on each other, so 20 is the most there can be.
    for (int speck = 0; speck < 20; ++speck)
        grid[generator() % static_cast<uint32_t>(height)][generator() % static_cast<uint32_t>(width)] = 200;
    return grid;
}

// Borrows the bytes without copying them, so the vector must outlive the view and must not grow
// while the view is used. The arguments come as height, width, but the view takes width first; the
// last field is the distance between row starts, here the width because the rows are packed.
linefill::GrayView view_of(const std::vector<uint8_t>& bytes, int32_t height, int32_t width)
{
    return {bytes.data(), width, height, width};
}

// Joins the rows top to bottom with no bytes between them, the packing that view_of assumes. All
// rows must have the same length, or the later ones would start at the wrong offset.
std::vector<uint8_t> flattened(const ByteGrid& grid)
{
    std::vector<uint8_t> bytes;
    for (const std::vector<uint8_t>& row : grid) bytes.insert(bytes.end(), row.begin(), row.end());
    return bytes;
}

// The inverse of flattened for a known size: row 2 of a picture 53 wide is bytes 106 to 158. It
// needs at least height * width bytes, and a height of 0 gives a grid without rows.
ByteGrid unflattened(const std::vector<uint8_t>& bytes, int32_t height, int32_t width)
{
    ByteGrid grid;
    for (int32_t row = 0; row < height; ++row)
        grid.emplace_back(bytes.begin() + static_cast<ptrdiff_t>(row) * width,
                          bytes.begin() + static_cast<ptrdiff_t>(row + 1) * width);
    return grid;
}

// The report lines that the records stand for, in the order the program prints them.
std::string record_lines(const linefill::Report& report)
{
    // Two passes over the regions are needed because the line with the count stands between the
    // two groups. A region with label 1, 8 boundary values and no black contact starts the text
    // with "L_NO=1 8 0". The result is searched for in the transcript byte for byte, so spelling
    // and spaces must stay as they are.
    std::string lines;
    for (const linefill::RegionReport& region : report.regions)
        lines += "L_NO=" + std::to_string(region.label) + " " + std::to_string(region.boundary_value_count) + " " +
                 (region.black_contact ? "1" : "0") + "\n";
    lines += "e_boundry=Max_L_NO=" + std::to_string(report.region_count) + "\n";
    for (const linefill::RegionReport& region : report.regions)
        lines += "mf_region[" + std::to_string(region.label) + "]=" + std::to_string(region.value) + "\n";
    return lines;
}

// The message of the Error a call throws, or "no error".
template <typename Call>
std::string message_of(const Call& call)
{
    // Catches the library's own error type alone: another exception passes through and fails the
    // test. A call that returns normally yields a text that matches none of the expected messages,
    // so a missing refusal shows up as a plain difference of strings.
    try {
        call();
    } catch (const linefill::Error& error) {
        return error.what();
    }
    return "no error";
}

// Gives the tests one folder in which files made by the library and files made by the program lie
// side by side for comparison. Several tests rely on it being empty when they start.
class Library : public ProgramInFolder {
protected:
    // Fills the grid in memory and through the program, and checks that both give the same.
    void expect_same_as_the_program(const ByteGrid& grid)
    {
        const auto height = static_cast<int32_t>(grid.size());
        // An empty grid has no first row to ask for its length, so its width is set to 0 here.
        const int32_t width = grid.empty() ? 0 : static_cast<int32_t>(grid.front().size());
        const std::vector<uint8_t> samples = flattened(grid);
        const linefill::Filled filled = linefill::fill(view_of(samples, height, width));

        write_file(folder / "in.bmp", bmp_bytes(grid));
        ProgramStart start;
        start.arguments = {"in.bmp", "out.bmp"};
        const ProgramRun program = run_linefill(folder, start);  // an empty picture draws warnings
        // Stops the helper when the run failed, because out.bmp might then be absent or left over
        // from an earlier call in the same test. The assertion leaves this helper only; the
        // calling test goes on with its next picture.
        ASSERT_EQ(program.exit_status, 0);
        // The transcript holds the report without the two prompts, which belong to the console
        // dialogue, so they are put round it before the comparison.
        EXPECT_EQ(OPEN_PROMPT + filled.report.transcript + SAVE_PROMPT, program.standard_output);
        // Compares whole files, header and row padding included, by building a bitmap from the
        // pixels filled in memory.
        EXPECT_EQ(bmp_bytes(unflattened(filled.pixels, height, width)), read_file(folder / "out.bmp"));
        EXPECT_EQ(filled.width, width);
        EXPECT_EQ(filled.height, height);
        // Checks that there is one record per region before the records are turned into lines. The
        // search that follows wants those lines as one unbroken block, while other lines may stand
        // before or after it.
        ASSERT_EQ(filled.report.regions.size(), static_cast<size_t>(filled.report.region_count));
        EXPECT_NE(filled.report.transcript.find(record_lines(filled.report)), std::string::npos);

        // Into rows of the caller's with bytes between them, which stay as they were.
        const int32_t stride = width + 3;
        // The value 7 marks bytes that the fill has not written. For a picture 53 wide the stride
        // is 56, so bytes 53 to 55 of each row must still hold 7 afterwards.
        std::vector<uint8_t> rows(static_cast<size_t>(height) * static_cast<size_t>(stride), 7);
        const linefill::Filled into = linefill::fill(view_of(samples, height, width),
                                                     linefill::MutableGrayView{rows.data(), width, height, stride}, {});
        // With rows supplied by the caller, the returned pixel vector stays empty and the picture
        // is found in those rows alone.
        EXPECT_TRUE(into.pixels.empty());
        EXPECT_EQ(into.report.transcript, filled.report.transcript);
        // Starts with the marker everywhere and lays the packed rows over it at the wider stride,
        // so row 1 of a picture 53 wide moves from offset 53 to 56. A single comparison then
        // covers both the pixels and the bytes between the rows.
        std::vector<uint8_t> expected(rows.size(), 7);
        for (int32_t row = 0; row < height; ++row)
            std::copy_n(filled.pixels.begin() + static_cast<ptrdiff_t>(row) * width, width,
                        expected.begin() + static_cast<ptrdiff_t>(row) * stride);
        EXPECT_EQ(rows, expected);
    }
};

TEST_F(Library, FillsTheShippedSampleAsTheProgramDoes)
{
    // The sample is read by the library and written anew by the helper, so both sides get the same
    // pixels. The two checks below make sure that these are the whole drawing and not rows
    // replaced by white.
    const linefill::Bitmap sample = linefill::read_bitmap(fs::path(LINEFILL_SOURCE_DIR) / "examples/drawing.bmp");
    EXPECT_TRUE(sample.warnings.empty());
    EXPECT_EQ(sample.missing_pixels, 0);
    expect_same_as_the_program(unflattened(sample.pixels, sample.height, sample.width));
}

TEST_F(Library, FillsDrawnPicturesAsTheProgramDoes)
{
    expect_same_as_the_program(grid_of(boxed_regions_picture(30, 40)));  // 1200 regions
    // The seeds also vary the height from 38 to 41, and the width of 53 is no multiple of 4, so
    // the rows in the file carry padding that the picture in memory does not have.
    for (uint32_t seed = 1; seed <= 4; ++seed) expect_same_as_the_program(scattered_drawing(seed, 37 + seed, 53));
    expect_same_as_the_program(ByteGrid{});
    // Three black rows of one pixel each: every pixel lies on the picture's border and there is no
    // gray to fill from.
    expect_same_as_the_program(ByteGrid(3, std::vector<uint8_t>(1, 0)));
}

TEST_F(Library, TakesEveryOtherRowAndColumnOfALargerPictureThroughItsStride)
{
    const ByteGrid large = scattered_drawing(9, 60, 80);
    ByteGrid sampled;
    // Builds the expected input the plain way, taking rows 0, 2, up to 58 and columns 0, 2, up to
    // 78, which gives 30 rows of 40 pixels.
    for (size_t row = 0; row < large.size(); row += 2) {
        sampled.emplace_back();
        for (size_t column = 0; column < large[row].size(); column += 2) sampled.back().push_back(large[row][column]);
    }
    // Every other column needs a copy; every other row of every column is a stride of two rows.
    const std::vector<uint8_t> compact_columns = [&] {
        std::vector<uint8_t> bytes;
        for (const std::vector<uint8_t>& row : large)
            for (size_t column = 0; column < row.size(); column += 2) bytes.push_back(row[column]);
        return bytes;
    }();
    // The copy has 60 rows of 40 bytes, and a stride of 80 steps over every second one. The last
    // row of the view starts at 29 * 80 = 2320 and ends at 2360, inside the 2400 bytes.
    const linefill::GrayView every_other_row{compact_columns.data(), 40, 30, 2 * 40};
    const std::vector<uint8_t> sampled_bytes = flattened(sampled);
    EXPECT_EQ(linefill::fill(every_other_row).pixels, linefill::fill(view_of(sampled_bytes, 30, 40)).pixels);
}

TEST_F(Library, ConvertsFilesAsTheProgramDoes)
{
    Bytes input = bmp_bytes(scattered_drawing(5, 41, 59));
    put_little_endian(input, 30, 1, 4);  // RLE8 claimed: a warning, the same conversion
    write_file(folder / "in.bmp", input);
    const ProgramRun program = run_with_names(
        {"in.bmp", "program.bmp"},
        "linefill: in.bmp: RLE8 compression; linefill reads uncompressed pixels, so the result will be wrong" +
            README_POINTER);
    // Writes under another name than the program did, so that both results exist for the
    // comparison below.
    const linefill::FileConversion conversion =
        linefill::fill_file((folder / "in.bmp").string(), (folder / "library.bmp").string());
    EXPECT_EQ(OPEN_PROMPT + conversion.report.transcript + SAVE_PROMPT, program.standard_output);
    EXPECT_EQ(read_file(folder / "library.bmp"), read_file(folder / "program.bmp"));
    // The library returns the bare sentence. The program's line for the same warning also has its
    // own name and the file's in front and the pointer to the readme behind.
    EXPECT_EQ(
        conversion.warnings,
        std::vector<std::string>{"RLE8 compression; linefill reads uncompressed pixels, so the result will be wrong"});
}

TEST_F(Library, ReadsAndWritesTheProgramsLayout)
{
    const ByteGrid grid = scattered_drawing(3, 7, 13);
    const std::vector<uint8_t> samples = flattened(grid);
    linefill::write_bitmap((folder / "written.bmp").string(), view_of(samples, 7, 13));
    // A width of 13 is stored as 16 bytes a row, so this comparison also covers the three padding
    // bytes.
    EXPECT_EQ(read_file(folder / "written.bmp"), bmp_bytes(grid));

    Bytes cut = bmp_bytes(grid);
    cut.resize(1078 + 16 * 3 + 5);  // three whole rows (the bottom ones) and five pixels of the fourth
    write_file(folder / "cut.bmp", cut);
    const linefill::Bitmap read = linefill::read_bitmap((folder / "cut.bmp").string());
    // The picture has 91 pixels, of which 39 from whole rows and 5 from the cut row are present,
    // which leaves 47. This count goes by pixels, while the warning below counts whole rows and so
    // speaks of 3 of 7.
    EXPECT_EQ(read.missing_pixels, 7 * 13 - 3 * 13 - 5);
    // A bitmap file stores the bottom row first, but the pixels in memory run from the top. The
    // first pixel of the bottom row, index 78, was therefore read from the file, and the one at
    // index 0 was cut off and is white.
    EXPECT_EQ(read.pixels[6 * 13], grid[6][0]);
    EXPECT_EQ(read.pixels[0], 255);
    EXPECT_EQ(read.warnings, std::vector<std::string>{"holds 3 of 7 rows; the missing rows are written white"});
}

TEST_F(Library, FailsWithTheProgramsMessages)
{
    write_file(folder / "text.bmp", {'h', 'i'});
    const std::vector<uint8_t> samples(4, 0);
    const std::string missing = (folder / "missing.bmp").string();
    const std::string text = (folder / "text.bmp").string();
    const std::string nowhere = (folder / "nowhere" / "out.bmp").string();
    EXPECT_EQ(message_of([&] { linefill::read_bitmap(missing); }), "Cannot open file...<" + missing + ">");
    // Both names are unusable here, and the message is that of the input, so the input is examined
    // before the failure of the output can show.
    EXPECT_EQ(message_of([&] { linefill::fill_file(text, nowhere); }), text + " is not a bitmap file.");
    EXPECT_EQ(message_of([&] { linefill::write_bitmap(nowhere, view_of(samples, 2, 2)); }),
              "Cannot write file...<" + nowhere + ">");
    // The view claims 70000 samples over a vector of 4, so the size has to be refused before a
    // sample is read; otherwise the test itself would read past the vector.
    EXPECT_EQ(message_of([&] {
                  linefill::fill(linefill::GrayView{samples.data(), 70000, 1, 70000});
              }),
              "linefill fills pictures of 0 to 65535 rows and columns, not 70000 x 1");
    linefill::FillOptions negative_threads;
    negative_threads.thread_count = -2;
    EXPECT_EQ(message_of([&] { linefill::fill(view_of(samples, 2, 2), negative_threads); }),
              "thread_count is -2; 0 asks for as many threads as the process may use");
    // A failed write must not create the folder that its path lacks.
    EXPECT_FALSE(fs::exists(folder / "nowhere"));
}

// The system would take each of these names as keep.bmp and read or replace that file.
TEST_F(Library, RefusesANameHoldingAZeroByteBeforeTouchingAnyFile)
{
    const ByteGrid grid = scattered_drawing(4, 9, 11);
    write_file(folder / "keep.bmp", bmp_bytes(grid));
    const FolderEntries before = folder_entries(folder);
    const std::string keep = (folder / "keep.bmp").string();
    // The zero byte is added as a string of length 1, because a literal "\0.new" would end at its
    // first character and add nothing. The message expected below shows that byte as a backslash
    // and a 0.
    const std::string cut = keep + std::string(1, '\0') + ".new";
    const std::string shown = "the name <" + keep + "\\0.new> holds a zero byte, which no file name can hold";
    const std::string other = (folder / "other.bmp").string();
    const std::vector<uint8_t> samples = flattened(grid);
    // Made in advance from a valid picture, so that in the two calls that write an explanation the
    // name is the only thing to refuse.
    const linefill::Explanation explanation = linefill::fill(view_of(samples, 9, 11), {"", 1, true}).explanation;

    // Each call has the bad name in one place and usable values in the others. For the picture and
    // table names of fill_file this shows that they are checked before other.bmp is written, since
    // the folder is compared after every call.
    const std::vector<std::pair<const char*, std::function<void()>>> calls = {
        {"read_bitmap", [&] { linefill::read_bitmap(cut); }},
        {"write_bitmap", [&] { linefill::write_bitmap(cut, view_of(samples, 9, 11)); }},
        {"fill_file input", [&] { linefill::fill_file(cut, other); }},
        {"fill_file output", [&] { linefill::fill_file(keep, cut); }},
        {"fill_file picture",
         [&] {
             linefill::fill_file(keep, other, {cut, ""});
         }},
        {"fill_file table",
         [&] {
             linefill::fill_file(keep, other, {"", cut});
         }},
        {"write_explanation_png", [&] { linefill::write_explanation_png(cut, explanation); }},
        {"write_region_table", [&] { linefill::write_region_table(cut, explanation.records); }},
    };
    for (const auto& [name, call] : calls) {
        EXPECT_EQ(message_of(call), shown) << name;
        EXPECT_EQ(folder_entries(folder), before) << name;
    }
}

// Views that cannot be a picture are refused by every call that takes one, and write_bitmap
// leaves neither the output nor its temporary file behind.
TEST_F(Library, RefusesViewsThatCannotBeAPictureAndWritesNothing)
{
    const std::vector<uint8_t> samples(64, 0);
    const std::string sides = "rows and columns, not ";
    const struct {
        const char* name;
        linefill::GrayView view;
        std::string message;  // as fill gives it
    } cases[] = {
        {"null samples", {nullptr, 4, 4, 4}, "the picture of 4 x 4 pixels has no samples (samples is null)"},
        {"negative width", {samples.data(), -1, 4, 4}, "linefill fills pictures of 0 to 65535 " + sides + "-1 x 4"},
        {"negative height", {samples.data(), 4, -8, 4}, "linefill fills pictures of 0 to 65535 " + sides + "4 x -8"},
        {"wider than a header",
         {samples.data(), 65536, 1, 65536},
         "linefill fills pictures of 0 to 65535 " + sides + "65536 x 1"},
        {"widest width",
         {samples.data(), INT32_MAX, 1, INT32_MAX},
         "linefill fills pictures of 0 to 65535 " + sides + "2147483647 x 1"},
        {"taller than a header",
         {samples.data(), 1, 70000, 1},
         "linefill fills pictures of 0 to 65535 " + sides + "1 x 70000"},
        {"rows overlapping",
         {samples.data(), 8, 4, 7},
         "the rows of the picture of 8 x 4 pixels lie 7 bytes apart, fewer than their 8 samples"},
        {"rows backwards",
         {samples.data() + 63, 8, 4, -8},
         "the rows of the picture of 8 x 4 pixels lie -8 bytes apart, fewer than their 8 samples"},
    };
    const std::string output = (folder / "out.bmp").string();
    std::vector<uint8_t> filled_rows(64, 7);
    for (const auto& [name, view, message] : cases) {
        EXPECT_EQ(message_of([&] { linefill::fill(view); }), message) << name;
        // Takes its sides from the view under test and has enough room between its row starts, so
        // the message expected is the one about the picture and not one about the target.
        const linefill::MutableGrayView into{filled_rows.data(), view.width, view.height, view.width};
        EXPECT_EQ(message_of([&] { linefill::fill(view, into, {}); }), message) << name;
        std::string written = message;
        // Offset 9 is the first character after "linefill " and "fills" has 5 letters, so the verb
        // alone is exchanged. Messages that begin otherwise are the same for all the calls.
        if (written.starts_with("linefill fills")) written.replace(9, 5, "writes");
        EXPECT_EQ(message_of([&] { linefill::write_bitmap(output, view); }), written) << name;
        std::string cleaned = message;
        if (cleaned.starts_with("linefill fills")) cleaned.replace(9, 5, "cleans");
        EXPECT_EQ(message_of([&] { linefill::clean(view); }), cleaned) << name;
        EXPECT_TRUE(folder_entries(folder).empty()) << name;
    }
}

// A view to fill into that cannot take the picture is refused before anything is written.
TEST_F(Library, RefusesViewsThatCannotTakeTheFilledPictureAndWritesNothing)
{
    std::vector<uint8_t> samples(64, 0);
    samples[9] = 50;
    // The picture covers bytes 0 to 31 of the 64. A target starting at byte 24 therefore shares
    // just the last row with it, bytes 24 to 31, and still ends inside the vector.
    const linefill::GrayView picture{samples.data(), 8, 4, 8};
    std::vector<uint8_t> rows(64, 7);
    const struct {
        const char* name;
        linefill::MutableGrayView view;
        std::string message;
    } cases[] = {
        {"null samples", {nullptr, 8, 4, 8}, "the filled picture of 8 x 4 pixels has no samples (samples is null)"},
        {"narrower", {rows.data(), 7, 4, 8}, "the filled picture of 7 x 4 pixels cannot take the picture of 8 x 4"},
        {"shorter", {rows.data(), 8, 3, 8}, "the filled picture of 8 x 3 pixels cannot take the picture of 8 x 4"},
        {"rows overlapping",
         {rows.data(), 8, 4, 7},
         "the rows of the filled picture of 8 x 4 pixels lie 7 bytes apart, fewer than their 8 samples"},
        {"rows backwards",
         {rows.data() + 56, 8, 4, -8},
         "the rows of the filled picture of 8 x 4 pixels lie -8 bytes apart, fewer than their 8 samples"},
        {"the picture itself", {samples.data(), 8, 4, 8}, "the filled picture's samples overlap the picture's"},
        {"from the picture's last row on",
         {samples.data() + 24, 8, 4, 8},
         "the filled picture's samples overlap the picture's"},
    };
    for (const auto& [name, view, message] : cases) {
        EXPECT_EQ(message_of([&] { linefill::fill(picture, view, {}); }), message) << name;
        EXPECT_EQ(rows, std::vector<uint8_t>(64, 7)) << name;
        EXPECT_EQ(samples[9], 50) << name;
    }
}

// An explanation that is no picture, and scales whose enlarged picture PNG or zlib cannot take.
TEST_F(Library, RefusesExplanationsAndScalesThatCannotBeWrittenAndWritesNothing)
{
    const std::vector<uint8_t> samples(4, 0);
    const linefill::Explanation one_pixel = linefill::fill(view_of(samples, 1, 1), {"", 1, true}).explanation;
    linefill::Explanation negative = one_pixel;
    // Each copy of the valid explanation is spoiled in one field, so its message can have one
    // cause only. Taking one byte from the colour leaves 2 where a single pixel needs 3.
    negative.width = -1;
    linefill::Explanation too_tall = one_pixel;
    too_tall.height = 70000;
    linefill::Explanation short_of_colour = one_pixel;
    short_of_colour.rgb.pop_back();
    const std::string name = (folder / "why.png").string();
    // Explanations that do not fit their own sizes get messages of their own, while a bad scale
    // gives the general one for a file that cannot be written. At scale 40000 one pixel becomes
    // 40000 * 40000 * 3 = 4,800,000,000 bytes of colour, more than 32 bits can count.
    const std::string cannot_write = "Cannot write file...<" + name + ">";
    const struct {
        const char* name;
        // A reference bound to a temporary by brace initialisation keeps it alive as long as the
        // array, which the empty explanation in the first case needs. Giving this struct a
        // constructor would end that and leave the reference dangling.
        const linefill::Explanation& explanation;
        int32_t scale;
        std::string message;
    } cases[] = {
        {"no pixels", linefill::Explanation{}, 1,
         "linefill writes explanations of pictures of 1 to 65535 rows and columns, not 0 x 0"},
        {"negative width", negative, 1,
         "linefill writes explanations of pictures of 1 to 65535 rows and columns, not -1 x 1"},
        {"too tall", too_tall, 1,
         "linefill writes explanations of pictures of 1 to 65535 rows and columns, not 1 x 70000"},
        {"short of colour", short_of_colour, 1,
         "the explanation of 1 x 1 pixels holds 2 bytes of colour, not 3 a pixel"},
        {"scale 0", one_pixel, 0, cannot_write},
        {"scale 2^28", one_pixel, 1 << 28, cannot_write},
        {"scale past zlib", one_pixel, 40000, cannot_write},
        {"scale past PNG", one_pixel, INT32_MAX, cannot_write},
    };
    // The first binding is called case_name because name is the output path used in the call;
    // reusing that name would send the picture to a file named after the case.
    for (const auto& [case_name, explanation, scale, message] : cases) {
        EXPECT_EQ(message_of([&] { linefill::write_explanation_png(name, explanation, scale); }), message) << case_name;
        EXPECT_TRUE(folder_entries(folder).empty()) << case_name;
    }
}

// The cleaned picture is what the fill with clean fills, through a view with a stride of its own,
// on any thread count, and with ink the same picture inverted.
TEST_F(Library, CleansAsTheFillWithCleanDoes)
{
    constexpr int32_t SIDE = 40;
    constexpr int32_t STRIDE = 2 * SIDE;
    std::vector<uint8_t> soft(static_cast<size_t>(STRIDE) * SIDE, 77);  // the bytes between rows are no picture
    std::mt19937 random(3);
    for (int32_t row = 0; row < SIDE; ++row)
        for (int32_t column = 0; column < SIDE; ++column) {
            // Numbers the square rings round the centre from 0 to 19. Doubling keeps the centre,
            // which lies between two pixels, in whole numbers: row 5, column 20 gives max(29, 1) /
            // 2 = 14.
            const int32_t ring = std::max(std::abs(2 * row - SIDE + 1), std::abs(2 * column - SIDE + 1)) / 2;
            // Rings 14 and 15 form a line two pixels wide, and rings 13 and 16 are its soft edges.
            // The noise added next is 0 to 2, so the line varies from 160 to 162 and the ground is
            // not purely 0.
            const int32_t gray = ring == 14 || ring == 15 ? 160 : ring == 13 || ring == 16 ? 60 : 0;
            soft[static_cast<size_t>(row) * STRIDE + column] = static_cast<uint8_t>(gray + random() % 3);
        }
    const linefill::GrayView view{soft.data(), SIDE, SIDE, STRIDE};
    const linefill::Cleaned cleaned = linefill::clean(view, {"", 1});
    ASSERT_EQ(cleaned.pixels.size(), static_cast<size_t>(SIDE) * SIDE);
    // The edges near 60 must not count as a line gray of their own. The assertion also guards the
    // reads of line_grays[0] below.
    ASSERT_EQ(cleaned.line_grays.size(), 1u);
    for (const uint8_t sample : cleaned.pixels) EXPECT_TRUE(sample == 0 || sample == cleaned.line_grays[0]);
    linefill::FillOptions with_clean;
    with_clean.clean = true;
    // The cleaned pixels are packed, so they are viewed with a stride of 40 where the soft picture
    // has 80. Cleaning first and filling afterwards must equal the fill that cleans by itself.
    EXPECT_EQ(linefill::fill(view_of(cleaned.pixels, SIDE, SIDE)).pixels, linefill::fill(view, with_clean).pixels);
    EXPECT_EQ(linefill::clean(view, {"", 3}).pixels, cleaned.pixels);

    std::vector<uint8_t> ink(soft.size());
    std::transform(soft.begin(), soft.end(), ink.begin(), [](uint8_t sample) { return 255 - sample; });
    const linefill::Cleaned inked = linefill::clean({ink.data(), SIDE, SIDE, STRIDE}, {"", 0, true});
    // The result keeps the grays of its input: ground that is 0 in the first picture is 255 here,
    // and the line's gray is mirrored in the same way.
    for (size_t at = 0; at < cleaned.pixels.size(); ++at) EXPECT_EQ(inked.pixels[at], 255 - cleaned.pixels[at]) << at;
    EXPECT_EQ(inked.line_grays, std::vector<uint8_t>{static_cast<uint8_t>(255 - cleaned.line_grays[0])});
    EXPECT_EQ(message_of([&] {
                  linefill::clean(view, {"", -1});
              }),
              "thread_count is -1; 0 asks for as many threads as the process may use");
}

// Far more threads than rows or processors are held to them, and give what one thread gives.
TEST_F(Library, AnyThreadCountGivesTheSameFill)
{
    const ByteGrid grid = grid_of(boxed_regions_picture(3, 40));
    std::vector<uint8_t> samples;
    for (const std::vector<uint8_t>& row : grid) samples.insert(samples.end(), row.begin(), row.end());
    const auto width = static_cast<int32_t>(grid[0].size());
    const auto height = static_cast<int32_t>(grid.size());
    linefill::FillOptions options;
    options.thread_count = 1;
    options.explain = true;
    const linefill::Filled one = linefill::fill(view_of(samples, height, width), options);
    for (const int32_t count : {2, 100000}) {
        options.thread_count = count;
        const linefill::Filled many = linefill::fill(view_of(samples, height, width), options);
        EXPECT_EQ(many.pixels, one.pixels) << count << " threads";
        EXPECT_EQ(many.report.transcript, one.report.transcript) << count << " threads";
        EXPECT_EQ(many.explanation.rgb, one.explanation.rgb) << count << " threads";
    }
}

// Into the caller's rows, with and without the explanation, the cleaning and the gap closing:
// the same bytes as fill's own result at 1, 2, 3 and all threads.
TEST_F(Library, FillsIntoTheCallersRowsAsIntoItsOwnAtAnyThreadCount)
{
    const ByteGrid grid = scattered_drawing(11, 90, 70);
    const std::vector<uint8_t> samples = flattened(grid);
    const linefill::GrayView picture = view_of(samples, 90, 70);
    for (const bool prepared : {false, true}) {
        linefill::FillOptions options;
        options.explain = true;
        options.clean = prepared;
        options.close_gaps = prepared ? 3 : 0;
        options.thread_count = 1;
        // One reference for each setting of the options, since cleaning and gap closing may change
        // the picture. One thread is tried again below because there the fill goes into the
        // caller's rows.
        const linefill::Filled alone = linefill::fill(picture, options);
        for (const int32_t count : {1, 2, 3, 0}) {
            options.thread_count = count;
            // Fresh rows for every thread count, so that pixels left by the previous count cannot
            // make a faulty run pass.
            std::vector<uint8_t> rows(samples.size(), 7);
            const linefill::Filled into = linefill::fill(picture, {rows.data(), 70, 90, 70}, options);
            EXPECT_EQ(rows, alone.pixels) << count << " threads, prepared " << prepared;
            EXPECT_EQ(into.report.transcript, alone.report.transcript) << count << " threads";
            EXPECT_EQ(into.explanation.rgb, alone.explanation.rgb) << count << " threads";
            EXPECT_EQ(into.explanation.labels, alone.explanation.labels) << count << " threads";
        }
    }
}

// Cells of 20 x 20 pixels, each ringed by a gray of its own with an island of another gray in its
// middle, which the cell's walk does not meet: its pixels near the island take the ring's gray
// only from the region fill, never from the gap fill.
ByteGrid islands_in_rings(int32_t cell_rows, int32_t cell_columns)
{
    constexpr int32_t side = 20;
    ByteGrid grid(static_cast<size_t>(cell_rows * side),
                  std::vector<uint8_t>(static_cast<size_t>(cell_columns * side)));
    for (int32_t row = 0; row < cell_rows * side; ++row)
        for (int32_t column = 0; column < cell_columns * side; ++column) {
            // Numbers the cells row by row: with 35 cells across, row 25 and column 45 lie in cell
            // 1 * 35 + 2 = 37, whose ring is 38.
            const int32_t cell = row / side * cell_columns + column / side;
            // Draws the top and left side of the cell; the other two are closed by the rings of
            // the next cells, or by the picture's border in the last row and column of cells.
            const bool ring = row % side == 0 || column % side == 0;
            const bool island = row % side >= 9 && row % side <= 11 && column % side >= 9 && column % side <= 11;
            // Ring grays run from 1 to 250, so they are neither black nor the island's 255. They
            // repeat after 250 cells, but with the sizes used below cells that touch side by side
            // or one above the other still differ.
            grid[row][column] = ring ? static_cast<uint8_t>(1 + cell % 250) : island ? 255 : 0;
        }
    return grid;
}

// Without the explanation a file's finished picture is painted over the label plane's own block,
// which goes back beyond it; with it, on a block of its own: the same picture and report. The
// pictures' label planes span huge pages or fit in one.
TEST_F(Library, TheFillOverTheLabelsGivesWhatAPlaneOfItsOwnGives)
{
    // The three pictures have 1000 x 700, 200 x 160 and 20 x 20 pixels.
    for (const auto& [cell_rows, cell_columns] : {std::pair{50, 35}, std::pair{10, 8}, std::pair{1, 1}}) {
        const ByteGrid grid = islands_in_rings(cell_rows, cell_columns);
        write_file(folder / "rings.bmp", bmp_bytes(grid));
        const std::string input = (folder / "rings.bmp").string();
        // Naming an explanation picture is what asks for the explanation here; the empty second
        // name leaves the region table out. The call after it names neither.
        const linefill::FileConversion apart =
            linefill::fill_file(input, (folder / "apart.bmp").string(), {(folder / "apart.png").string(), ""});
        const linefill::FileConversion over = linefill::fill_file(input, (folder / "over.bmp").string());
        EXPECT_EQ(read_file(folder / "over.bmp"), read_file(folder / "apart.bmp")) << grid.size() << " rows";
        EXPECT_EQ(over.report.transcript, apart.report.transcript) << grid.size() << " rows";
    }
}

// A symbolic link is the file it points to, existing or not yet; nothing is read or written.
TEST_F(Library, RefusesTwoNamesForOneFile)
{
    write_file(folder / "in.bmp", bmp_bytes(boxed_regions_picture(2, 2)));
    fs::create_symlink("in.bmp", folder / "link.bmp");
    // Both links have relative targets, which are resolved from the folder that holds the link.
    // later.csv does not exist, so the two names in the third case can be matched only by
    // following the link.
    fs::create_symlink("later.csv", folder / "dangling.csv");
    const FolderEntries before = folder_entries(folder);
    const std::string input = (folder / "in.bmp").string();
    const std::string output = (folder / "out.bmp").string();
    const std::string link = (folder / "link.bmp").string();
    const struct {
        std::string output;
        linefill::ExplanationFiles files;
        std::string message;
    } clashes[] = {
        {output, {link, ""}, "fill_file: the input and the explanation picture are the same file...<" + input + ">"},
        {output,
         {"", (folder / "out.bmp").string()},
         "fill_file: the output and the region table are the same file...<" + output + ">"},
        {output,
         {(folder / "later.csv").string(), (folder / "dangling.csv").string()},
         "fill_file: the explanation picture and the region table are the same file...<" + folder.string() +
             "/later.csv>"},
        {link, {"", link}, "fill_file: the input and the region table are the same file...<" + input + ">"},
    };
    // The expected texts name the file behind a link, not the link. In the last case the output is
    // the input as well, which is allowed, and the table is reported against the input.
    for (const auto& clash : clashes) {
        try {
            linefill::fill_file(input, clash.output, clash.files);
            ADD_FAILURE() << "no error for " << clash.message;
        } catch (const linefill::Error& error) {
            EXPECT_EQ(error.what(), clash.message);
        }
    }
    EXPECT_EQ(folder_entries(folder), before);
    // The same file as input and output is accepted, even through a link. This has to come after
    // the comparison of the folder, because it writes.
    EXPECT_NO_THROW(linefill::fill_file(input, link));
}

TEST_F(Library, CallsInSeveralThreadsGiveWhatEachGivesAlone)
{
    std::vector<std::vector<uint8_t>> pictures;
    std::vector<linefill::Filled> alone;
    for (uint32_t seed = 11; seed < 17; ++seed) {
        pictures.push_back(flattened(scattered_drawing(seed, 120, 150)));
        alone.push_back(linefill::fill(view_of(pictures.back(), 120, 150)));
    }
    // Sized before the threads start, so each one assigns to an element of its own and the vector
    // does not move its contents meanwhile.
    std::vector<linefill::Filled> together(pictures.size());
    std::vector<std::thread> threads;
    // The index is captured by value because the loop changes it while earlier threads may still
    // be starting; the vectors are captured by reference, and the pictures are only read.
    for (size_t index = 0; index < pictures.size(); ++index)
        threads.emplace_back([&, index] { together[index] = linefill::fill(view_of(pictures[index], 120, 150)); });
    // Every thread is joined before its result is compared and before the vectors it refers to go
    // out of scope.
    for (std::thread& thread : threads) thread.join();
    for (size_t index = 0; index < pictures.size(); ++index) {
        EXPECT_EQ(together[index].pixels, alone[index].pixels);
        EXPECT_EQ(together[index].report.transcript, alone[index].report.transcript);
    }
}

}  // namespace

// The library's calls against the console program: a picture filled in memory gives the bytes
// and the report lines the program writes for the same picture as a file, the per-region
// records agree with those lines, files read, written and converted by the library match the
// program's, every failure is an Error with the program's message, and calls on different
// pictures in different threads give what they give alone.
#include <gtest/gtest.h>

#include <filesystem>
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

ByteGrid grid_of(const Rows& samples)
{
    ByteGrid grid;
    for (const std::vector<float>& row : samples) grid.emplace_back(row.begin(), row.end());
    return grid;
}

// Lines of a few grays over black, with specks and areas touching the frame.
ByteGrid scattered_drawing(uint32_t seed, int32_t height, int32_t width)
{
    std::mt19937 generator(seed);
    ByteGrid grid(static_cast<size_t>(height), std::vector<uint8_t>(static_cast<size_t>(width), 0));
    const uint8_t grays[] = {40, 90, 160, 255};
    for (int line = 0; line < 12; ++line) {
        const uint8_t gray = grays[generator() % 4];
        const bool across = generator() % 2 == 0;
        const int32_t at = static_cast<int32_t>(generator() % static_cast<uint32_t>(across ? height : width));
        for (int32_t step = 0; step < (across ? width : height); ++step)
            (across ? grid[at][step] : grid[step][at]) = gray;
    }
    for (int speck = 0; speck < 20; ++speck)
        grid[generator() % static_cast<uint32_t>(height)][generator() % static_cast<uint32_t>(width)] = 200;
    return grid;
}

linefill::GrayView view_of(const std::vector<uint8_t>& bytes, int32_t height, int32_t width)
{
    return {bytes.data(), width, height, width};
}

std::vector<uint8_t> flattened(const ByteGrid& grid)
{
    std::vector<uint8_t> bytes;
    for (const std::vector<uint8_t>& row : grid) bytes.insert(bytes.end(), row.begin(), row.end());
    return bytes;
}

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
    std::string lines;
    for (const linefill::RegionReport& region : report.regions)
        lines += "L_NO=" + std::to_string(region.label) + " " + std::to_string(region.boundary_value_count) + " " +
                 (region.black_contact ? "1" : "0") + "\n";
    lines += "e_boundry=Max_L_NO=" + std::to_string(report.region_count) + "\n";
    for (const linefill::RegionReport& region : report.regions)
        lines += "mf_region[" + std::to_string(region.label) + "]=" + std::to_string(region.value) + "\n";
    return lines;
}

class Library : public ProgramInFolder {
protected:
    // Fills the grid in memory and through the program, and checks that both give the same.
    void expect_same_as_the_program(const ByteGrid& grid)
    {
        const auto height = static_cast<int32_t>(grid.size());
        const int32_t width = grid.empty() ? 0 : static_cast<int32_t>(grid.front().size());
        const std::vector<uint8_t> samples = flattened(grid);
        const linefill::Filled filled = linefill::fill(view_of(samples, height, width));

        write_file(folder / "in.bmp", bmp_bytes(grid));
        ProgramStart start;
        start.arguments = {"in.bmp", "out.bmp"};
        const ProgramRun program = run_linefill(folder, start);  // an empty picture draws warnings
        ASSERT_EQ(program.exit_status, 0);
        EXPECT_EQ(OPEN_PROMPT + filled.report.transcript + SAVE_PROMPT, program.standard_output);
        EXPECT_EQ(bmp_bytes(unflattened(filled.pixels, height, width)), read_file(folder / "out.bmp"));
        EXPECT_EQ(filled.width, width);
        EXPECT_EQ(filled.height, height);
        ASSERT_EQ(filled.report.regions.size(), static_cast<size_t>(filled.report.region_count));
        EXPECT_NE(filled.report.transcript.find(record_lines(filled.report)), std::string::npos);
    }
};

TEST_F(Library, FillsTheShippedSampleAsTheProgramDoes)
{
    const linefill::Bitmap sample = linefill::read_bitmap(fs::path(LINEFILL_SOURCE_DIR) / "examples/drawing.bmp");
    EXPECT_TRUE(sample.warnings.empty());
    EXPECT_EQ(sample.missing_pixels, 0);
    expect_same_as_the_program(unflattened(sample.pixels, sample.height, sample.width));
}

TEST_F(Library, FillsDrawnPicturesAsTheProgramDoes)
{
    expect_same_as_the_program(grid_of(boxed_regions_picture(30, 40)));  // 1200 regions
    for (uint32_t seed = 1; seed <= 4; ++seed) expect_same_as_the_program(scattered_drawing(seed, 37 + seed, 53));
    expect_same_as_the_program(ByteGrid{});
    expect_same_as_the_program(ByteGrid(3, std::vector<uint8_t>(1, 0)));
}

TEST_F(Library, TakesEveryOtherRowAndColumnOfALargerPictureThroughItsStride)
{
    const ByteGrid large = scattered_drawing(9, 60, 80);
    ByteGrid sampled;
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
        "linefill: in.bmp: RLE8 compression; linefill reads uncompressed pixels, so the result will be wrong (see "
        "\"Bring your own picture\" in the README)\n");
    const linefill::FileConversion conversion =
        linefill::fill_file((folder / "in.bmp").string(), (folder / "library.bmp").string());
    EXPECT_EQ(OPEN_PROMPT + conversion.report.transcript + SAVE_PROMPT, program.standard_output);
    EXPECT_EQ(read_file(folder / "library.bmp"), read_file(folder / "program.bmp"));
    EXPECT_EQ(
        conversion.warnings,
        std::vector<std::string>{"RLE8 compression; linefill reads uncompressed pixels, so the result will be wrong"});
}

TEST_F(Library, ReadsAndWritesTheProgramsLayout)
{
    const ByteGrid grid = scattered_drawing(3, 7, 13);
    const std::vector<uint8_t> samples = flattened(grid);
    linefill::write_bitmap((folder / "written.bmp").string(), view_of(samples, 7, 13));
    EXPECT_EQ(read_file(folder / "written.bmp"), bmp_bytes(grid));

    Bytes cut = bmp_bytes(grid);
    cut.resize(1078 + 16 * 3 + 5);  // three whole rows (the bottom ones) and five pixels of the fourth
    write_file(folder / "cut.bmp", cut);
    const linefill::Bitmap read = linefill::read_bitmap((folder / "cut.bmp").string());
    EXPECT_EQ(read.missing_pixels, 7 * 13 - 3 * 13 - 5);
    EXPECT_EQ(read.pixels[6 * 13], grid[6][0]);
    EXPECT_EQ(read.pixels[0], 255);
    EXPECT_EQ(read.warnings, std::vector<std::string>{"holds 3 of 7 rows; the missing rows are written white"});
}

TEST_F(Library, FailsWithTheProgramsMessages)
{
    const auto message_of = [](const auto& call) -> std::string {
        try {
            call();
        } catch (const linefill::Error& error) {
            return error.what();
        }
        return "no error";
    };
    write_file(folder / "text.bmp", {'h', 'i'});
    const std::vector<uint8_t> samples(4, 0);
    const std::string missing = (folder / "missing.bmp").string();
    const std::string text = (folder / "text.bmp").string();
    const std::string nowhere = (folder / "nowhere" / "out.bmp").string();
    EXPECT_EQ(message_of([&] { linefill::read_bitmap(missing); }), "Cannot open file...<" + missing + ">");
    EXPECT_EQ(message_of([&] { linefill::fill_file(text, nowhere); }), text + " is not a bitmap file.");
    EXPECT_EQ(message_of([&] { linefill::write_bitmap(nowhere, view_of(samples, 2, 2)); }),
              "Cannot write file...<" + nowhere + ">");
    EXPECT_EQ(message_of([&] {
                  linefill::fill(linefill::GrayView{samples.data(), 70000, 1, 70000});
              }),
              "linefill fills pictures of 0 to 65535 rows and columns, not 70000 x 1");
    EXPECT_FALSE(fs::exists(folder / "nowhere"));
}

// A symbolic link is the file it points to, existing or not yet; nothing is read or written.
TEST_F(Library, RefusesTwoNamesForOneFile)
{
    write_file(folder / "in.bmp", bmp_bytes(boxed_regions_picture(2, 2)));
    fs::create_symlink("in.bmp", folder / "link.bmp");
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
    for (const auto& clash : clashes) {
        try {
            linefill::fill_file(input, clash.output, clash.files);
            ADD_FAILURE() << "no error for " << clash.message;
        } catch (const linefill::Error& error) {
            EXPECT_EQ(error.what(), clash.message);
        }
    }
    EXPECT_EQ(folder_entries(folder), before);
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
    std::vector<linefill::Filled> together(pictures.size());
    std::vector<std::thread> threads;
    for (size_t index = 0; index < pictures.size(); ++index)
        threads.emplace_back([&, index] { together[index] = linefill::fill(view_of(pictures[index], 120, 150)); });
    for (std::thread& thread : threads) thread.join();
    for (size_t index = 0; index < pictures.size(); ++index) {
        EXPECT_EQ(together[index].pixels, alone[index].pixels);
        EXPECT_EQ(together[index].report.transcript, alone[index].report.transcript);
    }
}

}  // namespace

// The built program as a user meets it: names typed on standard input, the console transcript
// byte for byte, the exit status and the written file, for a small line drawing whose filled
// result is worked out by hand below, and for every way a run can end early.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/bmp_files.h"
#include "tests/support/named_cases.h"
#include "tests/support/program_in_folder.h"
#include "tests/support/run_binary.h"

using namespace linefill::detail;

namespace {

namespace fs = std::filesystem;

// "(2).輸出各區域(編號 及 面積)" and "(3).圈選物體 並計錄周長 Contour" in Big5.
const std::string LABELLING_HEADING_BYTES =
    "\x28\x32\x29\x2E\xBF\xE9\xA5\x58\xA6\x55\xB0\xCF\xB0\xEC\x28\xBD\x73\xB8\xB9\x20\xA4\xCE\x20\xAD\xB1\xBF\x6E\x29";
const std::string CONTOUR_HEADING_BYTES =
    "\x28\x33\x29\x2E\xB0\xE9\xBF\xEF\xAA\xAB\xC5\xE9\x20\xA8\xC3\xAD\x70\xBF\xFD\xA9\x50\xAA\xF8\x20\x43\x6F\x6E\x74"
    "\x6F\x75\x72";

// A frame of gray lines, 200 ('A') at the top, the right and most of the bottom, 80 ('C') down
// the left side and along the bottom-left, with a divider of 200 in column 5. Left of the
// divider lies region 1, bordered by 200 and 80; right of it region 2, bordered by 200 only.
const std::map<char, uint8_t> GRAYS = {{'.', 0}, {'A', 200}, {'C', 80}};
const std::vector<std::string> DRAWING = {
    "AAAAAAAAAAAAA", "C....A......A", "C....A......A", "C....A......A",
    "C....A......A", "C....A......A", "C....A......A", "CCCCCAAAAAAAA",
};
// Region 2 takes 200. Region 1 keeps 0 and each of its pixels takes the nearest positive pixel
// in its row or column, left before right before below before above at equal distance: the
// left column (80) at distance = column, the divider (200) at 5 - column, the bottom row (80)
// at 7 - row, the top row (200) at row. So (1,1) takes 80 from the left rather than 200 from
// above, (1,2) 200 from above, (6,2) and (6,3) 80 from below, and (6,4) 200 from the right.
const std::vector<std::string> FILLED_DRAWING = {
    "AAAAAAAAAAAAA", "CCAAAAAAAAAAA", "CCCAAAAAAAAAA", "CCCAAAAAAAAAA",
    "CCCAAAAAAAAAA", "CCCAAAAAAAAAA", "CCCCAAAAAAAAA", "CCCCCAAAAAAAA",
};
// The walk of region 1 meets 200 above and right of it and 80 left of and below it; that of
// region 2 meets only 200. Neither meets black.
const std::string DRAWING_REPORT = LABELLING_HEADING_BYTES + "\nRegion No.=2\n" + CONTOUR_HEADING_BYTES +
                                   "\nMax_Label_Number=2\n"
                                   "L_NO=1 2 0\n"
                                   "L_NO=2 1 0\n"
                                   "e_boundry=Max_L_NO=2\n"
                                   "mf_region[1]=0\n"
                                   "mf_region[2]=200\n"
                                   "re_focus..Max_L_NO=2\n";
const std::string DRAWING_TRANSCRIPT = OPEN_PROMPT + DRAWING_REPORT + SAVE_PROMPT;

Bytes drawing_file() { return bmp_bytes(grid_from_strings(DRAWING, GRAYS)); }
Bytes filled_drawing_file() { return bmp_bytes(grid_from_strings(FILLED_DRAWING, GRAYS)); }

using EndToEnd = ProgramInFolder;

struct DialogueCase : NamedCase {
    std::string typed;
    std::string output_name;
};

class Dialogue : public EndToEnd, public testing::WithParamInterface<DialogueCase> {};

TEST_P(Dialogue, FillsTheDrawingAndWritesIt)
{
    write_file(folder / "drawing.bmp", drawing_file());
    const ProgramRun result = run(GetParam().typed);
    EXPECT_EQ(result.standard_output, DRAWING_TRANSCRIPT);
    EXPECT_EQ(result.exit_status, 0);
    EXPECT_EQ(read_file(folder / GetParam().output_name), filled_drawing_file());
}

INSTANTIATE_TEST_SUITE_P(
    Answers, Dialogue,
    testing::Values(DialogueCase{"one_name_a_line", "drawing.bmp\nfilled.bmp\n", "filled.bmp"},
                    DialogueCase{"both_names_on_one_line", "drawing.bmp filled.bmp\n", "filled.bmp"},
                    DialogueCase{"blanks_around_and_no_last_line_end", " \t\ndrawing.bmp\n\n\t filled.bmp",
                                 "filled.bmp"},
                    DialogueCase{"output_over_the_input", "drawing.bmp drawing.bmp\n", "drawing.bmp"}),
    testing::PrintToStringParamName());

TEST_F(EndToEnd, TakesNamesLongerThan99CharactersWhole)
{
    const std::string long_folder = std::string(120, 'd') + "/" + std::string(120, 'e');
    fs::create_directories(folder / long_folder);
    const std::string input_name = long_folder + "/drawing.bmp";
    const std::string output_name = long_folder + "/" + std::string(100, 'f') + ".bmp";
    write_file(folder / input_name, drawing_file());

    const ProgramRun result = run(input_name + "\n" + output_name + "\n");
    EXPECT_EQ(result.standard_output, DRAWING_TRANSCRIPT);
    EXPECT_EQ(result.exit_status, 0);
    EXPECT_EQ(read_file(folder / output_name), filled_drawing_file());
    EXPECT_EQ(folder_entries(folder).size(), 4u) << "two folders, the input and the output, and nothing else";
}

TEST_F(EndToEnd, ReadsAFileThatEndsAfterTheHeightWithEveryPixelMissing)
{
    // 3 x 2 pixels claimed, none stored: every sample is -1, no pixel is black, and -1 is
    // stored as 255.
    Bytes header = bmp_bytes(ByteGrid{{1, 2, 3}, {4, 5, 6}});
    header.resize(24);
    write_file(folder / "cut.bmp", header);

    const ProgramRun result =
        run("cut.bmp out.bmp\n",
            "linefill: cut.bmp: holds 0 of 2 rows; the missing rows are written white" + README_POINTER);
    EXPECT_EQ(result.standard_output,
              OPEN_PROMPT + LABELLING_HEADING_BYTES + "\nRegion No.=0\n" + CONTOUR_HEADING_BYTES +
                  "\nMax_Label_Number=0\ne_boundry=Max_L_NO=0\nre_focus..Max_L_NO=0\n" + SAVE_PROMPT);
    EXPECT_EQ(result.exit_status, 0);
    EXPECT_EQ(read_file(folder / "out.bmp"), bmp_bytes(ByteGrid{{255, 255, 255}, {255, 255, 255}}));
}

struct FailureCase : NamedCase {
    std::map<std::string, Bytes> files;  // what the folder holds before the run
    std::optional<std::string> typed;    // nullopt: standard input closed
    std::string transcript;
    std::string warnings = "";  // what standard error shows
};

class Failure : public EndToEnd, public testing::WithParamInterface<FailureCase> {};

TEST_P(Failure, PrintsOneMessageEndsWithStatus1AndLeavesTheFilesAlone)
{
    const FailureCase& example = GetParam();
    if (example.transcript.find("Not enough memory") != std::string::npos && !largest_picture_refused())
        GTEST_SKIP() << "this machine's free memory holds the picture";
    for (const auto& [name, bytes] : example.files) write_file(folder / name, bytes);
    ProgramStart start;
    start.standard_input = example.typed;
    const ProgramRun result = run_linefill_in_16_gib(folder, start);
    EXPECT_FALSE(result.timed_out);
    EXPECT_EQ(result.standard_error, example.warnings);
    EXPECT_EQ(result.standard_output, example.transcript);
    EXPECT_EQ(result.exit_status, 1);
    FolderEntries untouched;
    for (const auto& [name, bytes] : example.files) untouched[name] = bytes;
    EXPECT_EQ(folder_entries(folder), untouched);
}

Bytes first_bytes_of_drawing(size_t count)
{
    Bytes bytes = drawing_file();
    bytes.resize(count);
    return bytes;
}

Bytes with_signature(uint8_t first, uint8_t second)
{
    Bytes bytes = drawing_file();
    bytes[0] = first;
    bytes[1] = second;
    return bytes;
}

Bytes claiming_65535_by_65535()
{
    BmpFields fields;
    fields.width = 65535;
    fields.height = 65535;
    return bmp_bytes(ByteGrid{{0, 0}, {0, 0}}, fields);
}

// What linefill says on standard error of a file in no format it reads.
const std::string FORMATS_READ = "linefill reads BMP, PNG, JPEG, TIFF and PGM/PPM (P2, P3, P5, P6) pictures.";

// A word stops being read at 4096 bytes, and the message shows those.
const std::string LONG_NAME(5000, 'n');
const std::string LONG_NAME_AS_READ(4096, 'n');
const std::string NAME_WITH_A_ZERO_BYTE = std::string("drawing.bmp\0x", 13);

INSTANTIATE_TEST_SUITE_P(
    Runs, Failure,
    testing::Values(
        FailureCase{"missing_input", {}, "missing.bmp\n", OPEN_PROMPT + "Cannot open file...<missing.bmp>\n"},
        FailureCase{"input_name_of_5000_characters",
                    {},
                    LONG_NAME + "\n",
                    OPEN_PROMPT + "Cannot open file...<" + LONG_NAME_AS_READ + ">\n"},
        FailureCase{"input_name_holding_a_zero_byte",
                    {{"drawing.bmp", drawing_file()}},
                    NAME_WITH_A_ZERO_BYTE + " out.bmp\n",
                    OPEN_PROMPT + "Cannot open file...<drawing.bmp>\n"},
        FailureCase{"output_name_holding_a_zero_byte",
                    {{"drawing.bmp", drawing_file()}},
                    "drawing.bmp " + NAME_WITH_A_ZERO_BYTE + "\n",
                    DRAWING_TRANSCRIPT + "Cannot write file...<drawing.bmp>\n"},
        FailureCase{"no_input_name", {}, "", OPEN_PROMPT + "Cannot open file...<>\n"},
        FailureCase{"only_blanks_typed", {}, " \n\t\n", OPEN_PROMPT + "Cannot open file...<>\n"},
        FailureCase{"input_closed", {}, std::nullopt, OPEN_PROMPT + "Cannot open file...<>\n"},
        FailureCase{"another_format",
                    {{"picture.png", {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13, 'I', 'H',
                                      'D',  'R', 0,   0,   0,    2,    0,    0,    0, 2, 8, 0,  0,   0}}},
                    "picture.png\n",
                    OPEN_PROMPT + "picture.png is not a bitmap file.\n",
                    "linefill: picture.png: libpng: Read Error.\n"},
        FailureCase{"second_letter_wrong",
                    {{"bad.bmp", with_signature('B', 'N')}},
                    "bad.bmp\n",
                    OPEN_PROMPT + "bad.bmp is not a bitmap file.\n",
                    "linefill: bad.bmp: " + FORMATS_READ + "\n"},
        FailureCase{"empty_file",
                    {{"empty.bmp", {}}},
                    "empty.bmp\n",
                    OPEN_PROMPT + "empty.bmp is not a bitmap file.\n",
                    "linefill: empty.bmp: " + FORMATS_READ + "\n"},
        FailureCase{"ends_inside_the_height",
                    {{"cut.bmp", first_bytes_of_drawing(23)}},
                    "cut.bmp\n",
                    OPEN_PROMPT + "cut.bmp is not a bitmap file.\n"},
        FailureCase{"picture_too_large_for_memory",
                    {{"huge.bmp", claiming_65535_by_65535()}},
                    "huge.bmp\n",
                    OPEN_PROMPT + "Not enough memory for a picture of 65535 x 65535 pixels...<huge.bmp>\n",
                    "linefill: huge.bmp: holds 0 of 65535 rows; the missing rows are written white" + README_POINTER},
        FailureCase{"output_in_a_missing_folder",
                    {{"drawing.bmp", drawing_file()}},
                    "drawing.bmp\nnowhere/out.bmp\n",
                    DRAWING_TRANSCRIPT + "Cannot write file...<nowhere/out.bmp>\n"},
        FailureCase{"output_name_of_5000_characters",
                    {{"drawing.bmp", drawing_file()}},
                    "drawing.bmp " + LONG_NAME + "\n",
                    DRAWING_TRANSCRIPT + "Cannot write file...<" + LONG_NAME_AS_READ + ">\n"},
        FailureCase{"output_on_a_full_device",
                    {{"drawing.bmp", drawing_file()}},
                    "drawing.bmp\n/dev/full\n",
                    DRAWING_TRANSCRIPT + "Cannot write file...</dev/full>\n"},
        FailureCase{"input_ends_before_the_output_name",
                    {{"drawing.bmp", drawing_file()}},
                    "drawing.bmp\n",
                    DRAWING_TRANSCRIPT + "Cannot write file...<>\n"},
        FailureCase{"input_ends_right_after_the_input_name",
                    {{"drawing.bmp", drawing_file()}},
                    "drawing.bmp",
                    DRAWING_TRANSCRIPT + "Cannot write file...<>\n"}),
    testing::PrintToStringParamName());

}  // namespace

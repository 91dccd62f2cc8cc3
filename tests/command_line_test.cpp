// The program's arguments: two names convert exactly as the same names typed at the prompts
// would, for a normal run and for each way a run can fail; the options; every other use is
// refused with status 2 before any file is touched or any input read.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/bmp_files.h"
#include "tests/support/named_cases.h"
#include "tests/support/program_in_folder.h"
#include "tests/support/run_binary.h"

using namespace linefill::detail;

namespace {

namespace fs = std::filesystem;

// Eight by five pixels: a one-pixel outline of gray 90 round 18 ground pixels, 6 across and 3
// down. With a single line gray the area inside can take nothing but 90, which is why the runs
// below are given one_gray_line with 90.
Bytes ring_drawing()
{
    return bmp_bytes(
        grid_from_strings({"AAAAAAAA", "A......A", "A......A", "A......A", "AAAAAAAA"}, {{'.', 0}, {'A', 90}}));
}

// make_files runs once for each of the two folders, so it must write the same files both times;
// exit_status is what both runs must end with.
struct SameRunCase : NamedCase {
    std::function<void(const fs::path&)> make_files;
    std::string input_name;
    std::string output_name;
    int exit_status;
};

class NamesAsArguments : public ProgramInFolder, public testing::WithParamInterface<SameRunCase> {};

// Each way runs in a folder of its own made alike; the two must print, leave and end the same.
TEST_P(NamesAsArguments, RunExactlyAsTheSameNamesTyped)
{
    const SameRunCase& example = GetParam();
    const fs::path typed_folder = folder / "typed";
    const fs::path given_folder = folder / "given";
    // Two folders keep the runs apart: output_over_the_input replaces its own in.bmp, and in a
    // shared folder the second run would read the first one's result.
    for (const fs::path& each : {typed_folder, given_folder}) {
        fs::create_directory(each);
        example.make_files(each);
    }
    ProgramStart typed;
    // A blank parts the typed names, so the names in this suite must hold none; names with blanks
    // are tested as arguments further down.
    typed.standard_input = example.input_name + " " + example.output_name + "\n";
    ProgramStart given;
    given.arguments = {example.input_name, example.output_name};
    const ProgramRun typed_run = run_linefill(typed_folder, typed);
    const ProgramRun given_run = run_linefill(given_folder, given);

    // Checking the status against the table as well as against the typed run catches a mistake
    // that both ways share.
    EXPECT_EQ(given_run.exit_status, example.exit_status);
    EXPECT_EQ(given_run.exit_status, typed_run.exit_status);
    EXPECT_EQ(given_run.standard_output, typed_run.standard_output);
    EXPECT_EQ(given_run.standard_error, typed_run.standard_error);
    EXPECT_EQ(folder_entries(given_folder), folder_entries(typed_folder));
    // A run given its names has nothing to ask, yet it must print the opening prompt too, or its
    // output would differ from the typed run's.
    EXPECT_TRUE(given_run.standard_output.starts_with(OPEN_PROMPT)) << given_run.standard_output;
}

void ring_as(const fs::path& folder, const std::string& name) { write_file(folder / name, ring_drawing()); }

// The header claims width by height pixels while the data is that of a 2 by 2 grid. So 10000 x
// 10000 promises 100,000,000 pixels that the file does not hold, and 65535 x 65535 promises
// 4,294,836,225.
Bytes claiming(uint32_t width, uint32_t height)
{
    BmpFields fields;
    fields.width = width;
    fields.height = height;
    return bmp_bytes(ByteGrid{{0, 0}, {0, 0}}, fields);
}

// The failing cases end with status 1, not the 2 of a misuse: the arguments are well formed and
// the work fails. On Linux, writing to /dev/full fails for want of space, and 5000 characters are
// more than the 255 bytes a file name may have there.
INSTANTIATE_TEST_SUITE_P(
    Runs, NamesAsArguments,
    testing::Values(
        SameRunCase{"normal_run", [](const fs::path& f) { ring_as(f, "in.bmp"); }, "in.bmp", "out.bmp", 0},
        SameRunCase{"output_over_the_input", [](const fs::path& f) { ring_as(f, "in.bmp"); }, "in.bmp", "in.bmp", 0},
        SameRunCase{"missing_input", [](const fs::path&) {}, "missing.bmp", "out.bmp", 1},
        SameRunCase{"not_a_bitmap",
                    [](const fs::path& f) {
                        // A bitmap starts with the bytes 'B' and 'M', so these two must be turned
                        // down for the file's content although its name ends in .bmp.
                        write_file(f / "in.bmp", {'P', '6'});
                    },
                    "in.bmp", "out.bmp", 1},
        SameRunCase{"warned_layout",
                    [](const fs::path& f) {
                        Bytes bytes = ring_drawing();
                        // Offset 28 of a BMP file holds the bits per pixel, in two bytes. The
                        // pixel data stays as ring_drawing laid it out, and the case expects the
                        // picture to be converted all the same, with status 0.
                        put_little_endian(bytes, 28, 24, 2);
                        write_file(f / "in.bmp", bytes);
                    },
                    "in.bmp", "out.bmp", 0},
        SameRunCase{"too_large_for_memory", [](const fs::path& f) { write_file(f / "in.bmp", claiming(65535, 65535)); },
                    "in.bmp", "out.bmp", 1},
        SameRunCase{"cut_short", [](const fs::path& f) { write_file(f / "in.bmp", claiming(10000, 10000)); }, "in.bmp",
                    "out.bmp", 1},
        SameRunCase{"output_in_a_missing_folder", [](const fs::path& f) { ring_as(f, "in.bmp"); }, "in.bmp",
                    "nowhere/out.bmp", 1},
        SameRunCase{"output_a_folder",
                    [](const fs::path& f) {
                        // The input is good, so the failure can come from the output name alone,
                        // which a folder already has.
                        ring_as(f, "in.bmp");
                        fs::create_directory(f / "out");
                    },
                    "in.bmp", "out", 1},
        SameRunCase{"output_on_a_full_device", [](const fs::path& f) { ring_as(f, "in.bmp"); }, "in.bmp", "/dev/full",
                    1},
        SameRunCase{"input_name_too_long", [](const fs::path&) {}, std::string(5000, 'n'), "out.bmp", 1},
        SameRunCase{"output_name_too_long", [](const fs::path& f) { ring_as(f, "in.bmp"); }, "in.bmp",
                    std::string(5000, 'o'), 1}),
    testing::PrintToStringParamName());

using CommandLine = ProgramInFolder;

// The loop "ls *.bmp | while read f; do linefill "$f" "filled_$f"; done": the loop's other names
// wait on standard input, and reading them would overwrite c.bmp.
TEST_F(CommandLine, NamesGivenLeaveStandardInputUnread)
{
    for (const char* name : {"a.bmp", "b.bmp", "c.bmp"}) ring_as(folder, name);
    ProgramStart start;
    start.arguments = {"a.bmp", "filled_a.bmp"};
    start.standard_input = "b.bmp\nc.bmp\n";
    const ProgramRun result = run(start, one_gray_line("a.bmp", 90));
    EXPECT_EQ(result.exit_status, 0);
    // A filled ring differs from the drawing, since its inside turns from 0 to 90, so equality
    // shows that c.bmp was not written as an output.
    EXPECT_EQ(read_file(folder / "c.bmp"), ring_drawing());
    // The size alone is compared: filling keeps the dimensions but changes the pixels.
    EXPECT_EQ(read_file(folder / "filled_a.bmp").size(), ring_drawing().size());
    EXPECT_EQ(folder_entries(folder).size(), 4u);
}

TEST_F(CommandLine, NamesWithBlanksAndALeadingDashAreTakenWhole)
{
    ring_as(folder, "-my drawing.bmp");
    ring_as(folder, "notes.txt");
    // After "--" a word with a leading dash is a name, not an option. Split at its blanks, the
    // output name would give x.bmp, notes.txt and .bmp; notes.txt is made beforehand so that a
    // name cut apart there shows as a changed file.
    const ProgramRun result =
        run_with_names({"--", "-my drawing.bmp", "x.bmp notes.txt .bmp"}, one_gray_line("-my drawing.bmp", 90));
    EXPECT_EQ(result.exit_status, 0);
    EXPECT_EQ(read_file(folder / "notes.txt"), ring_drawing());
    EXPECT_TRUE(fs::exists(folder / "x.bmp notes.txt .bmp"));
}

TEST_F(CommandLine, HelpAndVersionPrintOnStandardOutputAndEndWith0)
{
    for (const char* option : {"-h", "--help"}) {
        const ProgramRun help = run_with_names({option});
        EXPECT_EQ(help.exit_status, 0);
        EXPECT_TRUE(
            help.standard_output.starts_with("Usage: linefill [--clean] [--close-gaps N] [--ink] [--strict] "
                                             "[--whole-borders] [--utf8] [--progress | --quiet] "
                                             "[--explain FILE.png] [--regions FILE.csv] [INPUT OUTPUT]\n"))
            << help.standard_output;
        EXPECT_NE(help.standard_output.find("--version"), std::string::npos);
        // LINEFILL_README here and LINEFILL_VERSION below are joined to the neighbouring literals
        // while compiling, so both macros must be string literals.
        EXPECT_NE(help.standard_output.find("(the legend is \"See why\" in " LINEFILL_README ")\n"), std::string::npos)
            << help.standard_output;
    }
    const ProgramRun version = run_with_names({"--version"});
    EXPECT_EQ(version.exit_status, 0);
    EXPECT_EQ(version.standard_output, "linefill " LINEFILL_VERSION "\n");
    EXPECT_TRUE(folder_entries(folder).empty());
}

// The reason is the middle of the message; the test puts "linefill: " before it and the usage line
// after it.
struct MisuseCase : NamedCase {
    std::vector<std::string> arguments;
    std::string reason;
};

class Misuse : public ProgramInFolder, public testing::WithParamInterface<MisuseCase> {};

// Standard input holds names that would overwrite victim.bmp if it were read.
TEST_P(Misuse, IsRefusedWithStatus2TouchingNothing)
{
    ring_as(folder, "in.bmp");
    write_file(folder / "victim.bmp", {'k', 'e', 'e', 'p'});
    // Taken after both files are written and before the run, so a later difference is the
    // program's doing.
    const FolderEntries before = folder_entries(folder);
    ProgramStart start;
    start.arguments = GetParam().arguments;
    start.standard_input = "in.bmp victim.bmp\n";
    const ProgramRun result = run(
        start, "linefill: " + GetParam().reason +
                   "\nUsage: linefill [--clean] [--close-gaps N] [--ink] [--strict] [--whole-borders] [--utf8] "
                   "[--progress | --quiet] [--explain FILE.png] [--regions FILE.csv] [INPUT OUTPUT]  (linefill --help "
                   "tells more)\n");
    EXPECT_EQ(result.exit_status, 2);
    EXPECT_EQ(result.standard_output, "");
    EXPECT_EQ(folder_entries(folder), before);
}

// Two names count as one file even when spelled differently, as ./in.bmp and in.bmp, and before
// the file exists, as with x.bmp and why. A lone "--" is no name, so {"--", "in.bmp"} counts as
// one. Options may stand between the names, as the second --progress does in progress_twice.
INSTANTIATE_TEST_SUITE_P(
    Uses, Misuse,
    testing::Values(
        MisuseCase{"one_name", {"in.bmp"}, "one name given; give both INPUT and OUTPUT"},
        MisuseCase{"three_names", {"in.bmp", "victim.bmp", "x.bmp"}, "3 names given; give only INPUT and OUTPUT"},
        MisuseCase{"unknown_option", {"-x", "in.bmp", "victim.bmp"}, "unknown option '-x'"},
        MisuseCase{"progress_and_quiet",
                   {"--quiet", "--progress", "in.bmp", "victim.bmp"},
                   "--progress and --quiet ask for opposite things; give one"},
        MisuseCase{
            "progress_twice", {"--progress", "in.bmp", "--progress", "victim.bmp"}, "option '--progress' given twice"},
        MisuseCase{"quiet_with_a_value", {"--quiet=yes", "in.bmp", "victim.bmp"}, "option '--quiet' takes no value"},
        MisuseCase{"unknown_long_option", {"in.bmp", "--force", "victim.bmp"}, "unknown option '--force'"},
        MisuseCase{"whole_borders_twice",
                   {"--whole-borders", "--whole-borders", "in.bmp", "x.bmp"},
                   "option '--whole-borders' given twice"},
        MisuseCase{"whole_borders_with_a_value",
                   {"--whole-borders=yes", "in.bmp", "x.bmp"},
                   "option '--whole-borders' takes no value"},
        MisuseCase{"only_the_end_of_options", {"--", "in.bmp"}, "one name given; give both INPUT and OUTPUT"},
        MisuseCase{
            "an_empty_explanation_name", {"--explain", "", "in.bmp", "x.bmp"}, "option '--explain' needs a FILE"},
        MisuseCase{"an_empty_table_name", {"--regions", "", "in.bmp", "x.bmp"}, "option '--regions' needs a FILE"},
        MisuseCase{"the_explanation_over_the_input",
                   {"--explain", "./in.bmp", "in.bmp", "x.bmp"},
                   "INPUT and --explain name the same file"},
        MisuseCase{"the_table_over_the_input",
                   {"--regions", "in.bmp", "in.bmp", "x.bmp"},
                   "INPUT and --regions name the same file"},
        MisuseCase{"the_explanation_over_the_output",
                   {"--explain", "victim.bmp", "in.bmp", "victim.bmp"},
                   "OUTPUT and --explain name the same file"},
        MisuseCase{"the_table_over_a_new_output",
                   {"--regions", "./x.bmp", "in.bmp", "x.bmp"},
                   "OUTPUT and --regions name the same file"},
        MisuseCase{"the_explanation_and_the_table_one_new_file",
                   {"--explain", "why", "--regions", "./why", "in.bmp", "x.bmp"},
                   "--explain and --regions name the same file"}),
    testing::PrintToStringParamName());

}  // namespace

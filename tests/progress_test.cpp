// The progress line on standard error: with --progress it names every step and is cleared at the
// end of the run, also of a failing one, and before a warning, and standard output stays byte for byte the run without
// it; without options it shows only on a terminal (a pseudo-terminal here), there only once a
// run has lasted a second, and never with --quiet.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "library/pipeline.h"
#include "tests/support/bmp_files.h"
#include "tests/support/named_cases.h"
#include "tests/support/program_in_folder.h"
#include "tests/support/run_binary.h"

using namespace linefill::detail;

namespace {

namespace fs = std::filesystem;

const std::string CLEARED = "\r\033[K";

Bytes ring_drawing()
{
    return bmp_bytes(
        grid_from_strings({"AAAAAAAA", "A......A", "A......A", "A......A", "AAAAAAAA"}, {{'.', 0}, {'A', 90}}));
}

// The steps of a run without the explanation: the header, the pixels, the preparation, the
// stages, the write, the closing and the placing of the output.
std::vector<std::string> run_steps()
{
    std::vector<std::string> steps = {"read_bitmap_header", "read_bitmap_pixels", "prepare_drawing"};
    for (const Stage& stage : image_stages()) steps.push_back(stage.name);
    steps.insert(steps.end(), {"write_bitmap", "close_files", "place_output"});
    return steps;
}

// Each drawing of the line in turn for the run's steps from first to drawn, as "\r" begins and
// "\033[K" ends it. The line names the picture as the other lines on standard error do: by the
// input's name, and by the output's once it has been given.
std::string drawings(size_t drawn, const std::string& output_name, size_t first = 1,
                     const std::string& input_name = "in.bmp")
{
    const std::vector<std::string> steps = run_steps();
    std::string lines;
    std::string name = input_name;
    for (size_t done = first; done <= drawn; ++done) {
        const std::string& step = steps[done - 1];
        if (step == "write_bitmap") name = output_name;
        lines += "\rlinefill: " + name + ": " + step + " (" + std::to_string(done) + " of " +
                 std::to_string(steps.size()) + " steps, " + std::to_string(done * 100 / steps.size()) + " %)\033[K";
    }
    return lines;
}

// The ring is of one gray, which its warning tells once the preparation's step is drawn: the line
// is cleared for it and drawn again from the next step on. line_end: "\n", or "\r\n" where a
// terminal writes it.
std::string one_gray_warning(int gray = 90, const std::string& input_name = "in.bmp",
                             const std::string& line_end = "\n")
{
    std::string line = one_gray_line(input_name, gray);
    line.pop_back();
    return line + line_end;
}

std::string drawings_with_one_gray(size_t drawn, const std::string& output_name, const std::string& line_end = "\n")
{
    return drawings(3, output_name) + CLEARED + one_gray_warning(90, "in.bmp", line_end) +
           drawings(drawn, output_name, 4);
}

class Progress : public ProgramInFolder {
protected:
    void SetUp() override
    {
        ProgramInFolder::SetUp();
        write_file(folder / "in.bmp", ring_drawing());
    }

    ProgramRun run_program(const std::string& binary, const std::vector<std::string>& arguments)
    {
        ProgramStart start;
        start.arguments = arguments;
        return run_binary(binary, folder, start);
    }

    // What the program writes on standard error when that is a pseudo-terminal.
    std::string terminal_error(const std::string& binary, const std::vector<std::string>& arguments)
    {
        const int terminal = posix_openpt(O_RDWR | O_NOCTTY);
        EXPECT_GE(terminal, 0);
        EXPECT_EQ(grantpt(terminal), 0);
        EXPECT_EQ(unlockpt(terminal), 0);
        const int device = open(ptsname(terminal), O_RDWR | O_NOCTTY);
        EXPECT_GE(device, 0);
        const pid_t process = start_binary(binary, folder, arguments, -1, device);
        close(device);
        // The reads end with EIO once the program, the device's last holder, has ended.
        std::string written;
        char bytes[4096];
        for (ssize_t count; (count = read(terminal, bytes, sizeof bytes)) != 0;) {
            if (count < 0 && errno == EINTR) continue;
            if (count < 0) break;
            written.append(bytes, static_cast<size_t>(count));
        }
        close(terminal);
        EXPECT_EQ(wait_for_exit(process), 0);
        return written;
    }
};

TEST_F(Progress, ProgressDrawsEveryStepAndEndsClearedWithStandardOutputUntouched)
{
    const ProgramRun plain = run_program(LINEFILL_BINARY, {"in.bmp", "plain.bmp"});
    const ProgramRun eager = run_program(LINEFILL_EAGER_PROGRESS_BINARY, {"--progress", "in.bmp", "eager.bmp"});
    const ProgramRun paced = run_program(LINEFILL_BINARY, {"in.bmp", "--progress", "paced.bmp"});
    ASSERT_EQ(plain.exit_status, 0);
    EXPECT_EQ(plain.standard_error, one_gray_warning());
    EXPECT_EQ(eager.exit_status, 0);
    EXPECT_EQ(eager.standard_error, drawings_with_one_gray(run_steps().size(), "eager.bmp") + CLEARED);
    EXPECT_EQ(eager.standard_output, plain.standard_output);
    // The installed program draws the first step at once and waits 100 ms before the next.
    EXPECT_EQ(paced.exit_status, 0);
    EXPECT_TRUE(paced.standard_error.starts_with("\rlinefill: in.bmp: read_bitmap_header (1 of " +
                                                 std::to_string(run_steps().size()) + " steps, "))
        << paced.standard_error;
    EXPECT_TRUE(paced.standard_error.ends_with(CLEARED)) << paced.standard_error;
    EXPECT_EQ(paced.standard_output, plain.standard_output);
    EXPECT_EQ(read_file(folder / "eager.bmp"), read_file(folder / "plain.bmp"));
    EXPECT_EQ(read_file(folder / "paced.bmp"), read_file(folder / "plain.bmp"));
}

// The write into a folder that does not exist fails after every stage has been drawn; the line
// is cleared before the process ends.
TEST_F(Progress, AFailingRunClearsTheLine)
{
    const ProgramRun plain = run_program(LINEFILL_BINARY, {"in.bmp", "missing/out.bmp"});
    const ProgramRun eager = run_program(LINEFILL_EAGER_PROGRESS_BINARY, {"--progress", "in.bmp", "missing/out.bmp"});
    ASSERT_EQ(plain.exit_status, 1);
    EXPECT_EQ(eager.exit_status, 1);
    EXPECT_EQ(eager.standard_output, plain.standard_output);
    EXPECT_EQ(eager.standard_error, drawings_with_one_gray(run_steps().size() - 3, "missing/out.bmp") + CLEARED);
}

// The colours of a PPM are told when its pixels are decoded, after the header's step is drawn:
// the warning starts on a line of its own and the drawing goes on after it.
TEST_F(Progress, AWarningStartsOnAClearedLine)
{
    std::string ring = "P3\n4 4\n255\n";
    for (int32_t pixel = 0; pixel < 16; ++pixel)
        ring += pixel == 5 || pixel == 6 || pixel == 9 || pixel == 10 ? "0 0 0\n" : "90 0 0\n";
    write_file(folder / "in.ppm", Bytes(ring.begin(), ring.end()));
    const ProgramRun eager = run_program(LINEFILL_EAGER_PROGRESS_BINARY, {"--progress", "in.ppm", "out.bmp"});
    EXPECT_EQ(eager.exit_status, 0);
    EXPECT_EQ(eager.standard_error,
              drawings(1, "out.bmp", 1, "in.ppm") + CLEARED +
                  "linefill: in.ppm: colours taken as gray by luma: lines of different colours with one gray merge" +
                  README_POINTER + drawings(3, "out.bmp", 2, "in.ppm") + CLEARED + one_gray_warning(27, "in.ppm") +
                  drawings(run_steps().size(), "out.bmp", 4, "in.ppm") + CLEARED);
}

struct TerminalCase : NamedCase {
    std::string binary;
    std::vector<std::string> options;
    bool drawn;
};

class ProgressOnATerminal : public Progress, public testing::WithParamInterface<TerminalCase> {};

TEST_P(ProgressOnATerminal, ShowsOnlyForALongRunAndNeverWhenQuiet)
{
    std::vector<std::string> arguments = GetParam().options;
    arguments.insert(arguments.end(), {"in.bmp", "out.bmp"});
    const std::string written = terminal_error(GetParam().binary, arguments);
    EXPECT_EQ(written, GetParam().drawn ? drawings_with_one_gray(run_steps().size(), "out.bmp", "\r\n") + CLEARED
                                        : one_gray_warning(90, "in.bmp", "\r\n"));
    EXPECT_EQ(read_file(folder / "out.bmp").size(), ring_drawing().size());
}

INSTANTIATE_TEST_SUITE_P(Runs, ProgressOnATerminal,
                         testing::Values(
                             // The test build starts drawing at once, as the installed program does after a second.
                             TerminalCase{"a_long_run", LINEFILL_EAGER_PROGRESS_BINARY, {}, true},
                             TerminalCase{"a_long_run_quiet", LINEFILL_EAGER_PROGRESS_BINARY, {"--quiet"}, false},
                             TerminalCase{"a_run_of_less_than_a_second", LINEFILL_BINARY, {}, false}),
                         testing::PrintToStringParamName());

}  // namespace

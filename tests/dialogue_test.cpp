// The dialogue as a person at the console has it: the program has shown its whole report and the
// save prompt before it waits for the second name, although its lines go through a buffer.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <string>

#include "tests/support/bmp_files.h"
#include "tests/support/program_in_folder.h"
#include "tests/support/run_binary.h"

using namespace linefill::detail;

namespace {

using ConsoleDialogue = ProgramInFolder;

TEST_F(ConsoleDialogue, ShowsTheReportAndTheSavePromptBeforeReadingTheSecondName)
{
    write_file(folder / "in.bmp", bmp_bytes(grid_from_strings({"AAAAAAA", "A.....A", "A.....A", "A.....A", "AAAAAAA"},
                                                              {{'.', 0}, {'A', 90}})));
    int input[2];
    int output[2];
    ASSERT_EQ(pipe2(input, O_CLOEXEC), 0);
    ASSERT_EQ(pipe2(output, O_CLOEXEC), 0);
    const pid_t process = start_binary(LINEFILL_BINARY, folder, {}, output[1], -1, input[0]);
    close(input[0]);
    close(output[1]);
    ASSERT_GT(process, 0);
    ASSERT_EQ(write(input[1], "in.bmp\n", 7), 7);

    // The second name is held back until the save prompt has arrived; a program that kept its
    // lines would wait here for ever, so the wait is bounded.
    std::string shown;
    while (!shown.ends_with(SAVE_PROMPT)) {
        pollfd readable{output[0], POLLIN, 0};
        ASSERT_EQ(poll(&readable, 1, 60000), 1) << "waiting after: " << shown;
        char bytes[4096];
        const ssize_t got = read(output[0], bytes, sizeof bytes);
        ASSERT_GT(got, 0) << "standard output ended after: " << shown;
        shown.append(bytes, static_cast<size_t>(got));
    }
    EXPECT_TRUE(shown.starts_with(OPEN_PROMPT));
    EXPECT_NE(shown.find("mf_region[1]=90\nre_focus..Max_L_NO=1\n"), std::string::npos) << shown;

    ASSERT_EQ(write(input[1], "out.bmp\n", 8), 8);
    close(input[1]);
    EXPECT_EQ(wait_for_exit(process), 0);
    close(output[0]);
    EXPECT_TRUE(std::filesystem::exists(folder / "out.bmp"));
}

}  // namespace

// The dialogue as a person at the console has it: when the program waits for a name it has shown
// that name's prompt, and before the save prompt its whole report, although its lines go through
// a buffer. The program is also built with a flusher that waits a minute, longer than the test
// waits for a prompt, so that only the dialogue's own flush can bring the prompt in time.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "tests/support/bmp_files.h"
#include "tests/support/named_cases.h"
#include "tests/support/program_in_folder.h"
#include "tests/support/run_binary.h"

using namespace linefill::detail;

namespace {

struct ConsoleProgram : NamedCase {
    const char* binary;
};

class ConsoleDialogue : public ProgramInFolder, public testing::WithParamInterface<ConsoleProgram> {};

// Reads the program's standard output into shown until it ends with the prompt; a program that
// kept its lines would leave the prompt unseen, so the wait is bounded.
testing::AssertionResult prompt_arrives(int descriptor, std::string& shown, const std::string& prompt)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!shown.ends_with(prompt)) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd readable{descriptor, POLLIN, 0};
        if (left.count() <= 0 || poll(&readable, 1, static_cast<int>(left.count())) != 1)
            return testing::AssertionFailure() << "no prompt in 20 s after: " << shown;
        char bytes[4096];
        const ssize_t got = read(descriptor, bytes, sizeof bytes);
        if (got <= 0) return testing::AssertionFailure() << "standard output ended after: " << shown;
        shown.append(bytes, static_cast<size_t>(got));
    }
    return testing::AssertionSuccess();
}

TEST_P(ConsoleDialogue, ShowsEachPromptAndTheReportBeforeReadingTheName)
{
    write_file(folder / "in.bmp", bmp_bytes(grid_from_strings({"AAAAAAA", "A.....A", "A.....A", "A.....A", "AAAAAAA"},
                                                              {{'.', 0}, {'A', 90}})));
    int input[2];
    int output[2];
    ASSERT_EQ(pipe2(input, O_CLOEXEC), 0);
    ASSERT_EQ(pipe2(output, O_CLOEXEC), 0);
    const pid_t process = start_binary(GetParam().binary, folder, {}, output[1], -1, input[0]);
    close(input[0]);
    close(output[1]);
    ASSERT_GT(process, 0);

    // Each name is held back until its prompt has arrived.
    std::string shown;
    ASSERT_TRUE(prompt_arrives(output[0], shown, OPEN_PROMPT));
    EXPECT_EQ(shown, OPEN_PROMPT);
    ASSERT_EQ(write(input[1], "in.bmp\n", 7), 7);
    ASSERT_TRUE(prompt_arrives(output[0], shown, SAVE_PROMPT));
    EXPECT_NE(shown.find("mf_region[1]=90\nre_focus..Max_L_NO=1\n"), std::string::npos) << shown;

    ASSERT_EQ(write(input[1], "out.bmp\n", 8), 8);
    close(input[1]);
    EXPECT_EQ(wait_for_exit(process), 0);
    close(output[0]);
    EXPECT_TRUE(std::filesystem::exists(folder / "out.bmp"));
}

INSTANTIATE_TEST_SUITE_P(Programs, ConsoleDialogue,
                         testing::Values(ConsoleProgram{"linefill", LINEFILL_BINARY},
                                         ConsoleProgram{"with_a_flusher_that_waits_a_minute",
                                                        LINEFILL_SLOW_FLUSH_BINARY}),
                         testing::PrintToStringParamName());

}  // namespace

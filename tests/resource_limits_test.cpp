// The program where the machine gives little: with no thread to be had (a process limit for an
// unprivileged user) or little address space (ulimit -v), every run ends with the picture a run
// without limits writes or with the memory message, and leaves no temporary file beside them.
#include <gtest/gtest.h>

#include <pwd.h>
#include <unistd.h>

#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "tests/support/bmp_files.h"
#include "tests/support/program_in_folder.h"
#include "tests/support/run_binary.h"

using namespace linefill::detail;

// GCC says so with a macro of its own, clang with a feature test.
#if defined(__SANITIZE_ADDRESS__)
#define LINEFILL_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#define LINEFILL_ADDRESS_SANITIZER __has_feature(address_sanitizer)
#else
#define LINEFILL_ADDRESS_SANITIZER 0
#endif

namespace {

namespace fs = std::filesystem;

constexpr const char* PRLIMIT = "/usr/bin/prlimit";
constexpr const char* SETPRIV = "/usr/bin/setpriv";
constexpr int64_t MEGABYTE = 1 << 20;

class ResourceLimits : public ProgramInFolder {
protected:
    void SetUp() override
    {
        ProgramInFolder::SetUp();
        if (!fs::exists(PRLIMIT)) GTEST_SKIP() << PRLIMIT << " is not installed";
        // Black cells between gray lines: enough rows for every thread a strip, few report lines.
        ByteGrid grid(240, std::vector<uint8_t>(400, 0));
        for (int32_t row = 0; row < 240; ++row)
            for (int32_t column = 0; column < 400; ++column)
                if (row % 40 == 20 || column % 50 == 25)
                    grid[row][column] = static_cast<uint8_t>(60 + column / 50 * 20);
        write_file(folder / "in.bmp", bmp_bytes(grid));
        const ProgramRun unlimited = run_with_names({"in.bmp", "out.bmp"});
        ASSERT_EQ(unlimited.exit_status, 0);
        filled = read_file(folder / "out.bmp");
        fs::remove(folder / "out.bmp");
    }

    // Runs the program through the tools in front of it and checks how it ended; counts the runs
    // that wrote the picture and those that gave the memory message.
    void run_limited(const std::string& binary, std::vector<std::string> arguments, const std::string& limit)
    {
        SCOPED_TRACE(limit);
        ProgramStart start;
        arguments.insert(arguments.end(), {LINEFILL_BINARY, "in.bmp", "out.bmp"});
        start.arguments = arguments;
        const ProgramRun result = run_binary(binary, folder, start);
        ASSERT_FALSE(result.timed_out);
        if (result.exit_status == 0) {
            EXPECT_EQ(read_file(folder / "out.bmp"), filled);
            ++filled_runs;
        } else {
            ASSERT_EQ(result.exit_status, 1) << result.standard_error;
            const std::string message = "Not enough memory for a picture of 400 x 240 pixels...<in.bmp>\n";
            ASSERT_GE(result.standard_output.size(), message.size());
            EXPECT_EQ(result.standard_output.substr(result.standard_output.size() - message.size()), message);
            EXPECT_FALSE(fs::exists(folder / "out.bmp"));
            ++memory_messages;
        }
        for (const fs::directory_entry& entry : fs::directory_iterator(folder))
            EXPECT_TRUE(entry.path().filename() == "in.bmp" || entry.path().filename() == "out.bmp")
                << entry.path().filename() << " is left";
        fs::remove(folder / "out.bmp");
    }

    void report(const char* limits) const
    {
        std::cout << limits << ": " << filled_runs + memory_messages << " runs, " << filled_runs << " filled, "
                  << memory_messages << " gave the memory message\n";
    }

    Bytes filled;
    int filled_runs = 0;
    int memory_messages = 0;
};

// Root is not held to a process limit, so as root the runs are those of the user nobody.
TEST_F(ResourceLimits, NoThreadIsRequired)
{
    std::vector<std::string> as_user;
    std::string binary = PRLIMIT;
    if (geteuid() == 0) {
        const passwd* nobody = getpwnam("nobody");
        if (nobody == nullptr) GTEST_SKIP() << "root is not held to a process limit, and there is no user nobody";
        if (!fs::exists(SETPRIV))
            GTEST_SKIP() << "root is not held to a process limit, and " << SETPRIV << " is missing";
        binary = SETPRIV;
        as_user = {"--reuid=" + std::to_string(nobody->pw_uid), "--regid=" + std::to_string(nobody->pw_gid),
                   "--clear-groups", PRLIMIT};
        fs::permissions(folder, fs::perms::all);
    }
    for (int processes = 1; processes <= 64; ++processes) {
        std::vector<std::string> arguments = as_user;
        arguments.push_back("--nproc=" + std::to_string(processes));
        // The leak check at the end of a sanitized run needs a thread of its own.
        arguments.insert(arguments.end(), {"/usr/bin/env", "ASAN_OPTIONS=detect_leaks=0"});
        run_limited(binary, arguments, "ulimit -u " + std::to_string(processes));
    }
    report("ulimit -u 1 to 64");
}

// Each MB from where the C++ runtime can start up to where every thread's stack fits beside the
// planes, then coarser up to ample room.
TEST_F(ResourceLimits, LittleAddressSpaceIsTheMemoryMessage)
{
#if LINEFILL_ADDRESS_SANITIZER
    GTEST_SKIP() << "the address sanitizer reserves terabytes of address space for its shadow";
#endif
    int64_t floor_megabytes = 1;
    for (; floor_megabytes < 64; ++floor_megabytes) {
        ProgramStart start;
        start.arguments = {"--as=" + std::to_string(floor_megabytes * MEGABYTE), LINEFILL_BINARY, "--version"};
        if (run_binary(PRLIMIT, folder, start).exit_status == 0) break;
    }
    std::vector<int64_t> limits;
    for (int64_t megabytes = floor_megabytes + 2; megabytes <= 40; ++megabytes) limits.push_back(megabytes);
    for (int64_t megabytes = 48; megabytes <= 160; megabytes += 8) limits.push_back(megabytes);
    for (const int64_t megabytes : limits)
        run_limited(PRLIMIT, {"--as=" + std::to_string(megabytes * MEGABYTE)},
                    "ulimit -v " + std::to_string(megabytes * 1024));
    report(("ulimit -v " + std::to_string(limits.front()) + " to 160 MB").c_str());
    EXPECT_GT(memory_messages, 0) << "no limit was tight enough to matter";
    EXPECT_GT(filled_runs, 0);
}

}  // namespace

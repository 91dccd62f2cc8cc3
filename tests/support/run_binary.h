// Running a built program the way a user at a console would, with a working folder, arguments,
// the bytes typed on standard input, and everything it prints captured separately from what it
// reports as its exit status; or started in the background, for tests that act while it runs.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace linefill::detail {

struct ProgramRun {
    std::string standard_output;
    std::string standard_error;
    int exit_status = -1;  // the status passed to exit, or 128 + the signal that ended it
    bool timed_out = false;
};

// Where the program's standard output goes: captured, a pipe whose reader has already gone, or
// a device that refuses every write.
enum class StandardOutput { captured, broken_pipe, full_device };

struct ProgramStart {
    std::vector<std::string> arguments;
    // The bytes the program reads, after which its input is at its end; nullopt starts it with
    // standard input closed.
    std::optional<std::string> standard_input = std::string();
    StandardOutput standard_output = StandardOutput::captured;
    std::chrono::milliseconds timeout = std::chrono::seconds(60);  // then the program is killed
};

ProgramRun run_binary(const std::string& binary, const std::filesystem::path& working_folder,
                      const ProgramStart& start);

// The built program run as on a machine whose memory holds a 16 GiB data segment at most (its
// limit given by prlimit), less than the largest picture a header can claim needs (65535 x 65535
// pixels, some 21.5 GB), so that refusing that picture does not hang on the memory this machine
// has free. Under the address sanitizer, whose shadow memory no such limit leaves room for, it
// runs without one.
ProgramRun run_linefill_in_16_gib(const std::filesystem::path& working_folder, const ProgramStart& start);
// Whether such a run refuses the largest picture for memory: always, but under the address
// sanitizer only while this machine's free memory cannot hold it.
bool largest_picture_refused();

// The program started in the folder with standard input from /dev/null and its output to
// /dev/null, or to and from the descriptors given for them; returns its process id.
pid_t start_binary(const std::string& binary, const std::filesystem::path& working_folder,
                   const std::vector<std::string>& arguments, int stdout_descriptor = -1, int stderr_descriptor = -1,
                   int stdin_descriptor = -1);
// The exit status of a program started that way, as ProgramRun gives it.
int wait_for_exit(pid_t process);

// The linefill program of this build.
ProgramRun run_linefill(const std::filesystem::path& working_folder, const ProgramStart& start);

}  // namespace linefill::detail

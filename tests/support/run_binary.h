// Running a built program the way a user at a console would, with a working folder, the bytes
// typed on standard input, and everything it prints captured separately from what it reports
// as its exit status.
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

struct ProgramRun {
    std::string standard_output;
    std::string standard_error;
    int exit_status = -1;  // the status passed to exit, or 128 + the signal that ended it
    bool timed_out = false;
};

// standard_input: the bytes the program reads, after which its input is at its end; nullopt
// starts it with standard input closed. A program still running after the timeout is killed.
ProgramRun run_binary(const std::string& binary, const std::filesystem::path& working_folder,
                      const std::optional<std::string>& standard_input,
                      std::chrono::milliseconds timeout = std::chrono::seconds(60));

// The same for the linefill program of this build.
ProgramRun run_linefill(const std::filesystem::path& working_folder, const std::optional<std::string>& standard_input);

// A test fixture for runs of the built program: each test gets an empty folder of its own to
// work in, and every run is expected to end in time and to print on standard error only what the
// test expects there (nothing, unless it says otherwise). Also the prompts every transcript
// holds and a snapshot of the folder, to show which files a run touched.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/bmp_files.h"
#include "tests/support/run_binary.h"

namespace linefill::detail {

inline const std::string OPEN_PROMPT = "PLEASE ENTER THE OPEN FILENAME::\n";
inline const std::string SAVE_PROMPT = "PLEASE ENTER THE SAVE FILENAME::\n";
// The end of every layout warning of the program: where its user reads about the layout.
inline const std::string README_POINTER = " (see \"Bring your own picture\" in " LINEFILL_README " or man linefill)\n";

// The warning of a drawing whose lines are all of one gray.
inline std::string one_gray_line(const std::string& name, int gray)
{
    const std::string value = std::to_string(gray);
    return "linefill: " + name + ": every line is gray " + value + ", so every area takes " + value + README_POINTER;
}

// Every file and folder under the folder, by its path relative to it; a folder has no bytes.
using FolderEntries = std::map<std::string, std::optional<Bytes>>;
FolderEntries folder_entries(const std::filesystem::path& folder);

class ProgramInFolder : public testing::Test {
protected:
    void SetUp() override { folder = make_temp_folder(); }
    void TearDown() override { std::filesystem::remove_all(folder); }

    ProgramRun run(const std::optional<std::string>& typed, const std::string& expected_error = "")
    {
        ProgramStart start;
        start.standard_input = typed;
        return run(start, expected_error);
    }

    ProgramRun run_with_names(const std::vector<std::string>& arguments, const std::string& expected_error = "")
    {
        ProgramStart start;
        start.arguments = arguments;
        return run(start, expected_error);
    }

    ProgramRun run(const ProgramStart& start, const std::string& expected_error)
    {
        ProgramRun result = run_linefill(folder, start);
        EXPECT_FALSE(result.timed_out);
        EXPECT_EQ(result.standard_error, expected_error);
        return result;
    }

    std::filesystem::path folder;
};

}  // namespace linefill::detail

// A test fixture for runs of the built program: each test gets an empty folder of its own to
// work in, and every run is expected to end in time and to print nothing on standard error.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "tests/support/bmp_files.h"
#include "tests/support/run_binary.h"

class ProgramInFolder : public testing::Test {
protected:
    void SetUp() override { folder = make_temp_folder(); }
    void TearDown() override { std::filesystem::remove_all(folder); }

    ProgramRun run(const std::optional<std::string>& typed)
    {
        ProgramRun result = run_linefill(folder, typed);
        EXPECT_FALSE(result.timed_out);
        EXPECT_EQ(result.standard_error, "");
        return result;
    }

    std::filesystem::path folder;
};

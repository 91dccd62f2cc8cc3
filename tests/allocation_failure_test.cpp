// Every allocation of a call refused in turn, in a build of the library that can refuse them:
// each refusal must come back as the memory message, leave no file behind and leak nothing
// (the sanitizer build checks the leaks), until the call needs no more and succeeds. And each
// last step of writing an output failed in turn: the write message, the old file kept.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "common/allocation.h"
#include "common/files.h"
#include "linefill/linefill.h"
#include "tests/support/bmp_files.h"
#include "tests/support/named_cases.h"
#include "tests/support/planes.h"
#include "tests/support/run_binary.h"

using namespace linefill::detail;

namespace {

namespace fs = std::filesystem;

struct RefusedCall : NamedCase {
    std::function<void(const fs::path& folder)> call;
    std::string message;      // the memory message up to the name of the picture
    int64_t fewest_refusals;  // the planes and the tables a call cannot do without
};

class AllocationRefused : public testing::TestWithParam<RefusedCall> {
protected:
    void SetUp() override
    {
        folder = make_temp_folder();
        write_file(folder / "in.bmp", bmp_bytes(boxed_regions_picture(3, 4)));
    }
    void TearDown() override
    {
        allocations_until_failure = -1;
        fs::remove_all(folder);
    }
    fs::path folder;
};

TEST_P(AllocationRefused, EveryRefusalIsTheMemoryMessageUntilTheCallSucceeds)
{
    int64_t refusals = 0;
    for (int64_t granted = 0;; ++granted) {
        allocations_until_failure = granted;
        try {
            GetParam().call(folder);
            break;
        } catch (const linefill::Error& error) {
            ++refusals;
            ASSERT_EQ(error.what(), GetParam().message + (folder / "in.bmp").string() + ">") << "after " << granted;
            EXPECT_FALSE(fs::exists(folder / "out.bmp")) << "after " << granted;
            ASSERT_LT(granted, 100000) << "the call never succeeds";
        }
    }
    EXPECT_GE(refusals, GetParam().fewest_refusals);
}

const std::string MEMORY_MESSAGE = "Not enough memory for a picture of 20 x 12 pixels...<";

// A black picture of the size of in.bmp, filled in memory under its name.
void fill_black_picture(const fs::path& folder, bool explain)
{
    const std::vector<uint8_t> samples(20 * 12, 0);
    linefill::FillOptions options;
    options.name = (folder / "in.bmp").string();
    options.explain = explain;
    linefill::fill({samples.data(), 20, 12, 20}, options);
}

// The same, the finished picture written into rows of the caller's.
void fill_black_picture_into_rows(const fs::path& folder)
{
    const std::vector<uint8_t> samples(20 * 12, 0);
    std::vector<uint8_t> rows(20 * 12);
    linefill::FillOptions options;
    options.name = (folder / "in.bmp").string();
    linefill::fill({samples.data(), 20, 12, 20}, {rows.data(), 20, 12, 20}, options);
}

INSTANTIATE_TEST_SUITE_P(
    Calls, AllocationRefused,
    testing::Values(
        RefusedCall{"fill_file",
                    [](const fs::path& folder) {
                        linefill::fill_file((folder / "in.bmp").string(), (folder / "out.bmp").string());
                    },
                    MEMORY_MESSAGE, 12},
        RefusedCall{"fill_file_explained",
                    [](const fs::path& folder) {
                        linefill::fill_file((folder / "in.bmp").string(), (folder / "out.bmp").string(),
                                            {(folder / "why.png").string(), (folder / "why.csv").string()});
                    },
                    MEMORY_MESSAGE, 13},
        RefusedCall{"read_bitmap", [](const fs::path& folder) { linefill::read_bitmap((folder / "in.bmp").string()); },
                    MEMORY_MESSAGE, 2},
        RefusedCall{"fill", [](const fs::path& folder) { fill_black_picture(folder, false); }, MEMORY_MESSAGE, 12},
        RefusedCall{"fill_explained", [](const fs::path& folder) { fill_black_picture(folder, true); }, MEMORY_MESSAGE,
                    13},
        RefusedCall{"fill_into_rows", [](const fs::path& folder) { fill_black_picture_into_rows(folder); },
                    MEMORY_MESSAGE, 12}),
    testing::PrintToStringParamName());

// Named as the console program built over this library takes the step from its environment.
struct FailedStep : NamedCase {
    FinishStep step;
};

class FinishFails : public testing::TestWithParam<FailedStep> {
protected:
    void SetUp() override
    {
        folder = make_temp_folder();
        write_file(folder / "in.bmp", bmp_bytes(boxed_regions_picture(3, 4)));
        write_file(folder / "out.bmp", OLD_BYTES);
    }
    void TearDown() override
    {
        failing_finish_step = FinishStep::none;
        fs::remove_all(folder);
    }

    // The folder holds the input and the old output, and no temporary file beside them.
    void expect_old_output_kept(const std::string& what) const
    {
        EXPECT_EQ(read_file(folder / "out.bmp"), OLD_BYTES) << what;
        std::vector<std::string> names;
        for (const fs::directory_entry& entry : fs::directory_iterator(folder))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, std::vector<std::string>({"in.bmp", "out.bmp"})) << what;
    }

    const Bytes OLD_BYTES = {'o', 'l', 'd'};
    fs::path folder;
};

TEST_P(FinishFails, IsTheWriteMessageWithTheOldFileKept)
{
    const std::string output = (folder / "out.bmp").string();
    const std::vector<uint8_t> samples(4 * 3, 90);
    const std::vector<std::pair<std::string, std::function<void()>>> writes = {
        {"write_bitmap",
         [&] {
             linefill::write_bitmap(output, {samples.data(), 4, 3, 4});
         }},
        {"fill_file", [&] { linefill::fill_file((folder / "in.bmp").string(), output); }},
    };
    for (const auto& [what, write] : writes) {
        failing_finish_step = GetParam().step;
        try {
            write();
            ADD_FAILURE() << what << " wrote the file";
        } catch (const linefill::Error& error) {
            EXPECT_EQ(error.what(), "Cannot write file...<" + output + ">") << what;
        }
        expect_old_output_kept(what);
    }
}

TEST_P(FinishFails, EndsTheConsoleProgramWithStatus1)
{
    setenv("LINEFILL_FAILING_FINISH_STEP", GetParam().name, 1);
    ProgramStart start;
    start.arguments = {"in.bmp", "out.bmp"};
    const ProgramRun run = run_binary(LINEFILL_REFUSING_CONSOLE, folder, start);
    unsetenv("LINEFILL_FAILING_FINISH_STEP");
    EXPECT_EQ(run.exit_status, 1);
    EXPECT_TRUE(run.standard_output.ends_with("Cannot write file...<out.bmp>\n")) << run.standard_output;
    EXPECT_EQ(run.standard_error, "");
    expect_old_output_kept("the console program");
}

INSTANTIATE_TEST_SUITE_P(Steps, FinishFails,
                         testing::Values(FailedStep{"flush", FinishStep::flush}, FailedStep{"sync", FinishStep::sync},
                                         FailedStep{"close", FinishStep::close},
                                         FailedStep{"rename", FinishStep::rename}),
                         testing::PrintToStringParamName());

}  // namespace

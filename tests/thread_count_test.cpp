// The program as the machine lets it run: on one, two, three and every processor of its
// affinity mask (taskset) it prints the same transcript and writes the same picture, explanation
// and region table, for pictures with many regions, regions across strip borders and black
// reaching the frame.
#include <gtest/gtest.h>

#include <sched.h>

#include <string>
#include <vector>

#include "tests/support/bmp_files.h"
#include "tests/support/planes.h"
#include "tests/support/program_in_folder.h"
#include "tests/support/run_binary.h"

using namespace linefill::detail;

namespace {

// The first count processors this process may run on, as taskset takes them: "0,2,5".
std::string first_processors(int count)
{
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (sched_getaffinity(0, sizeof allowed, &allowed) != 0) return "0";
    std::string list;
    for (int cpu = 0, taken = 0; cpu < CPU_SETSIZE && taken < count; ++cpu) {
        if (!CPU_ISSET(cpu, &allowed)) continue;
        if (!list.empty()) list.push_back(',');
        list.append(std::to_string(cpu));
        ++taken;
    }
    return list;
}

int processor_count()
{
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    return sched_getaffinity(0, sizeof allowed, &allowed) == 0 ? CPU_COUNT(&allowed) : 1;
}

// Black everywhere but for gray lines every few rows and columns, some broken, so that areas
// run across many rows and strips and touch the frame.
ByteGrid lattice(int32_t height, int32_t width)
{
    ByteGrid grid(static_cast<size_t>(height), std::vector<uint8_t>(static_cast<size_t>(width), 0));
    for (int32_t row = 0; row < height; ++row)
        for (int32_t column = 0; column < width; ++column) {
            const bool line = (row % 7 == 3 && column % 23 != 0) || (column % 11 == 5 && row % 29 != 1);
            if (line) grid[row][column] = static_cast<uint8_t>(40 + (row / 7 + column / 11) % 5 * 40);
        }
    return grid;
}

using ThreadCount = ProgramInFolder;

TEST_F(ThreadCount, OneTwoThreeAndEveryProcessorGiveTheSameRunAndExplanation)
{
    const std::vector<std::pair<std::string, ByteGrid>> pictures = {
        {"regions.bmp",
         [] {
             ByteGrid grid;
             for (const std::vector<float>& row : boxed_regions_picture(30, 40))
                 grid.emplace_back(row.begin(), row.end());
             return grid;
         }()},
        {"lattice.bmp", lattice(301, 257)},
    };
    std::vector<int> counts = {1, 2, 3, processor_count()};
    for (const auto& [name, grid] : pictures) {
        write_file(folder / name, bmp_bytes(grid));
        std::string first_transcript;
        Bytes first_picture;
        Bytes first_explanation;
        Bytes first_table;
        for (int count : counts) {
            if (count > processor_count()) continue;
            ProgramStart start;
            start.arguments = {"-c",
                               first_processors(count),
                               LINEFILL_BINARY,
                               "--explain",
                               "why.png",
                               "--regions",
                               "why.csv",
                               name,
                               "out.bmp"};
            const ProgramRun result = run_binary("/usr/bin/taskset", folder, start);
            ASSERT_EQ(result.exit_status, 0) << name << " on " << count << ": " << result.standard_error;
            if (first_picture.empty()) {
                first_transcript = result.standard_output;
                first_picture = read_file(folder / "out.bmp");
                first_explanation = read_file(folder / "why.png");
                first_table = read_file(folder / "why.csv");
            }
            EXPECT_EQ(result.standard_output, first_transcript) << name << " on " << count << " processors";
            EXPECT_EQ(read_file(folder / "out.bmp"), first_picture) << name << " on " << count << " processors";
            EXPECT_EQ(read_file(folder / "why.png"), first_explanation) << name << " on " << count << " processors";
            EXPECT_EQ(read_file(folder / "why.csv"), first_table) << name << " on " << count << " processors";
        }
    }
}

}  // namespace

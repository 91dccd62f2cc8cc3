// The memory estimate made before the planes are allocated: no picture holds more regions than
// the bound its per-region tables are counted for, and a run on the densest packing of regions
// stays within the estimate, which itself stays within 20 bytes a pixel. And the limit it is held
// to: the memory controllers' limits read from simulated cgroup trees.
#include "common/memory.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <algorithm>
#include <filesystem>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "common/strips.h"
#include "library/pipeline.h"
#include "regions/zero_regions.h"
#include "tests/support/bmp_files.h"
#include "tests/support/named_cases.h"
#include "tests/support/planes.h"
#include "tests/support/program_in_folder.h"

using namespace linefill::detail;

namespace {

constexpr float LINE_GRAY = 90.0f;

// Black blocks of (row_pitch - 1) x (column_pitch - 1) pixels between gray lines one pixel
// wide, the lines shifted by the offsets; with a black frame the blocks along the edges take
// the labels of the frame pixels they touch.
struct Packing {
    int32_t height;
    int32_t width;
    int32_t row_pitch;
    int32_t column_pitch;
    int32_t row_offset;
    int32_t column_offset;
    bool black_frame;
};

Rows packed_blocks(const Packing& packing)
{
    Rows picture(static_cast<size_t>(packing.height), std::vector<float>(static_cast<size_t>(packing.width), 0.0f));
    for (int32_t row = 0; row < packing.height; ++row)
        for (int32_t column = 0; column < packing.width; ++column) {
            const bool on_frame = row == 0 || column == 0 || row == packing.height - 1 || column == packing.width - 1;
            const bool on_line = (row + packing.row_offset) % packing.row_pitch == 0 ||
                                 (column + packing.column_offset) % packing.column_pitch == 0;
            if (on_frame ? !packing.black_frame : on_line) picture[row][column] = LINE_GRAY;
        }
    return picture;
}

int32_t region_count_of(const Rows& picture)
{
    TestPlane source = plane_from_rows(picture);
    TestPlane labels = uniform_plane(source.height(), source.width(), 0.0f);
    const std::string report = console_output_of([&](ReportLines& report) {
        label_zero_regions(source.samples(), labels.labels(), source.height(), source.width(), 1, report);
    });
    return std::stoi(report.substr(report.find("Region No.=") + 11));
}

// Blocks of 2 x 3 and 3 x 2 pixels are the densest; blocks of 5 pixels with a frame pixel count
// as 6 along a black frame.
TEST(MemoryEstimate, NoPictureHoldsMoreRegionsThanCounted)
{
    for (int32_t height = 3; height <= 16; ++height)
        for (int32_t width = 3; width <= 16; ++width)
            for (const auto& [row_pitch, column_pitch] : {std::pair{3, 4}, std::pair{4, 3}, std::pair{3, 3}})
                for (int32_t row_offset = 0; row_offset < row_pitch; ++row_offset)
                    for (int32_t column_offset = 0; column_offset < column_pitch; ++column_offset)
                        for (const bool black_frame : {false, true}) {
                            const Packing packing{height,     width,         row_pitch,  column_pitch,
                                                  row_offset, column_offset, black_frame};
                            const int32_t regions = region_count_of(packed_blocks(packing));
                            ASSERT_LE(static_cast<uint64_t>(regions), max_region_count(height, width))
                                << height << " x " << width << ", pitch " << row_pitch << " x " << column_pitch
                                << ", offsets " << row_offset << ", " << column_offset
                                << (black_frame ? ", black frame" : "");
                        }
}

// The bound is the density of the 2 x 3 blocks, so the estimate refuses no picture for regions
// it cannot have.
TEST(MemoryEstimate, TheDensestPackingComesCloseToTheBound)
{
    constexpr int32_t height = 301;
    constexpr int32_t width = 401;
    const auto regions = static_cast<uint64_t>(region_count_of(packed_blocks({height, width, 3, 4, 0, 0, false})));
    EXPECT_EQ(regions, 100u * 100u);
    EXPECT_LE(max_region_count(height, width) - regions, static_cast<uint64_t>(2 * (height + width)) / 12);
}

class RunMemory : public ProgramInFolder {};

// Peak resident memory of the program on the picture with the most regions a pixel: 2 x 3
// blocks between lines of many gray values, against the estimate the memory check makes for as
// many regions as the picture can hold. The slack is what any run of the program holds before it
// allocates: code, libraries, stream buffers.
TEST_F(RunMemory, PeakOfTheDensestPictureStaysWithinTheEstimate)
{
#ifdef __SANITIZE_ADDRESS__
    GTEST_SKIP() << "the address sanitizer's shadow memory is no part of a run";
#endif
    constexpr int32_t height = 1501;
    constexpr int32_t width = 2001;
    constexpr uint64_t pixels = static_cast<uint64_t>(height) * width;
    constexpr uint64_t slack_bytes = 8 << 20;
    ByteGrid grid(height, std::vector<uint8_t>(width, 0));
    for (int32_t row = 0; row < height; ++row)
        for (int32_t column = 0; column < width; ++column)
            if (row % 3 == 0 || column % 4 == 0) grid[row][column] = static_cast<uint8_t>(1 + (row + column) % 255);
    write_file(folder / "dense.bmp", bmp_bytes(grid));

    const ProgramRun result = run("dense.bmp filled.bmp\n");
    ASSERT_EQ(result.exit_status, 0);
    ASSERT_NE(result.standard_output.find("Region No.=250000\n"), std::string::npos);

    rusage children{};
    ASSERT_EQ(getrusage(RUSAGE_CHILDREN, &children), 0);
    const uint64_t peak_bytes = static_cast<uint64_t>(children.ru_maxrss) * 1024;
    const uint64_t estimate =
        run_memory_bytes(height, width, available_thread_count(), max_region_count(height, width), false);
    EXPECT_LE(peak_bytes, estimate + slack_bytes);
    EXPECT_LE(estimate, 20 * pixels + slack_bytes);
}

// The pictures that cost a run most a pixel: the densest packing of regions (2 x 3 blocks
// between lines of many gray values), one corridor a pixel wide winding inwards from the corner
// (a single region of one-pixel runs), and a grid of small cells.
ByteGrid densest_packing(int32_t height, int32_t width)
{
    ByteGrid grid(height, std::vector<uint8_t>(width, 0));
    for (int32_t row = 0; row < height; ++row)
        for (int32_t column = 0; column < width; ++column)
            if (row % 3 == 0 || column % 4 == 0) grid[row][column] = static_cast<uint8_t>(1 + (row + column) % 255);
    return grid;
}

ByteGrid spiral_corridor(int32_t side)
{
    ByteGrid grid(side, std::vector<uint8_t>(side, 160));
    constexpr int32_t row_step[4] = {0, 1, 0, -1};
    constexpr int32_t column_step[4] = {1, 0, -1, 0};
    int32_t leg_length[2] = {side - 3, side - 3};
    int32_t row = 1;
    int32_t column = 1;
    grid[row][column] = 0;
    for (int32_t leg = 0; leg_length[leg % 2] > 0; ++leg) {
        for (int32_t step = 0; step < leg_length[leg % 2]; ++step) {
            row += row_step[leg % 4];
            column += column_step[leg % 4];
            grid[row][column] = 0;
        }
        if (leg > 0) leg_length[leg % 2] -= 2;
    }
    return grid;
}

ByteGrid cell_grid(int32_t height, int32_t width)
{
    ByteGrid grid(height, std::vector<uint8_t>(width, 0));
    for (int32_t row = 0; row < height; ++row)
        for (int32_t column = 0; column < width; ++column)
            if (row % 13 == 0 || column % 12 == 0) grid[row][column] = static_cast<uint8_t>(1 + (row / 13) % 255);
    return grid;
}

struct PeakCase : NamedCase {
    ByteGrid (*picture)();
    const char* warnings = "";  // what the program writes on standard error
};

class PeakMemory : public ProgramInFolder, public testing::WithParamInterface<PeakCase> {
protected:
    struct MeasuredRun {
        ProgramRun run;
        uint64_t peak_bytes = 0;
    };

    // The program's run on the two names typed, and the most memory it held at once, which the
    // launcher writes on standard error after the program's own warnings.
    MeasuredRun measured_run(const std::string& typed, const std::string& warnings = "")
    {
        ProgramStart start;
        start.arguments = {LINEFILL_BINARY};
        start.standard_input = typed;
        MeasuredRun measured{run_binary(LINEFILL_PEAK_MEMORY_BINARY, folder, start)};
        EXPECT_FALSE(measured.run.timed_out);
        EXPECT_EQ(measured.run.exit_status, 0) << measured.run.standard_error;
        const std::string& standard_error = measured.run.standard_error;
        const size_t peak_line = standard_error.rfind('\n', standard_error.size() < 2 ? 0 : standard_error.size() - 2);
        const size_t peak_at = peak_line == std::string::npos ? 0 : peak_line + 1;
        EXPECT_EQ(standard_error.substr(0, peak_at), warnings);
        measured.peak_bytes = std::stoull(standard_error.substr(peak_at)) * 1024;
        return measured;
    }

    // What the program holds before it allocates anything of the picture's (code, libraries,
    // stream buffers), as its run on a picture of a few pixels shows.
    uint64_t resident_before_the_picture()
    {
        write_file(folder / "small.bmp", bmp_bytes(ByteGrid(4, std::vector<uint8_t>(4, 0))));
        return measured_run("small.bmp small_filled.bmp\n").peak_bytes;
    }
};

// Peak resident memory of the program, the child's own as it ends, less what it holds before
// the picture: within 6 bytes a pixel, and within what the run is laid out to hold at most, the
// 5 bytes a pixel of the source and label planes (the finished picture takes the first quarter
// of the labels' block), the walks' tables of 7 bytes a region beside them and the planes'
// rounding to whole huge pages. And the memory check's estimate for the regions the picture
// holds: never below the peak, and at most a few megabytes above it. Two runs of the program
// differ by up to some hundred KiB before their pictures (where the libraries and the stack
// happen to lie), which the noise allows for.
TEST_P(PeakMemory, PeakStaysWithinSixBytesAPixelAndTheEstimate)
{
#ifdef __SANITIZE_ADDRESS__
    GTEST_SKIP() << "the address sanitizer's shadow memory is no part of a run";
#endif
    constexpr uint64_t rounding_bytes = 2 * HUGE_PAGE_BYTES;
    constexpr uint64_t noise_bytes = 1 << 20;
    constexpr uint64_t estimate_margin_bytes = 2 << 20;
    const ByteGrid grid = GetParam().picture();
    const auto height = static_cast<int32_t>(grid.size());
    const auto width = static_cast<int32_t>(grid.front().size());
    const uint64_t pixels = static_cast<uint64_t>(height) * width;
    write_file(folder / "picture.bmp", bmp_bytes(grid));
    const uint64_t before_the_picture = resident_before_the_picture();

    const MeasuredRun result = measured_run("picture.bmp filled.bmp\n", GetParam().warnings);
    const size_t count_at = result.run.standard_output.find("Region No.=");
    ASSERT_NE(count_at, std::string::npos);
    const uint64_t regions = std::stoull(result.run.standard_output.substr(count_at + 11));

    const uint64_t peak_bytes = result.peak_bytes - std::min(result.peak_bytes, before_the_picture);
    const uint64_t estimate = run_memory_bytes(height, width, available_thread_count(), regions, false);
    EXPECT_LE(peak_bytes, 6 * pixels) << peak_bytes / static_cast<double>(pixels) << " bytes a pixel";
    EXPECT_LE(peak_bytes, 5 * pixels + 7 * regions + rounding_bytes + noise_bytes)
        << peak_bytes / static_cast<double>(pixels) << " bytes a pixel";
    EXPECT_LE(peak_bytes, estimate + noise_bytes) << (peak_bytes - estimate) / 1e6 << " MB above the estimate";
    EXPECT_LE(estimate, peak_bytes + estimate_margin_bytes) << (estimate - peak_bytes) / 1e6 << " MB above the peak";
}

const PeakCase PEAK_CASES[] = {
    {"densest_packing", [] { return densest_packing(3001, 4001); }},
    // One corridor of one gray, whose border is far longer than a walk may go.
    {"spiral", [] { return spiral_corridor(4000); },
     "linefill: picture.bmp: every line is gray 160, so every area takes 160 (see \"Bring your own picture\" "
     "in " LINEFILL_README " or man linefill)\n"
     "linefill: picture.bmp: 1 painted area holding 50 % of the picture was judged by the first 9000 steps of its "
     "border (see --explain, or --whole-borders)\n"},
    {"grid", [] { return cell_grid(4001, 4001); }},
};

INSTANTIATE_TEST_SUITE_P(Pictures, PeakMemory, testing::ValuesIn(PEAK_CASES), testing::PrintToStringParamName());

// A simulated machine: the process's groups, its mount table and the controllers' files, by their
// paths under the machine's root.
struct CgroupTree : NamedCase {
    const char* own_groups;
    const char* mount_table;
    std::map<std::string, std::string> files;
    uint64_t remaining;
};

class CgroupLimits : public testing::TestWithParam<CgroupTree> {
protected:
    void SetUp() override { root = make_temp_folder(); }
    void TearDown() override { std::filesystem::remove_all(root); }
    std::filesystem::path root;
};

TEST_P(CgroupLimits, TheTightestGroupFromTheProcessUpCounts)
{
    std::map<std::string, std::string> files = GetParam().files;
    files["/proc/self/cgroup"] = GetParam().own_groups;
    files["/proc/self/mountinfo"] = GetParam().mount_table;
    for (const auto& [path, text] : files) {
        const std::filesystem::path file = root.string() + path;
        std::filesystem::create_directories(file.parent_path());
        write_file(file, Bytes(text.begin(), text.end()));
    }
    EXPECT_EQ(cgroup_memory_remaining({"/proc/self/cgroup", "/proc/self/mountinfo", root.string()}),
              GetParam().remaining);
}

constexpr uint64_t NO_LIMIT = std::numeric_limits<uint64_t>::max();
constexpr const char* V2_MOUNT = "30 25 0:26 / /sys/fs/cgroup rw,nosuid - cgroup2 cgroup2 rw,nsdelegate\n";
constexpr const char* V1_MOUNTS =
    "36 27 0:32 / /sys/fs/cgroup rw,relatime - tmpfs tmpfs rw,mode=755\n"
    "37 36 0:33 / /sys/fs/cgroup/cpu rw,relatime - cgroup cgroup rw,cpu\n"
    "40 36 0:36 / /sys/fs/cgroup/memory rw,relatime - cgroup cgroup rw,memory\n";
// cgroup v1 writes its "no limit" as the largest multiple of a page in a signed 64-bit number.
constexpr const char* V1_UNLIMITED = "9223372036854771712\n";

INSTANTIATE_TEST_SUITE_P(
    Trees, CgroupLimits,
    testing::Values(
        CgroupTree{"v2_own_group",
                   "0::/job\n",
                   V2_MOUNT,
                   {{"/sys/fs/cgroup/job/memory.max", "1000000\n"}, {"/sys/fs/cgroup/job/memory.current", "400000\n"}},
                   600000},
        CgroupTree{"v2_parent_tighter_than_its_child",
                   "0::/user/session/job\n",
                   V2_MOUNT,
                   {{"/sys/fs/cgroup/user/session/job/memory.max", "5000000\n"},
                    {"/sys/fs/cgroup/user/session/job/memory.current", "100000\n"},
                    {"/sys/fs/cgroup/user/session/memory.max", "max\n"},
                    {"/sys/fs/cgroup/user/session/memory.current", "300000\n"},
                    {"/sys/fs/cgroup/user/memory.max", "2000000\n"},
                    {"/sys/fs/cgroup/user/memory.current", "1500000\n"}},
                   500000},
        CgroupTree{"v2_max_at_every_level",
                   "0::/user/job\n",
                   V2_MOUNT,
                   {{"/sys/fs/cgroup/user/job/memory.max", "max\n"},
                    {"/sys/fs/cgroup/user/job/memory.current", "100000\n"},
                    {"/sys/fs/cgroup/user/memory.max", "max\n"}},
                   NO_LIMIT},
        CgroupTree{"v2_files_missing_at_some_levels",
                   "0::/user/job\n",
                   V2_MOUNT,
                   {{"/sys/fs/cgroup/user/memory.max", "800000\n"}},
                   800000},
        CgroupTree{"v2_usage_over_the_limit",
                   "0::/job\n",
                   V2_MOUNT,
                   {{"/sys/fs/cgroup/job/memory.max", "1000\n"}, {"/sys/fs/cgroup/job/memory.current", "4096\n"}},
                   0},
        CgroupTree{"v2_container_mount_of_its_own_group",
                   "0::/docker/box/job\n",
                   "30 25 0:26 /docker/box /sys/fs/cgroup rw - cgroup2 cgroup2 rw\n",
                   {{"/sys/fs/cgroup/job/memory.max", "max\n"},
                    {"/sys/fs/cgroup/memory.max", "700000\n"},
                    {"/sys/fs/cgroup/memory.current", "200000\n"}},
                   500000},
        CgroupTree{"v1_memory_controller",
                   "4:memory:/process_api/job\n3:cpuset:/\n0::/\n",
                   V1_MOUNTS,
                   {{"/sys/fs/cgroup/memory/process_api/job/memory.limit_in_bytes", "3000000\n"},
                    {"/sys/fs/cgroup/memory/process_api/job/memory.usage_in_bytes", "1000000\n"},
                    {"/sys/fs/cgroup/memory/process_api/memory.limit_in_bytes", V1_UNLIMITED},
                    {"/sys/fs/cgroup/memory/memory.limit_in_bytes", V1_UNLIMITED},
                    {"/sys/fs/cgroup/memory/memory.usage_in_bytes", "9000000000\n"},
                    {"/sys/fs/cgroup/cpu/process_api/job/memory.limit_in_bytes", "10\n"}},
                   2000000},
        CgroupTree{"v1_parent_tighter_than_its_child",
                   "4:memory:/process_api/job\n",
                   V1_MOUNTS,
                   {{"/sys/fs/cgroup/memory/process_api/job/memory.limit_in_bytes", V1_UNLIMITED},
                    {"/sys/fs/cgroup/memory/process_api/memory.limit_in_bytes", "900000\n"},
                    {"/sys/fs/cgroup/memory/process_api/memory.usage_in_bytes", "100000\n"}},
                   800000},
        CgroupTree{"hybrid_v1_and_v2_the_smaller_counts",
                   "4:memory:/job\n0::/job\n",
                   "40 36 0:36 / /sys/fs/cgroup/memory rw - cgroup cgroup rw,memory\n"
                   "46 36 0:42 / /sys/fs/cgroup/unified rw - cgroup2 cgroup2 rw\n",
                   {{"/sys/fs/cgroup/memory/job/memory.limit_in_bytes", "5000000\n"},
                    {"/sys/fs/cgroup/unified/job/memory.max", "4000000\n"},
                    {"/sys/fs/cgroup/unified/job/memory.current", "1000000\n"}},
                   3000000},
        CgroupTree{"no_memory_controller_mounted",
                   "0::/job\n",
                   "36 27 0:32 / /sys/fs/cgroup rw,relatime - tmpfs tmpfs rw,mode=755\n",
                   {{"/sys/fs/cgroup/job/memory.max", "1000\n"}},
                   NO_LIMIT},
        CgroupTree{"mount_point_with_a_space",
                   "0::/job\n",
                   "30 25 0:26 / /sys/fs/cgroup\\040two rw - cgroup2 cgroup2 rw\n",
                   {{"/sys/fs/cgroup two/job/memory.max", "1000\n"}},
                   1000}),
    testing::PrintToStringParamName());

TEST(CgroupLimits, NoFilesAtAllIsNoLimit)
{
    EXPECT_EQ(cgroup_memory_remaining({"/no/such/cgroup", "/no/such/mountinfo", ""}), NO_LIMIT);
}

}  // namespace

// The memory estimate made before the planes are allocated: no picture holds more regions than
// the bound its per-region tables are counted for, and a run on the densest packing of regions
// stays within the estimate, which itself stays within 20 bytes a pixel.
#include "common/memory.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <string>
#include <vector>

#include "common/strips.h"
#include "library/pipeline.h"
#include "regions/zero_regions.h"
#include "tests/support/bmp_files.h"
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
    TestPlane provisional = uniform_plane(source.height(), source.width(), 0.0f);
    TestPlane labels = uniform_plane(source.height(), source.width(), 0.0f);
    const std::string report = console_output_of([&](ReportLines& report) {
        label_zero_regions(source.plane(), provisional.plane(), labels.plane(), source.height(), source.width(), 1,
                           report);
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
// blocks between lines of many gray values. The slack is what any run of the program holds
// before it allocates: code, libraries, stream buffers.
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
    const uint64_t estimate = run_memory_bytes(height, width, available_thread_count());
    EXPECT_LE(peak_bytes, estimate + slack_bytes);
    EXPECT_LE(estimate, 20 * pixels + slack_bytes);
}

}  // namespace

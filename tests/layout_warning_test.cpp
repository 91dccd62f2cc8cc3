// The warnings for files in another layout than the one linefill reads: for each way a header
// can differ, the exact lines on standard error, while standard output and the written picture
// stay those of the same bytes with a header in the layout; and no warning for files that are in
// the layout, the shipped sample among them.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/bmp_files.h"
#include "tests/support/named_cases.h"
#include "tests/support/program_in_folder.h"
#include "tests/support/run_binary.h"

using namespace linefill::detail;

namespace {

namespace fs = std::filesystem;

std::string warning(const std::string& problem) { return "linefill: in.bmp: " + problem + README_POINTER; }

// Two regions in gray lines of 90 and 160 with black ground between, 12 x 9 pixels, so that the
// conversion has something to fill and a wrong read would show.
Bytes drawing()
{
    return bmp_bytes(grid_from_strings({"AAAAAAAAAAAA", "A....A.....A", "A....A.....A", "A....A.....A", "A....ABBBBBA",
                                        "A....B.....B", "A....B.....B", "A....B.....B", "AAAAABBBBBBB"},
                                       {{'.', 0}, {'A', 90}, {'B', 160}}));
}

// The same bytes with every field linefill does not read put back to its own layout: what the
// conversion of the file would be without any warning.
Bytes in_layout(Bytes bytes)
{
    put_little_endian(bytes, 10, 1078, 4);
    put_little_endian(bytes, 14, 40, 4);
    bytes[20] = bytes[21] = bytes[24] = bytes[25] = 0;
    put_little_endian(bytes, 28, 8, 2);
    put_little_endian(bytes, 30, 0, 4);
    for (size_t gray = 0; gray < 256 && 54 + 4 * gray + 3 <= bytes.size(); ++gray)
        for (size_t channel = 0; channel < 3; ++channel) bytes[54 + 4 * gray + channel] = static_cast<uint8_t>(gray);
    return bytes;
}

struct WarningCase : NamedCase {
    std::function<void(Bytes&)> change;
    std::string warnings;
};

class LayoutWarning : public ProgramInFolder, public testing::WithParamInterface<WarningCase> {};

TEST_P(LayoutWarning, IsWrittenOnStandardErrorAndChangesNothingElse)
{
    Bytes input = drawing();
    GetParam().change(input);
    write_file(folder / "in.bmp", input);
    const ProgramRun warned = run_with_names({"in.bmp", "out.bmp"}, GetParam().warnings);
    const Bytes warned_output = read_file(folder / "out.bmp");

    write_file(folder / "in.bmp", in_layout(input));
    ProgramStart start;
    start.arguments = {"in.bmp", "out.bmp"};
    const ProgramRun plain = run_linefill(folder, start);
    EXPECT_EQ(warned.standard_output, plain.standard_output);
    EXPECT_EQ(warned.exit_status, plain.exit_status);
    EXPECT_EQ(warned_output, read_file(folder / "out.bmp"));
}

const std::string WRONG = ", so the result will be wrong";

INSTANTIATE_TEST_SUITE_P(
    Headers, LayoutWarning,
    testing::Values(
        WarningCase{"bits_24", [](Bytes& b) { put_little_endian(b, 28, 24, 2); },
                    warning("24 bits a pixel; linefill reads 8-bit gray pixels from byte 1078" + WRONG)},
        WarningCase{"bits_1", [](Bytes& b) { put_little_endian(b, 28, 1, 2); },
                    warning("1 bit a pixel; linefill reads 8-bit gray pixels from byte 1078" + WRONG)},
        WarningCase{"rle8", [](Bytes& b) { put_little_endian(b, 30, 1, 4); },
                    warning("RLE8 compression; linefill reads uncompressed pixels" + WRONG)},
        WarningCase{"rle4", [](Bytes& b) { put_little_endian(b, 30, 2, 4); },
                    warning("RLE4 compression; linefill reads uncompressed pixels" + WRONG)},
        WarningCase{"bit_fields", [](Bytes& b) { put_little_endian(b, 30, 3, 4); },
                    warning("bit-field masks; linefill reads uncompressed pixels" + WRONG)},
        WarningCase{"jpeg", [](Bytes& b) { put_little_endian(b, 30, 4, 4); },
                    warning("JPEG compression; linefill reads uncompressed pixels" + WRONG)},
        WarningCase{"png", [](Bytes& b) { put_little_endian(b, 30, 5, 4); },
                    warning("PNG compression; linefill reads uncompressed pixels" + WRONG)},
        WarningCase{"v5_header_moving_the_pixels",
                    [](Bytes& b) {
                        put_little_endian(b, 14, 124, 4);
                        put_little_endian(b, 10, 1162, 4);
                    },
                    warning("a 124-byte information header (V5); linefill reads the 40-byte one" + WRONG) +
                        warning("pixels at byte 1162; linefill reads them from byte 1078" + WRONG)},
        WarningCase{"v4_header", [](Bytes& b) { put_little_endian(b, 14, 108, 4); },
                    warning("a 108-byte information header (V4); linefill reads the 40-byte one" + WRONG)},
        // The OS/2 header has no bit count or compression where the longer one has them.
        WarningCase{"os2_header",
                    [](Bytes& b) {
                        put_little_endian(b, 14, 12, 4);
                        put_little_endian(b, 28, 3, 2);
                        put_little_endian(b, 30, 7, 4);
                    },
                    warning("a 12-byte information header (OS/2); linefill reads the 40-byte one" + WRONG)},
        WarningCase{"palette_of_indexes", [](Bytes& b) { b[54 + 4 * 7 + 2] = 8; },
                    warning("palette entry 7 is not gray 7; linefill takes each pixel byte as its gray value" + WRONG)},
        WarningCase{"top_down", [](Bytes& b) { put_little_endian(b, 22, static_cast<uint32_t>(-9), 4); },
                    warning("rows stored top row first (height -9); linefill reads the bottom row first and takes "
                            "65527 rows" +
                            WRONG) +
                        warning("holds 9 of 65527 rows; the missing rows are written white")},
        WarningCase{"width_of_65548", [](Bytes& b) { put_little_endian(b, 18, 65536 + 12, 4); },
                    warning("a width of 65548; linefill takes its low 16 bits, 12" + WRONG)},
        WarningCase{"height_of_65545", [](Bytes& b) { put_little_endian(b, 22, 65536 + 9, 4); },
                    warning("a height of 65545; linefill takes its low 16 bits, 9" + WRONG)},
        // 65536 is the first width whose low 16 bits lose it, to 0.
        WarningCase{"width_of_65536", [](Bytes& b) { put_little_endian(b, 18, 65536, 4); },
                    warning("a width of 65536; linefill takes its low 16 bits, 0" + WRONG)},
        WarningCase{"height_of_65536", [](Bytes& b) { put_little_endian(b, 22, 65536, 4); },
                    warning("a height of 65536; linefill takes its low 16 bits, 0" + WRONG)},
        WarningCase{"width_of_0", [](Bytes& b) { put_little_endian(b, 18, 0, 4); },
                    warning("a width of 0; the result holds no pixels, and common readers reject such a file")},
        WarningCase{"height_of_0", [](Bytes& b) { put_little_endian(b, 22, 0, 4); },
                    warning("a height of 0; the result holds no pixels, and common readers reject such a file")},
        // Rows of 12 bytes: 3 whole rows and part of a fourth are left, the fourth's pixels not all.
        WarningCase{"rows_cut_short", [](Bytes& b) { b.resize(1078 + 3 * 12 + 5); },
                    warning("holds 3 of 9 rows; the missing rows are written white")},
        WarningCase{"only_the_header", [](Bytes& b) { b.resize(54); },
                    warning("holds 0 of 9 rows; the missing rows are written white")},
        WarningCase{"bytes_after_the_last_row", [](Bytes& b) { b.resize(b.size() + 10, 7); }, ""}),
    testing::PrintToStringParamName());

using LayoutAccepted = ProgramInFolder;

TEST_F(LayoutAccepted, TheShippedSampleAndLinefillsOwnOutputGetNoWarning)
{
    fs::copy_file(fs::path(LINEFILL_SOURCE_DIR) / "examples/drawing.bmp", folder / "drawing.bmp");
    EXPECT_EQ(run_with_names({"drawing.bmp", "filled.bmp"}).exit_status, 0);
    EXPECT_EQ(run_with_names({"filled.bmp", "again.bmp"}).exit_status, 0);
}

}  // namespace

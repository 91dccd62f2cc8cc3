// The built program on files it was not made for: folders, files that end almost at once, BMP
// variants with other bit depths, compression, row order or palettes, random bytes behind the
// signature, pixel rows cut short, and an output name that is a folder. Each case checks the
// exit status, the message, which files and folders exist afterwards and that no input changed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <string>

#include "tests/support/bmp_files.h"
#include "tests/support/named_cases.h"
#include "tests/support/program_in_folder.h"
#include "tests/support/run_binary.h"

using namespace linefill::detail;

namespace {

namespace fs = std::filesystem;

// A BMP of a kind that linefill does not write: a header that tells the truth about the file,
// a palette of palette_colours grays right after it, then the pixel bytes.
Bytes other_bmp(int32_t width, int32_t height, uint16_t bits_per_pixel, uint32_t compression, uint32_t palette_colours,
                const Bytes& pixel_bytes)
{
    const uint32_t pixel_offset = 54 + 4 * palette_colours;
    Bytes bytes(pixel_offset + pixel_bytes.size(), 0);
    bytes[0] = 'B';
    bytes[1] = 'M';
    put_little_endian(bytes, 2, pixel_offset + static_cast<uint32_t>(pixel_bytes.size()), 4);
    put_little_endian(bytes, 10, pixel_offset, 4);
    put_little_endian(bytes, 14, 40, 4);
    put_little_endian(bytes, 18, static_cast<uint32_t>(width), 4);
    put_little_endian(bytes, 22, static_cast<uint32_t>(height), 4);
    put_little_endian(bytes, 26, 1, 2);
    put_little_endian(bytes, 28, bits_per_pixel, 2);
    put_little_endian(bytes, 30, compression, 4);
    put_little_endian(bytes, 34, static_cast<uint32_t>(pixel_bytes.size()), 4);
    put_little_endian(bytes, 46, palette_colours, 4);
    for (uint32_t entry = 0; entry < palette_colours; ++entry) {
        const auto gray = static_cast<uint8_t>(palette_colours > 1 ? entry * 255 / (palette_colours - 1) : 0);
        for (int channel = 0; channel < 3; ++channel) bytes[54 + 4 * entry + channel] = gray;
    }
    std::copy(pixel_bytes.begin(), pixel_bytes.end(), bytes.begin() + pixel_offset);
    return bytes;
}

// count bytes of a repeating pattern in which black and gray alternate in runs.
Bytes patterned_bytes(size_t count)
{
    Bytes bytes(count);
    for (size_t index = 0; index < count; ++index) bytes[index] = index % 7 < 3 ? 0 : static_cast<uint8_t>(index % 251);
    return bytes;
}

// Each row one run of width pixels of its own gray and an end-of-line mark, then the end mark.
Bytes rle8_rows(int32_t height, int32_t width)
{
    Bytes bytes;
    for (int32_t row = 0; row < height; ++row)
        for (int value : {width, 0x40 + row, 0, 0}) bytes.push_back(static_cast<uint8_t>(value));
    bytes.push_back(0);
    bytes.push_back(1);
    return bytes;
}

// "BM", then random bytes everywhere but in the low 16 bits of the width and the height, which
// claim the given size.
Bytes random_after_signature(uint32_t seed, size_t length, uint16_t height, uint16_t width)
{
    std::mt19937 generator(seed);
    Bytes bytes(length);
    for (uint8_t& byte : bytes) byte = static_cast<uint8_t>(generator());
    bytes[0] = 'B';
    bytes[1] = 'M';
    put_little_endian(bytes, 18, width, 2);
    put_little_endian(bytes, 22, height, 2);
    return bytes;
}

// A small drawing in linefill's own layout: a gray ring around black.
Bytes ring_drawing()
{
    return bmp_bytes(grid_from_strings({"AAAAAAA", "A.....A", "A.....A", "A.....A", "AAAAAAA"}, {{'.', 0}, {'A', 90}}));
}

using Robustness = ProgramInFolder;

struct RefusalCase : NamedCase {
    std::function<void(const fs::path& folder)> make_input;
    std::string message;
};

class Refusal : public Robustness, public testing::WithParamInterface<RefusalCase> {};

TEST_P(Refusal, EndsAtTheHeaderWithStatus1AndTouchesNothing)
{
    if (GetParam().message.starts_with("Not enough memory") && !largest_picture_refused())
        GTEST_SKIP() << "this machine's free memory holds the picture";
    GetParam().make_input(folder);
    const FolderEntries before = folder_entries(folder);
    ProgramStart start;
    start.standard_input = "input.bmp out.bmp\n";
    const ProgramRun result = run_linefill_in_16_gib(folder, start);
    // Random header fields draw warnings before the refusal; a file that is no bitmap draws none,
    // or, when its first bytes are of no format linefill reads, the line that names those.
    if (GetParam().message.find("not a bitmap") != std::string::npos)
        EXPECT_TRUE(
            result.standard_error.empty() ||
            result.standard_error ==
                "linefill: input.bmp: linefill reads BMP, PNG, JPEG, TIFF and PGM/PPM (P2, P3, P5, P6) pictures.\n")
            << result.standard_error;
    else EXPECT_TRUE(result.standard_error.starts_with("linefill: input.bmp: ")) << result.standard_error;
    EXPECT_EQ(result.standard_output, OPEN_PROMPT + GetParam().message);
    EXPECT_EQ(result.exit_status, 1);
    EXPECT_EQ(folder_entries(folder), before);
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, Refusal,
    testing::Values(RefusalCase{"a_folder", [](const fs::path& folder) { fs::create_directory(folder / "input.bmp"); },
                                "input.bmp is not a bitmap file.\n"},
                    RefusalCase{"only_B", [](const fs::path& folder) { write_file(folder / "input.bmp", {'B'}); },
                                "input.bmp is not a bitmap file.\n"},
                    RefusalCase{"only_BM",
                                [](const fs::path& folder) {
                                    write_file(folder / "input.bmp", {'B', 'M'});
                                },
                                "input.bmp is not a bitmap file.\n"},
                    RefusalCase{"random_bytes_claiming_65535_by_65535",
                                [](const fs::path& folder) {
                                    write_file(folder / "input.bmp", random_after_signature(7, 2048, 65535, 65535));
                                },
                                "Not enough memory for a picture of 65535 x 65535 pixels...<input.bmp>\n"}),
    testing::PrintToStringParamName());

struct VariantCase : NamedCase {
    std::function<Bytes()> input;
    int32_t read_height;  // the rows and columns the fixed layout takes from the header
    int32_t read_width;
    std::vector<std::string> problems;  // the warnings on standard error; empty: any, one per line
};

std::string warnings_about(const std::string& name, const std::vector<std::string>& problems)
{
    std::string lines;
    for (const std::string& problem : problems) lines += "linefill: " + name + ": " + problem + README_POINTER;
    return lines;
}

const std::string WRONG = ", so the result will be wrong";

class Variant : public Robustness, public testing::WithParamInterface<VariantCase> {};

// Other layouts are read as if they had the fixed one; the result is an 8-bit gray BMP of the
// size the header's low 16 bits give.
TEST_P(Variant, IsConvertedAsTheFixedLayoutIntoAGrayBitmap)
{
    const VariantCase& example = GetParam();
    const Bytes input = example.input();
    write_file(folder / "input.bmp", input);

    ProgramStart start;
    start.standard_input = "input.bmp filled.bmp\n";
    const ProgramRun result = run_linefill(folder, start);
    EXPECT_EQ(result.exit_status, 0);
    if (example.problems.empty()) {
        EXPECT_TRUE(result.standard_error.starts_with("linefill: input.bmp: ")) << result.standard_error;
        EXPECT_TRUE(result.standard_error.ends_with(README_POINTER)) << result.standard_error;
    } else {
        EXPECT_EQ(result.standard_error, warnings_about("input.bmp", example.problems));
    }
    EXPECT_TRUE(result.standard_output.starts_with(OPEN_PROMPT)) << result.standard_output;
    EXPECT_TRUE(result.standard_output.ends_with(SAVE_PROMPT)) << result.standard_output;

    const Bytes output = read_file(folder / "filled.bmp");
    const ByteGrid blank(static_cast<size_t>(example.read_height), std::vector<uint8_t>(example.read_width, 0));
    const Bytes expected_layout = bmp_bytes(blank);
    ASSERT_EQ(output.size(), expected_layout.size());
    EXPECT_TRUE(std::equal(expected_layout.begin(), expected_layout.begin() + 1078, output.begin()))
        << "the header or palette differs from the fixed layout";

    FolderEntries expected_entries{{"input.bmp", input}, {"filled.bmp", output}};
    EXPECT_EQ(folder_entries(folder), expected_entries);
}

INSTANTIATE_TEST_SUITE_P(
    Files, Variant,
    testing::Values(
        VariantCase{"rgb_24_bits",
                    [] { return other_bmp(20, 20, 24, 0, 0, patterned_bytes(20 * 60)); },
                    20,
                    20,
                    {"24 bits a pixel; linefill reads 8-bit gray pixels from byte 1078" + WRONG,
                     "pixels at byte 54; linefill reads them from byte 1078" + WRONG,
                     "holds 8 of 20 rows; the missing rows are written white"}},
        VariantCase{"one_bit",
                    [] { return other_bmp(32, 16, 1, 0, 2, patterned_bytes(16 * 4)); },
                    16,
                    32,
                    {"1 bit a pixel; linefill reads 8-bit gray pixels from byte 1078" + WRONG,
                     "pixels at byte 62; linefill reads them from byte 1078" + WRONG,
                     "holds 0 of 16 rows; the missing rows are written white"}},
        VariantCase{"run_length_encoded",
                    [] { return other_bmp(8, 4, 8, 1, 256, rle8_rows(4, 8)); },
                    4,
                    8,
                    {"RLE8 compression; linefill reads uncompressed pixels" + WRONG,
                     "holds 2 of 4 rows; the missing rows are written white"}},
        VariantCase{
            "top_down",
            [] { return other_bmp(6, -4, 8, 0, 256, patterned_bytes(4 * 8)); },
            65532,
            6,
            {"rows stored top row first (height -4); linefill reads the bottom row first and takes 65532 rows" + WRONG,
             "holds 4 of 65532 rows; the missing rows are written white"}},
        VariantCase{"sixteen_colour_palette",
                    [] { return other_bmp(8, 8, 8, 0, 16, patterned_bytes(64)); },
                    8,
                    8,
                    {"pixels at byte 118; linefill reads them from byte 1078" + WRONG,
                     "palette entry 1 is not gray 1; linefill takes each pixel byte as its gray value" + WRONG,
                     "holds 0 of 8 rows; the missing rows are written white"}},
        VariantCase{"random_bytes_after_BM", [] { return random_after_signature(1, 4000, 50, 61); }, 50, 61, {}},
        VariantCase{"random_bytes_after_BM_claiming_more",
                    [] { return random_after_signature(2, 1500, 300, 200); },
                    300,
                    200,
                    {}}),
    testing::PrintToStringParamName());

TEST_F(Robustness, RowsCutShortAreStoredAs255)
{
    // Six rows of five, no black pixel; the file ends three pixels into the second stored row,
    // which is plane row 4.
    const ByteGrid picture(6, std::vector<uint8_t>(5, 50));
    Bytes input = bmp_bytes(picture);
    input.resize(1078 + 8 + 3);
    write_file(folder / "cut.bmp", input);

    // The rows it holds are all line, of one gray.
    const ProgramRun result =
        run("cut.bmp filled.bmp\n", warnings_about("cut.bmp", {"holds 1 of 6 rows; the missing rows are written white",
                                                               "every line is gray 50, so every area takes 50"}));
    EXPECT_EQ(result.exit_status, 0);
    ByteGrid expected(6, std::vector<uint8_t>(5, 255));
    expected[5] = {50, 50, 50, 50, 50};
    expected[4] = {50, 50, 50, 255, 255};
    EXPECT_EQ(read_file(folder / "filled.bmp"), bmp_bytes(expected));
    EXPECT_EQ(read_file(folder / "cut.bmp"), input);
}

TEST_F(Robustness, AnOutputNameThatIsAFolderIsRefusedAndTheFolderStaysEmpty)
{
    write_file(folder / "ring.bmp", ring_drawing());
    fs::create_directory(folder / "out");
    const FolderEntries before = folder_entries(folder);

    const ProgramRun result = run("ring.bmp out\n", one_gray_line("ring.bmp", 90));
    EXPECT_TRUE(result.standard_output.starts_with(OPEN_PROMPT)) << result.standard_output;
    EXPECT_TRUE(result.standard_output.ends_with(SAVE_PROMPT + "Cannot write file...<out>\n"))
        << result.standard_output;
    EXPECT_EQ(result.exit_status, 1);
    EXPECT_EQ(folder_entries(folder), before);
}

}  // namespace

// The bitmap reader and writer on in-memory streams: the header fields they take and give, row
// padding and order, the byte a sample is stored as, files that end early, and write failures.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "common/strips.h"
#include "pictures/bitmap_layout.h"
#include "pictures/bitmap_reader.h"
#include "pictures/bitmap_writer.h"
#include "pictures/layout_check.h"
#include "tests/reference/reference_stages.h"
#include "tests/support/bmp_files.h"
#include "tests/support/named_cases.h"
#include "tests/support/planes.h"

using namespace linefill::detail;

namespace {

// Stands in the rows of a read picture for a pixel the file held no byte for. It lies outside 0 to
// 255, so it cannot be mistaken for a stored gray.
constexpr float MISSING = -1.0f;

// Writes the picture into a growing memory stream and returns the whole file as bytes. A write
// that reports failure fails the test but still returns what was written.
Bytes written_bytes_on(const Rows& samples, int32_t thread_count)
{
    TestPlane picture = plane_from_rows(samples);
    char* buffer = nullptr;
    size_t length = 0;
    std::FILE* memory = open_memstream(&buffer, &length);
    EXPECT_TRUE(write_bitmap_bytes(memory, picture.samples(), picture.height(), picture.width(), thread_count));
    // Closing must come before the copy: open_memstream brings buffer and length up to date only
    // on a flush or a close. The buffer then belongs to the caller, hence the free below.
    std::fclose(memory);
    Bytes bytes(buffer, buffer + length);
    std::free(buffer);
    return bytes;
}

// The written file, after checking that every thread count writes the same.
Bytes written_bytes(const Rows& samples)
{
    // The file written on one thread is the yardstick. The others are compared inside EXPECT_TRUE,
    // so a difference prints the thread count and not two whole files.
    const Bytes one_thread = written_bytes_on(samples, 1);
    for (int32_t thread_count : thread_counts_to_test())
        EXPECT_TRUE(written_bytes_on(samples, thread_count) == one_thread) << thread_count << " threads";
    return one_thread;
}

// Hands the reader a stream that stands at byte 0 with no header read first, so read_pixel_rows
// has to reach the pixel rows by itself, and takes the size from its arguments. The bytes come by
// value because fmemopen wants a buffer it may write to.
Rows read_rows_on(Bytes bytes, int32_t image_height, int32_t image_width, int32_t thread_count)
{
    // Stored samples are whole numbers, so a cell the reader left untouched would show up as 99.5.
    TestPlane picture = uniform_plane(image_height, image_width, 99.5f);
    std::FILE* file = fmemopen(bytes.data(), bytes.size(), "rb");
    picture.marked_missing = read_pixel_rows(file, picture.samples(), image_height, image_width, thread_count);
    std::fclose(file);
    return picture.rows();
}

// The plane that read_pixel_rows fills from the bytes, with the given size, after checking that
// every thread count reads the same.
Rows read_rows(Bytes bytes, int32_t image_height, int32_t image_width)
{
    const Rows one_thread = read_rows_on(bytes, image_height, image_width, 1);
    for (int32_t thread_count : thread_counts_to_test())
        EXPECT_TRUE(same_samples(read_rows_on(bytes, image_height, image_width, thread_count), one_thread))
            << thread_count << " threads";
    return one_thread;
}

// What one header read gave. The size counts only when result is dimensions_read.
struct Dimensions {
    HeaderResult result;
    int32_t width;
    int32_t height;
    long position;  // where the file stands afterwards
};

Dimensions read_header(Bytes bytes)
{
    // Start values that no read size or position can equal, so a field the reader did not set is
    // recognisable.
    Dimensions read{HeaderResult::not_a_bitmap, -7, -7, -1};
    std::FILE* file = fmemopen(bytes.data(), bytes.size(), "rb");
    read.result = read_header_fields(file, read.width, read.height);
    read.position = std::ftell(file);
    std::fclose(file);
    return read;
}

// Copies count bytes from begin on. The range must lie inside bytes, which is why the tests assert
// the length of a written file before they cut pieces out of it.
Bytes bytes_from(Bytes bytes, size_t begin, size_t count)
{
    return Bytes(bytes.begin() + static_cast<long>(begin), bytes.begin() + static_cast<long>(begin + count));
}

// Whole gray values that differ from pixel to pixel, so that a misplaced sample shows.
Rows gradient(int32_t image_height, int32_t image_width)
{
    Rows rows(static_cast<size_t>(image_height), std::vector<float>(static_cast<size_t>(image_width)));
    for (int32_t row = 0; row < image_height; ++row)
        for (int32_t column = 0; column < image_width; ++column)
            rows[row][column] = static_cast<float>((row * 37 + column * 11 + 3) % 256);
    return rows;
}

// Checks each direction against bytes spelled out by hand, so that a writer and a reader with the
// same mistake in row order cannot cancel each other out.
TEST(BitmapRows, AreStoredBottomRowFirstAndReadBackIntoPlace)
{
    const Rows picture = {{40, 50, 60}, {10, 20, 30}};
    const Bytes stored_rows = {10, 20, 30, 0, 40, 50, 60, 0};
    const Bytes written = written_bytes(picture);
    // 1078 bytes come before the pixels: 54 of header and 256 palette entries of 4. The rows of 3
    // pixels take 4 bytes each, 8 together.
    ASSERT_EQ(written.size(), 1078u + 8u);
    EXPECT_EQ(bytes_from(written, 1078, 8), stored_rows);

    // The front part comes from a black picture of the same size and only the pixel bytes are
    // replaced, so this half does not depend on the writer.
    Bytes file = bmp_bytes(ByteGrid{{0, 0, 0}, {0, 0, 0}});
    std::copy(stored_rows.begin(), stored_rows.end(), file.begin() + 1078);
    EXPECT_TRUE(same_samples(read_rows(file, 2, 3), picture));
}

// A row of width pixels and the bytes it takes in the file, pad bytes included.
struct PaddingCase {
    int32_t width;
    int32_t padded_row_bytes;
};

class BitmapPadding : public testing::TestWithParam<PaddingCase> {};

TEST_P(BitmapPadding, FillsEachRowToAMultipleOfFourBytes)
{
    const auto [width, padded] = GetParam();
    EXPECT_EQ(padded_row_length(width), padded);

    const Rows picture = gradient(3, width);
    const Bytes written = written_bytes(picture);
    ASSERT_EQ(written.size(), 1078u + 3u * static_cast<size_t>(padded));
    EXPECT_EQ(written, bmp_bytes(picture));

    // Whatever the pad bytes hold, they are skipped.
    BmpFields marked_pads;
    // At width 5 three such bytes follow each row. A reader that took them for samples would
    // return 238 or shift the rows above.
    marked_pads.pad_value = 0xEE;
    EXPECT_TRUE(same_samples(read_rows(bmp_bytes(picture, marked_pads), 3, width), picture));
}

// Width 1 needs three pad bytes, width 4 none, and width 5 starts a second group of four.
INSTANTIATE_TEST_SUITE_P(Widths, BitmapPadding,
                         testing::Values(PaddingCase{1, 4}, PaddingCase{4, 4}, PaddingCase{5, 8}));

// The row length of the widest width a caller can hand in, and the layout check of a file that
// claims it, are counted without overflow (the sanitizer build would stop on one).
TEST(BitmapPadding, OfTheWidestWidthIsCountedWithoutOverflow)
{
    // 2^31 - 1 rounded up to a multiple of four is 2^31, one more than an int32_t holds, so the
    // row length has to be counted in 64 bits.
    const int32_t widest = std::numeric_limits<int32_t>::max();
    EXPECT_EQ(padded_row_length(widest), int64_t{1} << 31);
    // Two such rows: the bottom one padded, the top one ending at the last pixel.
    const Bytes front = bmp_bytes(Rows(1, std::vector<float>(1, 0.0f)));
    const int64_t two_rows = 1078 + (int64_t{1} << 31) + widest;
    EXPECT_EQ(layout_problems(front.data(), 1078, two_rows, widest, 2), std::vector<std::string>{});
    // One byte less takes the last pixel of the top row, and a row that is not whole counts as
    // missing.
    EXPECT_EQ(layout_problems(front.data(), 1078, two_rows - 1, widest, 2),
              std::vector<std::string>{"holds 1 of 2 rows; the missing rows are written white"});
}

TEST(BitmapHeader, IsTheFixedLayoutWithTheSizeOfThePicture)
{
    const Bytes written = written_bytes(Rows(3, std::vector<float>(5, 0.0f)));
    ASSERT_EQ(written.size(), 1078u + 24u);
    // Numbers are stored low byte first: 4E 04 is 0x044E = 1102, the file length 1078 + 24, and 36
    // 04 is 1078, where the pixels start. Then come the 40 bytes of the info header, width 5,
    // height 3, one plane and 8 bits per pixel.
    const Bytes first_fields = {0x42, 0x4D, 0x4E, 0x04, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                                0x36, 0x04, 0x00, 0x00, 0x28, 0x00, 0x00, 0x00, 0x05, 0x00,
                                0x00, 0x00, 0x03, 0x00, 0x00, 0x00, 0x01, 0x00, 0x08, 0x00};
    EXPECT_EQ(bytes_from(written, 0, 30), first_fields);
    EXPECT_EQ(bytes_from(written, 30, 24), Bytes(24, 0));
    // Each palette entry holds its own index as blue, green and red, so a stored byte is shown as
    // that gray.
    for (int gray = 0; gray < 256; ++gray)
        EXPECT_EQ(bytes_from(written, 54 + 4 * static_cast<size_t>(gray), 4),
                  (Bytes{uint8_t(gray), uint8_t(gray), uint8_t(gray), 0}))
            << "palette entry " << gray;
    EXPECT_EQ(bytes_from(written, 1078, 24), Bytes(24, 0));
}

TEST(BitmapHeader, OfAPictureWithoutRowsIsTheWholeFile)
{
    const Bytes written = written_bytes(Rows{});
    ASSERT_EQ(written.size(), 1078u);
    // With no pixel bytes the length field equals the pixel offset, 0x0436 = 1078.
    EXPECT_EQ(bytes_from(written, 2, 4), (Bytes{0x36, 0x04, 0, 0}));
    EXPECT_EQ(bytes_from(written, 22, 4), (Bytes{0, 0, 0, 0}));
    EXPECT_EQ(written, bmp_bytes(ByteGrid{}));
    const Dimensions read = read_header(written);
    EXPECT_EQ(read.result, HeaderResult::dimensions_read);
    EXPECT_EQ(read.height, 0);
}

TEST(BitmapHeader, OfAPictureWithoutColumnsIsTheWholeFile)
{
    // Rows of no pixels take no bytes, pad bytes included, yet the header still keeps the 3 rows,
    // and reading gives back three empty ones.
    const Rows no_columns(3, std::vector<float>{});
    const Bytes written = written_bytes(no_columns);
    ASSERT_EQ(written.size(), 1078u);
    const Dimensions read = read_header(written);
    EXPECT_EQ(read.width, 0);
    EXPECT_EQ(read.height, 3);
    EXPECT_TRUE(same_samples(read_rows(written, 3, 0), no_columns));
}

TEST(SampleToByte, TruncatesTowardZeroAndKeepsTheLowEightBits)
{
    // 300 is 256 + 44 and keeps 44; -1 is all one bits and keeps 255; -255 is 0xFFFFFF01 and keeps
    // 1; 2147483520 is 0x7FFFFF80 and keeps 128. The last six have no int32_t value, and casting
    // them to one would be undefined in C++.
    const std::vector<std::pair<float, uint8_t>> cases = {{0.0f, 0},
                                                          {12.0f, 12},
                                                          {255.0f, 255},
                                                          {255.9f, 255},
                                                          {256.0f, 0},
                                                          {300.0f, 44},
                                                          {-0.5f, 0},
                                                          {-1.0f, 255},
                                                          {-255.0f, 1},
                                                          {511.5f, 255},
                                                          {2147483520.0f, 128},
                                                          {-2147483648.0f, 0},
                                                          // Nothing to truncate: stored as 0.
                                                          {std::numeric_limits<float>::quiet_NaN(), 0},
                                                          {std::numeric_limits<float>::infinity(), 0},
                                                          {-std::numeric_limits<float>::infinity(), 0},
                                                          {2147483648.0f, 0},
                                                          {3.0e9f + 44.0f, 0},
                                                          {-2147483904.0f, 0}};
    for (const auto& [sample, byte] : cases) EXPECT_EQ(sample_to_byte(sample), byte) << "sample " << sample;

    // The same rule seen through the writer: six samples, then the two pad bytes that fill the row
    // to eight.
    const Rows picture = {{0.0f, 12.0f, 255.9f, 256.0f, -0.5f, -1.0f}};
    EXPECT_EQ(bytes_from(written_bytes(picture), 1078, 8), (Bytes{0, 12, 255, 0, 0, 255, 0, 0}));
}

TEST(SampleToByte, GivesTheByteOfTheWholePartInDoublePrecisionForEveryKindOfFloat)
{
    // Every 509th bit pattern, a prime step, meets both signs, every exponent, NaNs, infinities
    // and denormals; the neighbours of the 32-bit limits and of whole numbers are added.
    uint32_t mismatches = 0;
    // Counts each sample that differs from the reference but prints only the first five, so a
    // broken conversion does not flood the log with millions of lines.
    auto check = [&](float sample) {
        if (sample_to_byte(sample) != reference::sample_to_byte(sample) && ++mismatches <= 5)
            ADD_FAILURE() << "sample " << sample;
    };
    // The counter has 64 bits because a 32-bit one would wrap around before it could exceed
    // 0xFFFFFFFF, and the loop would not end. It visits about 8.4 million patterns.
    for (uint64_t pattern = 0; pattern <= 0xFFFFFFFFu; pattern += 509) {
        float sample;
        const auto bits = static_cast<uint32_t>(pattern);
        std::memcpy(&sample, &bits, sizeof sample);
        check(sample);
    }
    for (const float limit : {2147483648.0f, -2147483648.0f, 256.0f, 1.0f, 0.0f, -1.0f, 16777216.0f}) {
        float below = limit;
        float above = limit;
        // Steps through adjacent floats on both sides. Around 0 these are denormals, below
        // 2147483648 they lie 128 apart and above it 256, so both sides of the int32_t limit are
        // met.
        for (int step = 0; step < 64; ++step) {
            check(below = std::nextafter(below, -INFINITY));
            check(above = std::nextafter(above, INFINITY));
        }
    }
    EXPECT_EQ(mismatches, 0u);
}

TEST(BitmapRoundTrip, GivesBackTheWrittenPictureAndItsSize)
{
    // Height and width differ, so exchanging them would show, and 6 pixels leave two pad bytes in
    // each row.
    const Rows picture = gradient(7, 6);
    const Bytes written = written_bytes(picture);
    const Dimensions read = read_header(written);
    EXPECT_EQ(read.result, HeaderResult::dimensions_read);
    EXPECT_EQ(read.width, 6);
    EXPECT_EQ(read.height, 7);
    // The header reader stops shortly after the size fields, which end at byte 26, and does not
    // move on to the pixels.
    EXPECT_EQ(read.position, 28);
    EXPECT_TRUE(same_samples(read_rows(written, 7, 6), picture));
}

TEST(BitmapPixels, PastTheEndOfTheFileAreMissing)
{
    // 3 rows of 5: the bottom row is stored whole, the middle row only up to its third pixel.
    const Rows picture = gradient(3, 5);
    const Bytes whole = bmp_bytes(picture);
    // The bottom row takes 8 bytes with its pad bytes, and 3 more reach the third pixel of the
    // middle row. The picture keeps its full size although the file is short.
    const Rows cut = read_rows(bytes_from(whole, 0, 1078 + 8 + 3), 3, 5);
    const Rows expected = {{MISSING, MISSING, MISSING, MISSING, MISSING},
                           {picture[1][0], picture[1][1], picture[1][2], MISSING, MISSING},
                           picture[2]};
    EXPECT_TRUE(same_samples(cut, expected));

    // This file ends inside the palette, before any pixel: the whole picture is missing, and
    // reading still returns.
    EXPECT_TRUE(same_samples(read_rows(bytes_from(whole, 0, 500), 3, 5), Rows(3, std::vector<float>(5, MISSING))));
}

TEST(BitmapPixels, ComeInChunksOfRowsAndAFileThatEndsInsideOneEndsThere)
{
    // Rows of 20,000 bytes, so that 500 of them take two of the reader's and writer's chunks;
    // the file ends in the second chunk, in the middle of a row.
    const int32_t height = 500;
    const int32_t width = 20000;
    const Rows picture = gradient(height, width);
    const Bytes whole = written_bytes(picture);
    ASSERT_EQ(whole, bmp_bytes(picture));
    // 450 whole rows from the bottom up and 123 pixels of the next, which is row 49 of the
    // picture. Rows 0 to 48 are missing altogether.
    const size_t cut_at = 1078 + size_t{450} * width + 123;
    const Rows cut = read_rows(bytes_from(whole, 0, cut_at), height, width);
    Rows expected = picture;
    // Works out the file position of each pixel, bottom row first. The sum may leave out pad bytes
    // only because 20,000 is a multiple of four.
    for (int32_t row = 0; row < height; ++row)
        for (int32_t column = 0; column < width; ++column)
            if (1078 + static_cast<size_t>(height - 1 - row) * width + column >= cut_at)
                expected[row][column] = MISSING;
    EXPECT_TRUE(same_samples(cut, expected));
}

TEST(BitmapPixels, OfAFileOfExactlyTheRowsLengthAreReadToTheLastByte)
{
    // Width 4 has no pad bytes, so the last byte of the file is the top row's last pixel.
    const Rows picture = {{1, 2, 3, 250}, {4, 5, 6, 7}};
    const Bytes exact = bmp_bytes(picture);
    ASSERT_EQ(exact.size(), 1078u + 8u);
    ASSERT_EQ(exact.back(), 250);
    EXPECT_TRUE(same_samples(read_rows(exact, 2, 4), picture));
}

// A file front and what the header reader should make of it. For a refused file width and height
// are fillers that the test does not compare.
struct HeaderCase : NamedCase {
    Bytes bytes;
    HeaderResult result;
    int32_t width;
    int32_t height;
};

// Gives the 1078 bytes before the pixels of a one-pixel picture, with the size fields replaced. No
// pixels follow, so a claimed size of 65535 x 65535 costs no memory.
Bytes header_with(std::optional<uint32_t> width, std::optional<uint32_t> height, BmpFields fields = {})
{
    fields.width = width;
    fields.height = height;
    return bytes_from(bmp_bytes(ByteGrid{{0}}, fields), 0, 1078);
}

// The start of a header for 300 x 200. The width begins at byte 18 and the height at byte 22; 300
// needs both of its low bytes, so a width cut after one would be wrong.
Bytes first_bytes(size_t count) { return bytes_from(header_with(300, 200), 0, count); }

Bytes with_signature(uint8_t first, uint8_t second)
{
    BmpFields fields;
    fields.signature[0] = first;
    fields.signature[1] = second;
    return header_with(3, 2, fields);
}

// A 24-bit file whose pixels start right after the headers. The header reader still gives its
// size: judging the layout is left to layout_problems.
Bytes of_another_layout()
{
    BmpFields fields;
    fields.bits_per_pixel = 24;
    fields.pixel_data_offset = 54;
    return header_with(3, 2, fields);
}

class BitmapHeaderFields : public testing::TestWithParam<HeaderCase> {};

TEST_P(BitmapHeaderFields, GiveTheLow16BitsOfTheSizeOrRefuseTheFile)
{
    const HeaderCase& example = GetParam();
    const Dimensions read = read_header(example.bytes);
    EXPECT_EQ(read.result, example.result);
    if (example.result == HeaderResult::dimensions_read) {
        EXPECT_EQ(read.width, example.width);
        EXPECT_EQ(read.height, example.height);
    }
}

// Only the low 16 bits count: 65539 gives 3, 0x00050002 gives 2, and a height of -2 is 0xFFFFFFFE,
// which gives 65534. 24 bytes are just enough, as they end with the second byte of the height; 23
// are refused.
INSTANTIATE_TEST_SUITE_P(
    Files, BitmapHeaderFields,
    testing::Values(HeaderCase{"largest", header_with(65535, 65535), HeaderResult::dimensions_read, 65535, 65535},
                    HeaderCase{"above_16_bits", header_with(65536 + 3, 0x00050002), HeaderResult::dimensions_read, 3,
                               2},
                    HeaderCase{"negative_height", header_with(4, static_cast<uint32_t>(-2)),
                               HeaderResult::dimensions_read, 4, 65534},
                    HeaderCase{"another_layout", of_another_layout(), HeaderResult::dimensions_read, 3, 2},
                    HeaderCase{"ends_after_the_height", first_bytes(24), HeaderResult::dimensions_read, 300, 200},
                    HeaderCase{"ends_inside_the_height", first_bytes(23), HeaderResult::not_a_bitmap, 0, 0},
                    HeaderCase{"ends_inside_the_width", first_bytes(19), HeaderResult::not_a_bitmap, 0, 0},
                    HeaderCase{"signature_only", first_bytes(2), HeaderResult::not_a_bitmap, 0, 0},
                    HeaderCase{"empty", Bytes{}, HeaderResult::not_a_bitmap, 0, 0},
                    HeaderCase{"second_letter_wrong", with_signature('B', 'A'), HeaderResult::not_a_bitmap, 0, 0},
                    HeaderCase{"letters_swapped", with_signature('M', 'B'), HeaderResult::not_a_bitmap, 0, 0},
                    HeaderCase{"lower_case", with_signature('b', 'm'), HeaderResult::not_a_bitmap, 0, 0}),
    testing::PrintToStringParamName());

TEST(BitmapHeader, WithAWrongFirstLetterIsRefusedBeforeTheSecondIsRead)
{
    // The position tells how many letters were read: one when the first is wrong, two when only
    // the second is.
    EXPECT_EQ(read_header(with_signature('P', 'M')).position, 1);
    EXPECT_EQ(read_header(with_signature('B', 'N')).position, 2);
}

// A sink that takes the first capacity bytes and refuses the rest.
struct LimitedSink {
    size_t capacity;
    size_t taken = 0;
};

// Takes what still fits, so a write that crosses the limit is accepted in part. Since taken never
// passes capacity, the subtraction cannot wrap around.
ssize_t write_limited(void* cookie, const char*, size_t size)
{
    auto* sink = static_cast<LimitedSink*>(cookie);
    const size_t count = std::min(size, sink->capacity - sink->taken);
    sink->taken += count;
    return static_cast<ssize_t>(count);  // 0 is how a cookie stream reports a failed write
}

TEST(BitmapWriting, ReportsAFailedWriteWhereverItHappens)
{
    const Rows picture = gradient(4, 6);
    const size_t file_length = 1078 + 4 * 8;
    // The room runs out at the first byte, in the header, in the palette, at the first pixel and
    // at the very last byte, which is a pad byte of the top row. Only the full 1110 bytes may be
    // reported as written.
    for (const size_t capacity : {size_t{0}, size_t{30}, size_t{600}, size_t{1078}, file_length - 1, file_length}) {
        LimitedSink sink{capacity};
        // The stream has no seek function, so the file must be written straight from front to
        // back. It keeps a pointer to sink and is closed before sink goes out of scope.
        std::FILE* file = fopencookie(&sink, "wb", {nullptr, write_limited, nullptr, nullptr});
        // Without a buffer a refusal reaches the writer at once; otherwise refused bytes could
        // wait in the stream until fclose, after the result was returned. It has to be set before
        // the first write.
        setvbuf(file, nullptr, _IONBF, 0);
        TestPlane plane = plane_from_rows(picture);
        const int32_t thread_count = available_thread_count();
        EXPECT_EQ(write_bitmap_bytes(file, plane.samples(), plane.height(), plane.width(), thread_count),
                  capacity == file_length)
            << "room for " << capacity << " bytes";
        std::fclose(file);
    }
}

}  // namespace

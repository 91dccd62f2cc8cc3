// The input side of a run: asks for the picture's name, takes the signature and the dimensions
// from the header, and later reads the pixel rows into the source plane for the image stages.
// Only the signature, width and height are trusted; the pixels are always taken from byte 1078.
#include "bitmap/bitmap_reader.h"

#include <algorithm>
#include <iostream>
#include <thread>
#include <vector>

#include "common/console.h"
#include "common/constants.h"
#include "common/failures.h"
#include "common/run_state.h"
#include "common/strips.h"

namespace {

constexpr int BITMAP_SIGNATURE_FIRST = 'B';
constexpr int BITMAP_SIGNATURE_SECOND = 'M';
constexpr int HEADER_BYTES_READ = 28;
constexpr int WIDTH_OFFSET = 18;
constexpr int HEIGHT_OFFSET = 22;
constexpr int DIMENSION_BYTES_END = 24;  // the height's low 16 bits end here
constexpr float MISSING_PIXEL = -1.0f;   // the value a byte past the end of the file reads as
constexpr size_t CHUNK_BYTES = 8 << 20;  // rows read with one call, then converted side by side

}  // namespace

HeaderResult read_header_fields(std::FILE* file, int32_t& width, int32_t& height)
{
    if (std::fgetc(file) != BITMAP_SIGNATURE_FIRST) return HeaderResult::not_a_bitmap;
    if (std::fgetc(file) != BITMAP_SIGNATURE_SECOND) return HeaderResult::not_a_bitmap;

    int header[HEADER_BYTES_READ] = {BITMAP_SIGNATURE_FIRST, BITMAP_SIGNATURE_SECOND};
    for (int offset = 2; offset < HEADER_BYTES_READ; ++offset) header[offset] = std::fgetc(file);
    // Without its low 16 bits the height is unknown, and nothing later could size the planes.
    for (int offset = 2; offset < DIMENSION_BYTES_END; ++offset)
        if (header[offset] == EOF) return HeaderResult::not_a_bitmap;

    width = header[WIDTH_OFFSET] + 256 * header[WIDTH_OFFSET + 1];
    height = header[HEIGHT_OFFSET] + 256 * header[HEIGHT_OFFSET + 1];
    return HeaderResult::dimensions_read;
}

void read_pixel_rows(std::FILE* file, Plane plane, int32_t image_height, int32_t image_width, int32_t thread_count)
{
    // A chunk of rows comes in with one read; a short read means the file has ended, and from
    // then on every byte, pad bytes included, counts as missing without the file being asked again.
    unsigned char headers_and_palette[PIXEL_DATA_OFFSET];
    bool file_ended = std::fread(headers_and_palette, 1, PIXEL_DATA_OFFSET, file) != PIXEL_DATA_OFFSET;
    const auto row_length = static_cast<size_t>(padded_row_length(image_width));
    // A picture without rows or columns has nothing to read or convert.
    if (row_length == 0 || image_height <= 0) return;
    const int32_t chunk_rows =
        static_cast<int32_t>(std::clamp<size_t>(CHUNK_BYTES / row_length, 1, static_cast<size_t>(image_height)));
    const auto rows_of_chunk = [&](int32_t first_stored) { return std::min(chunk_rows, image_height - first_stored); };
    std::vector<unsigned char> chunks[2];
    size_t bytes_read[2] = {0, 0};
    auto read_chunk = [&](int32_t first_stored, int32_t index) {
        const size_t wanted = static_cast<size_t>(rows_of_chunk(first_stored)) * row_length;
        bytes_read[index % 2] = std::fread(chunks[index % 2].data(), 1, wanted, file);
        file_ended = bytes_read[index % 2] != wanted;
    };
    for (std::vector<unsigned char>& chunk : chunks) chunk.resize(static_cast<size_t>(chunk_rows) * row_length);
    if (!file_ended) read_chunk(0, 0);
    // Stored rows count from the bottom row of the picture. With several threads, the next
    // chunk is read on a thread of its own while this one is converted.
    for (int32_t first_stored = 0, index = 0; first_stored < image_height; first_stored += chunk_rows, ++index) {
        const int32_t next_stored = first_stored + chunk_rows;
        bytes_read[(index + 1) % 2] = 0;
        std::thread reader;
        if (!file_ended && next_stored < image_height) {
            if (thread_count > 1)
                reader = std::thread(read_chunk, next_stored, index + 1);
            else
                read_chunk(next_stored, index + 1);
        }
        const unsigned char* chunk = chunks[index % 2].data();
        const size_t chunk_bytes = bytes_read[index % 2];
        run_in_strips(rows_of_chunk(first_stored), thread_count, [&](const Strip& strip) {
            for (int32_t stored = strip.first; stored < strip.end; ++stored) {
                const size_t row_start = static_cast<size_t>(stored) * row_length;
                const size_t bytes_in_row = chunk_bytes > row_start ? std::min(chunk_bytes - row_start, row_length) : 0;
                const unsigned char* bytes = chunk + row_start;
                float* samples = plane[image_height - 1 - first_stored - stored];
                for (int32_t column = 0; column < image_width; ++column)
                    samples[column] =
                        static_cast<size_t>(column) < bytes_in_row ? static_cast<float>(bytes[column]) : MISSING_PIXEL;
            }
        });
        if (reader.joinable()) reader.join();
    }
}

void read_bitmap_header()
{
    write_text("PLEASE ENTER THE OPEN FILENAME::");
    end_line();
    file_name.clear();
    std::cin >> file_name;

    probe_file = std::fopen(file_name.c_str(), "rb");
    if (probe_file == nullptr) fail_cannot_open();
    if (read_header_fields(probe_file, image_width, image_height) == HeaderResult::not_a_bitmap) fail_not_a_bitmap();
}

void read_bitmap_pixels(const std::string& name, Plane source_plane, int32_t image_height, int32_t image_width,
                        int32_t thread_count)
{
    pixel_file = std::fopen(name.c_str(), "rb");
    if (pixel_file == nullptr) fail_cannot_open();
    padded_row_bytes = padded_row_length(image_width);
    read_pixel_rows(pixel_file, source_plane, image_height, image_width, thread_count);
}

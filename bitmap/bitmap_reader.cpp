// The input side of a run: asks for the picture's name, takes the signature and the dimensions
// from the header, and later reads the pixel rows into the source plane for the image stages.
// Only the signature, width and height are trusted; the pixels are always taken from byte 1078.
#include "bitmap/bitmap_reader.h"

#include <iostream>
#include <vector>

#include "common/console.h"
#include "common/constants.h"
#include "common/failures.h"
#include "common/run_state.h"

namespace {

constexpr int BITMAP_SIGNATURE_FIRST = 'B';
constexpr int BITMAP_SIGNATURE_SECOND = 'M';
constexpr int HEADER_BYTES_READ = 28;
constexpr int WIDTH_OFFSET = 18;
constexpr int HEIGHT_OFFSET = 22;
constexpr int DIMENSION_BYTES_END = 24;  // the height's low 16 bits end here
constexpr float MISSING_PIXEL = -1.0f;   // the value a byte past the end of the file reads as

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

void read_pixel_rows(std::FILE* file, Plane plane, int32_t image_height, int32_t image_width)
{
    // A row comes in with one read; a short read means the file has ended, and from then on
    // every byte, pad bytes included, counts as missing without the file being asked again.
    unsigned char headers_and_palette[PIXEL_DATA_OFFSET];
    bool file_ended = std::fread(headers_and_palette, 1, PIXEL_DATA_OFFSET, file) != PIXEL_DATA_OFFSET;
    std::vector<unsigned char> row_bytes(static_cast<size_t>(padded_row_length(image_width)));
    for (int32_t row = image_height - 1; row >= 0; --row) {
        size_t bytes_in_row = 0;
        // A picture without columns has rows of no bytes, and an empty buffer may have no data.
        if (!file_ended && !row_bytes.empty()) {
            bytes_in_row = std::fread(row_bytes.data(), 1, row_bytes.size(), file);
            file_ended = bytes_in_row != row_bytes.size();
        }
        for (int32_t column = 0; column < image_width; ++column)
            plane[row][column] =
                static_cast<size_t>(column) < bytes_in_row ? static_cast<float>(row_bytes[column]) : MISSING_PIXEL;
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

void read_bitmap_pixels(const std::string& name, Plane source_plane, int32_t image_height, int32_t image_width)
{
    pixel_file = std::fopen(name.c_str(), "rb");
    if (pixel_file == nullptr) fail_cannot_open();
    padded_row_bytes = padded_row_length(image_width);
    read_pixel_rows(pixel_file, source_plane, image_height, image_width);
}

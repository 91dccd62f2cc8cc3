// Writes the fuzzer's starting pictures into the folder named on the command line: small line
// drawings in the layout the reader expects, drawn here and stored by the project's own writer,
// covering the shapes the stages treat differently (one-value and two-value borders, padding,
// a single column, no rows, winding regions, a contour longer than a walk may go, more than a
// thousand regions, black too far from any gray, a cut file), some asking in their reserved
// header bytes for the cleaning and the gap closing; and one drawing in each of the other
// formats read, for their decoders.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>
// jpeglib.h takes size_t and FILE as declared before it.
#include <jpeglib.h>

#include "common/files.h"
#include "common/plane.h"
#include "pictures/bitmap_writer.h"
#include "pictures/picture_formats.h"
#include "pictures/png_file.h"

using namespace linefill::detail;

namespace {

struct Picture {
    SamplePlane plane;
    int32_t image_height;
    int32_t image_width;
};

Picture black_picture(int32_t image_height, int32_t image_width)
{
    Picture picture{allocate_plane<Sample>(image_height, image_width), image_height, image_width};
    for (int32_t row = 0; row < image_height; ++row)
        for (int32_t column = 0; column < image_width; ++column) picture.plane[row][column] = 0;
    return picture;
}

void draw_box(Picture& picture, int32_t top, int32_t left, int32_t bottom, int32_t right, Sample gray)
{
    for (int32_t column = left; column <= right; ++column) {
        picture.plane[top][column] = gray;
        picture.plane[bottom][column] = gray;
    }
    for (int32_t row = top; row <= bottom; ++row) {
        picture.plane[row][left] = gray;
        picture.plane[row][right] = gray;
    }
}

// What the fuzz target reads from the header's reserved bytes 7 and 8: the preparation's flags
// (1 cleans, 2 closes gaps) and the choice of the gap width (1 + the byte modulo the widest).
struct Preparation {
    uint8_t flags = 0;
    uint8_t gap_choice = 0;
};
constexpr uint8_t CLEAN = 1;
constexpr uint8_t CLOSE_GAPS = 2;

// Stores the picture, or only its first kept_bytes bytes when that is smaller than the file, with
// the preparation asked for in its reserved bytes.
void store(const std::string& folder, const char* name, const Picture& picture, size_t kept_bytes = SIZE_MAX,
           Preparation preparation = {})
{
    char* bytes = nullptr;
    size_t length = 0;
    std::FILE* memory = open_memstream(&bytes, &length);
    const bool written = write_bitmap_bytes(memory, picture.plane, picture.image_height, picture.image_width, 1);
    std::fclose(memory);
    const std::string path = folder + "/" + name;
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!written || file == nullptr) {
        std::fprintf(stderr, "make_seeds: cannot write %s\n", path.c_str());
        std::exit(1);
    }
    if (length > 8) {
        bytes[7] = static_cast<char>(preparation.flags);
        bytes[8] = static_cast<char>(preparation.gap_choice);
    }
    std::fwrite(bytes, 1, length < kept_bytes ? length : kept_bytes, file);
    std::fclose(file);
    std::free(bytes);
    release_plane(picture.plane, picture.image_height);
}

// Two boxes of different grays side by side: each inside takes its own gray, and the strip
// between them, bordered by both, is closed by the gap fill.
Picture two_boxes()
{
    Picture picture = black_picture(20, 30);
    draw_box(picture, 2, 2, 17, 12, 100);
    draw_box(picture, 2, 16, 17, 27, 180);
    return picture;
}

// The two boxes with a gap of 3 pixels in the left one's side, which --close-gaps 3 or more
// closes, and a corner step of a 1-pixel line in the right one's.
Picture two_boxes_with_gaps()
{
    Picture picture = two_boxes();
    for (int32_t row = 8; row < 11; ++row) picture.plane[row][2] = 0;
    picture.plane[10][27] = 0;
    picture.plane[10][26] = 180;
    picture.plane[11][26] = 0;
    return picture;
}

// The two boxes with soft edges, as an anti-aliased drawing has: dim pixels of their grays beside
// each line and a few noise pixels in the black, for the cleaning.
Picture soft_boxes()
{
    Picture picture = two_boxes();
    for (int32_t row = 1; row < 19; ++row) {
        picture.plane[row][1] = 40;
        picture.plane[row][13] = 60;
        picture.plane[row][15] = 70;
    }
    picture.plane[6][7] = 9;
    picture.plane[12][21] = 30;
    return picture;
}

// A wall of gray wound inwards as a square spiral leaves a black corridor one pixel wide between
// its turns: labels have to travel the whole corridor to settle, and from a size of about 100
// its contour is longer than one walk may follow.
Picture spiral(int32_t size)
{
    constexpr int32_t ROW_STEP[4] = {0, 1, 0, -1};
    constexpr int32_t COLUMN_STEP[4] = {1, 0, -1, 0};
    Picture picture = black_picture(size, size);
    int32_t row = 1;
    int32_t column = 1;
    picture.plane[row][column] = 90;
    // Leg lengths: three of size - 3, then two each of size - 5, size - 7, ...
    int32_t length = size - 3;
    for (int32_t leg = 0; length > 0; ++leg) {
        for (int32_t step = 0; step < length; ++step) {
            row += ROW_STEP[leg % 4];
            column += COLUMN_STEP[leg % 4];
            picture.plane[row][column] = 90;
        }
        if (leg >= 2 && leg % 2 == 0) length -= 2;
    }
    return picture;
}

// A lattice of 3 x 3 cells: 1089 regions, more than MF_REGION_CAPACITY value entries and a thousand labels.
Picture lattice()
{
    constexpr int32_t size = 133;
    Picture picture = black_picture(size, size);
    for (int32_t row = 0; row < size; ++row)
        for (int32_t column = 0; column < size; ++column)
            if (row % 4 == 0 || column % 4 == 0) picture.plane[row][column] = static_cast<Sample>(1 + (row / 4) % 255);
    return picture;
}

// One row of black with a gray pixel at its left end: the far half is beyond the gap search.
Picture long_gap()
{
    Picture picture = black_picture(1, 1200);
    picture.plane[0][0] = 60;
    return picture;
}

[[noreturn]] void cannot_write(const std::string& path)
{
    std::fprintf(stderr, "make_seeds: cannot write %s\n", path.c_str());
    std::exit(1);
}

std::vector<uint8_t> gray_bytes(const Picture& picture)
{
    std::vector<uint8_t> bytes;
    for (int32_t row = 0; row < picture.image_height; ++row)
        for (int32_t column = 0; column < picture.image_width; ++column)
            bytes.push_back(sample_to_byte(picture.plane[row][column]));
    return bytes;
}

// A progressive JPEG of the picture, through libjpeg.
void store_jpeg(const std::string& path, const Picture& picture)
{
    std::vector<uint8_t> bytes = gray_bytes(picture);
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) cannot_write(path);
    jpeg_compress_struct jpeg{};
    jpeg_error_mgr errors{};
    jpeg.err = jpeg_std_error(&errors);
    jpeg_create_compress(&jpeg);
    jpeg_stdio_dest(&jpeg, file);
    jpeg.image_width = static_cast<JDIMENSION>(picture.image_width);
    jpeg.image_height = static_cast<JDIMENSION>(picture.image_height);
    jpeg.input_components = 1;
    jpeg.in_color_space = JCS_GRAYSCALE;
    jpeg_set_defaults(&jpeg);
    jpeg_simple_progression(&jpeg);
    jpeg_start_compress(&jpeg, TRUE);
    while (jpeg.next_scanline < jpeg.image_height) {
        JSAMPROW row = bytes.data() + static_cast<size_t>(jpeg.next_scanline) * jpeg.image_width;
        jpeg_write_scanlines(&jpeg, &row, 1);
    }
    jpeg_finish_compress(&jpeg);
    jpeg_destroy_compress(&jpeg);
    std::fclose(file);
}

// The picture in every other format read: PNG, TIFF and PGM by the project's own writers, a JPEG
// and a plain PPM made here.
void store_other_formats(const std::string& folder, const Picture& picture)
{
    const std::vector<uint8_t> bytes = gray_bytes(picture);
    const int32_t width = picture.image_width;
    const RowBand band = [&](int32_t first_row, int32_t end_row, uint8_t* rows) {
        std::copy(bytes.begin() + first_row * width, bytes.begin() + end_row * width, rows);
    };
    write_png(folder + "/two_boxes.png", width, picture.image_height, 1, 1, 1, band);
    replace_file(folder + "/two_boxes.tif",
                 [&](std::FILE* file) { return write_gray_tiff(file, width, picture.image_height, band, {}); });
    replace_file(folder + "/two_boxes.pgm",
                 [&](std::FILE* file) { return write_gray_pgm(file, width, picture.image_height, band); });
    store_jpeg(folder + "/two_boxes.jpg", picture);
    const std::string ppm_path = folder + "/two_boxes.ppm";
    std::FILE* ppm = std::fopen(ppm_path.c_str(), "w");
    if (ppm == nullptr) cannot_write(ppm_path);
    std::fprintf(ppm, "P3\n# two boxes\n%d %d\n255\n", width, picture.image_height);
    for (const uint8_t gray : bytes) std::fprintf(ppm, "%d %d %d\n", gray, gray / 2, 255 - gray);
    std::fclose(ppm);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    const std::string folder = argv[1];

    store(folder, "two_boxes.bmp", two_boxes());
    const Picture boxes = two_boxes();
    store_other_formats(folder, boxes);
    release_plane(boxes.plane, boxes.image_height);
    store(folder, "two_boxes_cut.bmp", two_boxes(), 1078 + 32 * 7 + 5);
    store(folder, "spiral.bmp", spiral(33));
    store(folder, "long_spiral.bmp", spiral(129));
    store(folder, "lattice.bmp", lattice());
    store(folder, "long_gap.bmp", long_gap());

    Picture padded = black_picture(9, 5);
    draw_box(padded, 1, 1, 7, 3, 255);
    store(folder, "padded_rows.bmp", padded);

    Picture one_column = black_picture(7, 1);
    one_column.plane[3][0] = 40;
    store(folder, "one_column.bmp", one_column);

    store(folder, "no_rows.bmp", black_picture(0, 6));

    // The preparations: gaps closed up to 4 pixels, the cleaning, both on a lattice of many
    // regions with the widest gap, and the closing of a cut file.
    store(folder, "gaps_closed.bmp", two_boxes_with_gaps(), SIZE_MAX, {CLOSE_GAPS, 3});
    store(folder, "gaps_too_narrow.bmp", two_boxes_with_gaps(), SIZE_MAX, {CLOSE_GAPS, 1});
    store(folder, "soft_cleaned.bmp", soft_boxes(), SIZE_MAX, {CLEAN, 0});
    store(folder, "soft_cleaned_and_closed.bmp", soft_boxes(), SIZE_MAX, {CLEAN | CLOSE_GAPS, 4});
    store(folder, "lattice_prepared.bmp", lattice(), SIZE_MAX, {CLEAN | CLOSE_GAPS, 15});
    store(folder, "gaps_cut.bmp", two_boxes_with_gaps(), 1078 + 32 * 9 + 3, {CLOSE_GAPS, 5});
    return 0;
}

// Writes the fuzzer's starting pictures into the folder named on the command line: small line
// drawings in the layout the reader expects, drawn here and stored by the project's own writer,
// covering the shapes the stages treat differently (one-value and two-value borders, padding,
// a single column, no rows, a winding region, more regions than the customary tables, a cut file).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bitmap/bitmap_writer.h"
#include "common/plane.h"

namespace {

struct Picture {
    Plane plane;
    int32_t image_height;
    int32_t image_width;
};

Picture black_picture(int32_t image_height, int32_t image_width)
{
    Picture picture{allocate_plane(image_height, image_width), image_height, image_width};
    for (int32_t row = 0; row < image_height; ++row)
        for (int32_t column = 0; column < image_width; ++column) picture.plane[row][column] = 0.0f;
    return picture;
}

void draw_box(Picture& picture, int32_t top, int32_t left, int32_t bottom, int32_t right, float gray)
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

// Stores the picture, or only its first kept_bytes bytes when that is smaller than the file.
void store(const std::string& folder, const char* name, const Picture& picture, size_t kept_bytes = SIZE_MAX)
{
    char* bytes = nullptr;
    size_t length = 0;
    std::FILE* memory = open_memstream(&bytes, &length);
    const bool written = write_bitmap_bytes(memory, picture.plane, picture.image_height, picture.image_width);
    std::fclose(memory);
    const std::string path = folder + "/" + name;
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!written || file == nullptr) {
        std::fprintf(stderr, "make_seeds: cannot write %s\n", path.c_str());
        std::exit(1);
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
    draw_box(picture, 2, 2, 17, 12, 100.0f);
    draw_box(picture, 2, 16, 17, 27, 180.0f);
    return picture;
}

// A square spiral corridor: labels have to travel its whole length to settle.
Picture spiral()
{
    Picture picture = black_picture(33, 33);
    int32_t top = 1;
    int32_t left = 1;
    int32_t bottom = 31;
    int32_t right = 31;
    while (bottom - top >= 4 && right - left >= 4) {
        for (int32_t column = left; column <= right; ++column) picture.plane[top][column] = 90.0f;
        for (int32_t row = top; row <= bottom; ++row) picture.plane[row][right] = 90.0f;
        for (int32_t column = left; column <= right; ++column) picture.plane[bottom][column] = 90.0f;
        for (int32_t row = top + 2; row <= bottom; ++row) picture.plane[row][left] = 90.0f;
        top += 2;
        left += 2;
        bottom -= 2;
        right -= 2;
    }
    return picture;
}

// A lattice of 3 x 3 cells: 625 regions, more than the customary 511.
Picture lattice()
{
    Picture picture = black_picture(101, 101);
    for (int32_t row = 0; row < 101; ++row)
        for (int32_t column = 0; column < 101; ++column)
            if (row % 4 == 0 || column % 4 == 0) picture.plane[row][column] = static_cast<float>(1 + (row / 4) % 255);
    return picture;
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
    store(folder, "two_boxes_cut.bmp", two_boxes(), 1078 + 32 * 7 + 5);
    store(folder, "spiral.bmp", spiral());
    store(folder, "lattice.bmp", lattice());

    Picture padded = black_picture(9, 5);
    draw_box(padded, 1, 1, 7, 3, 255.0f);
    store(folder, "padded_rows.bmp", padded);

    Picture one_column = black_picture(7, 1);
    one_column.plane[3][0] = 40.0f;
    store(folder, "one_column.bmp", one_column);

    store(folder, "no_rows.bmp", black_picture(0, 6));
    return 0;
}

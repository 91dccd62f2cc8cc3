// Turns a bitmap as linefill reads it into a PNG for the README's pictures, optionally enlarged
// by a whole factor: the gray picture itself, or with --explain the explanation of a run on it
// (of a run with --close-gaps N when N is given). It reads through the library, so the PNG shows
// every pixel byte as the gray value linefill takes it for, and writes through the library's PNG
// writer.
//
//   bmp_to_png [--explain [--close-gaps N]] IN.bmp OUT.png [SCALE]
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "common/strips.h"
#include "linefill/linefill.h"
#include "pictures/png_file.h"

using namespace linefill::detail;

int main(int argc, char** argv)
{
    const bool explain = argc > 1 && std::string(argv[1]) == "--explain";
    const bool closing = explain && argc > 3 && std::string(argv[2]) == "--close-gaps";
    const int first = closing ? 4 : explain ? 2 : 1;
    if (argc - first < 2 || argc - first > 3) {
        std::fprintf(stderr, "usage: %s [--explain [--close-gaps N]] IN.bmp OUT.png [SCALE]\n", argv[0]);
        return 2;
    }
    const int32_t scale = argc - first == 3 ? std::atoi(argv[first + 2]) : 1;
    if (scale < 1 || scale > 16) {
        std::fprintf(stderr, "bmp_to_png: SCALE must be a whole number from 1 to 16\n");
        return 2;
    }
    const std::string input = argv[first];
    const std::string output = argv[first + 1];
    try {
        const linefill::Bitmap bitmap = linefill::read_bitmap(input);
        if (explain) {
            linefill::FillOptions options;
            options.name = input;
            options.explain = true;
            options.close_gaps = closing ? std::atoi(argv[3]) : 0;
            const linefill::Filled filled =
                linefill::fill({bitmap.pixels.data(), bitmap.width, bitmap.height, bitmap.width}, options);
            linefill::write_explanation_png(output, filled.explanation, scale);
        } else {
            const auto row_bytes = static_cast<size_t>(bitmap.width);
            write_png(output, bitmap.width, bitmap.height, 1, scale, available_thread_count(),
                      [&](int32_t first_row, int32_t end_row, uint8_t* rows) {
                          std::copy(bitmap.pixels.begin() + static_cast<std::ptrdiff_t>(first_row * row_bytes),
                                    bitmap.pixels.begin() + static_cast<std::ptrdiff_t>(end_row * row_bytes), rows);
                      });
        }
    } catch (const linefill::Error& error) {
        std::fprintf(stderr, "bmp_to_png: %s\n", error.what());
        return 1;
    }
    return 0;
}

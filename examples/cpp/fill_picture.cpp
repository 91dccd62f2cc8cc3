// Fills a line drawing through the linefill library: fill_picture IN.bmp OUT.bmp.
#include <linefill/linefill.h>

#include <cstdio>

// Reads a bitmap, fills it in memory, writes the result and prints the region count; a
// linefill::Error from these steps ends the run with status 1.
int main(int argc, char** argv)
{
    // The comma operator drops fprintf's count, so main returns 2.
    if (argc != 3) return std::fprintf(stderr, "usage: fill_picture IN.bmp OUT.bmp\n"), 2;
    try {
        const linefill::Bitmap picture = linefill::read_bitmap(argv[1]);
        const linefill::Filled filled =
            linefill::fill({picture.pixels.data(), picture.width, picture.height, picture.width});
        linefill::write_bitmap(argv[2], {filled.pixels.data(), filled.width, filled.height, filled.width});
        std::printf("%d regions\n", filled.report.region_count);
    } catch (const linefill::Error& error) {
        return std::fprintf(stderr, "%s\n", error.what()), 1;
    }
}

// Writes one benchmark picture as the program's input file, so that the benchmark script can
// drive the real program and the floor with the same files: make_drawing NAME PATH.
#include <cstdio>
#include <string>

#include "bench/drawings.h"
#include "common/plane.h"

using namespace linefill::detail;

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: make_drawing page-N|spiral|grid|runs PATH\n");
        return 2;
    }
    const std::string name = argv[1];
    int32_t image_height = 0;
    int32_t image_width = 0;
    if (!drawing_size(name, image_height, image_width)) {
        std::fprintf(stderr, "make_drawing: no picture named %s\n", name.c_str());
        return 2;
    }
    SamplePlane plane = allocate_plane<Sample>(image_height, image_width);
    if (plane == nullptr) {
        std::fprintf(stderr, "make_drawing: no memory for %d x %d pixels\n", image_width, image_height);
        return 1;
    }
    draw_named(name, plane, image_height, image_width);
    const bool written = write_drawing_file(argv[2], plane, image_height, image_width);
    release_plane(plane, image_height);
    if (!written) {
        std::fprintf(stderr, "make_drawing: cannot write %s\n", argv[2]);
        return 1;
    }
    std::printf("%d %d\n", image_height, image_width);
    return 0;
}

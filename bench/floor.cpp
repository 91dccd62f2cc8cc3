// The floor of every run: the same dialogue and file handling as linefill, reading the picture
// into a plane, allocating and writing the three other planes a real run fills, and writing
// the picture back, with no image stage in between and on one thread. No conversion can take
// less. `linefill_floor rows` gives every row a block of its own instead of carving the rows
// of a plane from one block, to show what that layout costs in page faults.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "bitmap/bitmap_reader.h"
#include "bitmap/bitmap_writer.h"
#include "common/failures.h"
#include "common/memory.h"
#include "common/run_state.h"

namespace {

bool rows_apart = false;

Plane allocate_rows_apart(int32_t rows, int32_t columns)
{
    auto* plane = static_cast<Plane>(std::calloc(static_cast<size_t>(std::max(rows, 1)), sizeof(float*)));
    if (plane == nullptr) fail_not_enough_memory();
    for (int32_t row = 0; row < rows; ++row) {
        plane[row] = static_cast<float*>(std::malloc(static_cast<size_t>(std::max(columns, 1)) * sizeof(float)));
        if (plane[row] == nullptr) fail_not_enough_memory();
    }
    return plane;
}

Plane allocate_floor_plane()
{
    return rows_apart ? allocate_rows_apart(image_height, image_width)
                      : allocate_plane_or_fail(image_height, image_width);
}

void release_floor_plane(Plane plane)
{
    if (rows_apart) {
        for (int32_t row = 0; row < image_height; ++row) std::free(plane[row]);
        std::free(plane);
    } else {
        release_plane(plane, image_height);
    }
}

// A real run writes every sample of its work planes, so their pages become resident.
void touch(Plane plane)
{
    for (int32_t row = 0; row < image_height; ++row) std::fill(plane[row], plane[row] + image_width, 0.0f);
}

}  // namespace

int main(int argc, char** argv)
{
    rows_apart = argc > 1 && std::strcmp(argv[1], "rows") == 0;
    read_bitmap_header();

    if (!memory_can_hold(run_memory_bytes(image_height, image_width))) fail_not_enough_memory();
    Plane source_plane = allocate_floor_plane();
    Plane provisional_labels = allocate_floor_plane();
    Plane label_plane = allocate_floor_plane();
    Plane fill_plane = allocate_floor_plane();

    read_bitmap_pixels(file_name, source_plane, image_height, image_width, 1);
    touch(provisional_labels);
    touch(label_plane);
    touch(fill_plane);

    write_bitmap(file_name, source_plane, image_height, image_width, 1);

    std::fclose(probe_file);
    std::fclose(pixel_file);
    if (std::fclose(output_file) != 0) fail_cannot_write();

    release_floor_plane(source_plane);
    release_floor_plane(provisional_labels);
    release_floor_plane(label_plane);
    release_floor_plane(fill_plane);
    return 0;
}

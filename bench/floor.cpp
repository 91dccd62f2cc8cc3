// The floor of every run: the same dialogue and file handling as linefill, reading the picture
// into a plane, allocating and writing the three other planes a real run fills, and writing
// the picture back, with no image stage in between. No conversion can take less.
#include <algorithm>
#include <cstdio>

#include "bitmap/bitmap_reader.h"
#include "bitmap/bitmap_writer.h"
#include "common/failures.h"
#include "common/memory.h"
#include "common/run_state.h"

namespace {

// A real run writes every sample of its work planes, so their pages become resident.
void touch(Plane plane)
{
    for (int32_t row = 0; row < image_height; ++row) std::fill(plane[row], plane[row] + image_width, 0.0f);
}

}  // namespace

int main()
{
    read_bitmap_header();

    if (!memory_can_hold(run_memory_bytes(image_height, image_width))) fail_not_enough_memory();
    Plane source_plane = allocate_plane_or_fail(image_height, image_width);
    Plane provisional_labels = allocate_plane_or_fail(image_height, image_width);
    Plane label_plane = allocate_plane_or_fail(image_height, image_width);
    Plane fill_plane = allocate_plane_or_fail(image_height, image_width);

    read_bitmap_pixels(file_name, source_plane, image_height, image_width);
    touch(provisional_labels);
    touch(label_plane);
    touch(fill_plane);

    write_bitmap(file_name, source_plane, image_height, image_width);

    std::fclose(probe_file);
    std::fclose(pixel_file);
    if (std::fclose(output_file) != 0) fail_cannot_write();

    release_plane(source_plane, image_height);
    release_plane(provisional_labels, image_height);
    release_plane(label_plane, image_height);
    release_plane(fill_plane, image_height);
    return 0;
}

// The floor of every run: the same dialogue and file handling as linefill, reading the picture
// into a plane, allocating and writing the three other planes a real run fills, and writing
// the picture back, with no image stage in between. No conversion can take less.
#include <algorithm>

#include "app/dialogue.h"
#include "app/console.h"
#include "app/pipeline.h"
#include "app/run_state.h"
#include "common/errors.h"

namespace {

// A real run writes every sample of its work planes, so their pages become resident.
void touch(Plane plane)
{
    for (int32_t row = 0; row < image_height; ++row) std::fill(plane[row], plane[row] + image_width, 0.0f);
}

}  // namespace

int main()
{
    start_console();
    read_bitmap_header();
    try {
        naming_failures(file_name, image_width, image_height, [&] {
            RunPlanes planes(image_height, image_width);
            read_bitmap_pixels(file_name, planes.source_plane.plane, image_height, image_width);
            touch(planes.provisional_labels.plane);
            touch(planes.label_plane.plane);
            touch(planes.fill_plane.plane);
            write_bitmap(file_name, planes.source_plane.plane, image_height, image_width);
        });
    } catch (const linefill::Error& error) {
        fail_with(error.what());
    }
    probe_file.reset();
    pixel_file.reset();
    close_output_file();
    stop_console();
    return 0;
}

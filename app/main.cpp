// The driver: one start converts one picture. It has the reader take the input, allocates the
// planes, runs every image stage once in a fixed order, has the writer store the result and
// closes the three files. It prints nothing of its own beyond the memory failure.
#include <cstdlib>

#include "bitmap/bitmap_reader.h"
#include "bitmap/bitmap_writer.h"
#include "common/constants.h"
#include "common/failures.h"
#include "common/memory.h"
#include "common/plane.h"
#include "common/run_state.h"
#include "common/strips.h"
#include "fill/gap_fill.h"
#include "fill/region_fill.h"
#include "regions/contours.h"
#include "regions/region_values.h"
#include "regions/zero_regions.h"

namespace {

// Entries for every label: the customary 512, or one more than the highest label.
float* allocate_region_table(int32_t max_label)
{
    const int32_t entries = max_label < MF_REGION_CAPACITY ? MF_REGION_CAPACITY : max_label + 1;
    return allocate_table_or_fail<float>(static_cast<size_t>(entries));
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
    float* mf_region = allocate_region_table(0);

    const int32_t thread_count = available_thread_count();
    read_bitmap_pixels(file_name, source_plane, image_height, image_width, thread_count);

    label_zero_regions(source_plane, provisional_labels, label_plane, image_height, image_width, thread_count);
    clear_frame(label_plane, image_height, image_width);

    BoundaryHistogram boundary_histogram;
    const int32_t max_label = trace_contours(label_plane, source_plane, image_height, image_width, boundary_histogram);
    if (max_label >= MF_REGION_CAPACITY) {
        std::free(mf_region);
        mf_region = allocate_region_table(max_label);
    }
    select_region_values(boundary_histogram, max_label, mf_region);
    release_boundary_histogram(boundary_histogram);

    fill_regions(label_plane, fill_plane, image_height, image_width, mf_region, max_label, thread_count);
    merge_and_fill_gaps(source_plane, fill_plane, image_height, image_width, thread_count);

    write_bitmap(file_name, fill_plane, image_height, image_width, thread_count);

    std::fclose(probe_file);
    std::fclose(pixel_file);
    // The output is complete only once it is closed: a full disk shows up here at the latest.
    if (std::fclose(output_file) != 0) fail_cannot_write();

    release_plane(source_plane, image_height);
    release_plane(provisional_labels, image_height);
    release_plane(label_plane, image_height);
    release_plane(fill_plane, image_height);
    std::free(mf_region);
    return 0;
}

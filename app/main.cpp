// The driver: one start converts one picture. It takes the names from the command line or has
// the dialogue ask for them, has the reader take the input, allocates the planes, runs every
// image stage once in a fixed order, has the writer store the result and closes the three files.
// It prints nothing of its own beyond the memory and cut-short failures.
#include <csignal>
#include <cstdlib>

#include "app/command_line.h"
#include "bitmap/bitmap_reader.h"
#include "bitmap/bitmap_writer.h"
#include "common/constants.h"
#include "common/failures.h"
#include "common/memory.h"
#include "common/plane.h"
#include "common/run_state.h"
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

int main(int argument_count, char** arguments)
{
    const CommandLine command_line = take_command_line(argument_count, arguments);
    if (command_line == CommandLine::finished) return 0;
    if (command_line == CommandLine::misused) return 2;
    // A closed pipe on standard output or a file size limit is reported like any failed write,
    // instead of ending the run before the picture is safe.
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);

    read_bitmap_header();

    if (!memory_can_hold(run_memory_bytes(image_height, image_width))) fail_not_enough_memory();
    const PixelBytes pixel_bytes = pixel_bytes_of(input_file_bytes, image_height, image_width);
    if (is_cut_short(pixel_bytes, image_height, image_width)) fail_cut_short(pixel_bytes.held, pixel_bytes.claimed);
    Plane source_plane = allocate_plane_or_fail(image_height, image_width);
    Plane provisional_labels = allocate_plane_or_fail(image_height, image_width);
    Plane label_plane = allocate_plane_or_fail(image_height, image_width);
    Plane fill_plane = allocate_plane_or_fail(image_height, image_width);
    float* mf_region = allocate_region_table(0);

    read_bitmap_pixels(file_name, source_plane, image_height, image_width);

    label_zero_regions(source_plane, provisional_labels, label_plane, image_height, image_width);
    clear_frame(label_plane, image_height, image_width);

    BoundaryHistogram boundary_histogram;
    const int32_t max_label = trace_contours(label_plane, source_plane, image_height, image_width, boundary_histogram);
    if (max_label >= MF_REGION_CAPACITY) {
        std::free(mf_region);
        mf_region = allocate_region_table(max_label);
    }
    select_region_values(boundary_histogram, max_label, mf_region);
    release_boundary_histogram(boundary_histogram);

    fill_regions(label_plane, fill_plane, image_height, image_width, mf_region, max_label);
    merge_and_fill_gaps(source_plane, fill_plane, image_height, image_width);

    write_bitmap(file_name, fill_plane, image_height, image_width);

    std::fclose(probe_file);
    std::fclose(pixel_file);
    // The output is complete only once it is closed and in place: a full disk shows up here at
    // the latest.
    close_output_file();

    release_plane(source_plane, image_height);
    release_plane(provisional_labels, image_height);
    release_plane(label_plane, image_height);
    release_plane(fill_plane, image_height);
    std::free(mf_region);
    return report_console_failure() ? 1 : 0;
}

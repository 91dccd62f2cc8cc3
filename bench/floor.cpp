// The floor of every run: the same dialogue and file handling as linefill, reading the picture
// into a plane, allocating and writing the two other planes a real run fills, and writing
// the picture back, with no image stage in between and on one thread. No conversion can take
// less. `linefill_floor rows` gives every row a block of its own instead of carving the rows
// of a plane from one block, to show what that layout costs in page faults.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "app/console.h"
#include "app/dialogue.h"
#include "app/run_state.h"
#include "common/errors.h"
#include "common/memory.h"
#include "library/conversion.h"
#include "library/pipeline.h"

using namespace linefill::detail;

namespace {

// A plane whose rows are blocks of their own, the layout planes had before they were carved.
template <typename Cell>
struct RowsApart {
    std::vector<Table<Cell>> rows;
    std::vector<Cell*> row_pointers;

    RowsApart(int32_t image_height, int32_t image_width)
    {
        for (int32_t row = 0; row < image_height; ++row) {
            rows.push_back(allocate_table_or_fail<Cell>(static_cast<size_t>(std::max(image_width, 1))));
            row_pointers.push_back(rows.back().get());
        }
    }
    Cell** plane() { return row_pointers.data(); }
};

// A real run writes every cell of its work planes, so their pages become resident.
template <typename Cell>
void touch(Cell** plane)
{
    for (int32_t row = 0; row < image_height; ++row) std::fill(plane[row], plane[row] + image_width, Cell{0});
}

void convert_untouched(RunFiles& files, FileDialogue& dialogue, SamplePlane source_plane, LabelPlane label_plane,
                       SamplePlane fill_plane)
{
    read_bitmap_pixels(files, dialogue, source_plane, thread_count, false);
    touch(label_plane);
    touch(fill_plane);
    write_bitmap(files, dialogue, source_plane, thread_count, false);
}

}  // namespace

int main(int argc, char** argv)
{
    const bool rows_apart = argc > 1 && std::strcmp(argv[1], "rows") == 0;
    start_console();
    RunFiles files{file_name,  image_width, image_height,     input_identity, probe_file,
                   pixel_file, output_file, &temporary_files, input_header};
    FileDialogue dialogue = console_dialogue();
    try {
        read_bitmap_header(files, dialogue, thread_count, ConversionRequest{});
        naming_failures(file_name, image_width, image_height, [&] {
            if (rows_apart) {
                RowsApart<Sample> source(image_height, image_width);
                RowsApart<Label> label_plane(image_height, image_width);
                RowsApart<Sample> fill_plane(image_height, image_width);
                convert_untouched(files, dialogue, source.plane(), label_plane.plane(), fill_plane.plane());
            } else {
                RunPlanes planes(image_height, image_width);
                planes.label_plane.allocate(image_height, image_width);
                planes.fill_plane.allocate(image_height, image_width);
                convert_untouched(files, dialogue, planes.source_plane.plane, planes.label_plane.plane,
                                  planes.fill_plane.plane);
            }
        });
        close_files(files);
        place_output(files.output_file);
    } catch (const linefill::Error& error) {
        fail_with(error.what());
    }
    stop_console();
    return 0;
}

// The conversion of a picture file, step by step in the order of the run: read_bitmap_header
// (the input name, the first open, the layout warnings, the memory and the pixels the header
// claims), the four planes, read_bitmap_pixels (the second open, the rows), the image stages,
// write_bitmap (the output name, the temporary file, the rows), the closing of the three files,
// which puts the output in place, and last the explanation files.
#include "library/conversion.h"

#include "common/errors.h"
#include "explain/explanation.h"
#include "library/pipeline.h"
#include "pictures/bitmap_writer.h"

namespace linefill::detail {

void read_bitmap_header(RunFiles& files, FileDialogue& dialogue, int32_t thread_count, bool explain)
{
    dialogue.ask_input_name(files.file_name);
    files.probe_file = open_bitmap(files.file_name, files.input_identity, files.image_width, files.image_height);
    for (const std::string& warning :
         layout_warnings(files.probe_file.get(), files.input_identity, files.image_width, files.image_height))
        dialogue.warn(warning);
    check_run_memory(files.file_name, files.image_height, files.image_width, thread_count,
                     explain ? explanation_memory_bytes(files.image_height, files.image_width, false) : 0);
    check_bitmap_claim(files.file_name, files.input_identity, files.image_height, files.image_width);
}

void read_bitmap_pixels(RunFiles& files, Plane source_plane, int32_t thread_count)
{
    files.pixel_file = reopen_bitmap(files.file_name, files.input_identity);
    read_pixel_rows(files.pixel_file.get(), source_plane, files.image_height, files.image_width, thread_count);
}

void write_bitmap(RunFiles& files, FileDialogue& dialogue, Plane fill_plane, int32_t thread_count)
{
    dialogue.ask_output_name(files.file_name);
    create_output(files.file_name, files.output_file);
    if (!write_bitmap_bytes(files.output_file.file.get(), fill_plane, files.image_height, files.image_width,
                            thread_count))
        throw Error(cannot_write_message(files.file_name));
}

// The output is complete only once it is closed and in place: a full disk shows up here at the
// latest.
void close_files(RunFiles& files)
{
    files.probe_file.reset();
    files.pixel_file.reset();
    finish_output(files.output_file, files.file_name);
}

int32_t convert_file(RunFiles& files, FileDialogue& dialogue, int32_t thread_count,
                     const ExplanationFiles& explanation_files, std::vector<RegionReport>* regions)
{
    const bool explain = explanation_asked(explanation_files);
    read_bitmap_header(files, dialogue, thread_count, explain);
    // The name changes to the output's on the way; a memory failure still names the picture.
    const std::string picture_name = files.file_name;
    return naming_failures(picture_name, files.image_width, files.image_height, [&] {
        RunPlanes planes(files.image_height, files.image_width);
        read_bitmap_pixels(files, planes.source_plane.plane, thread_count);
        ExplainedRun explained;
        const int32_t region_count = run_image_stages(planes, files.image_height, files.image_width, thread_count,
                                                      dialogue.report, regions, explain ? &explained : nullptr);
        write_bitmap(files, dialogue, planes.fill_plane.plane, thread_count);
        close_files(files);
        // The explanation is coloured from the planes, so they outlive the output picture.
        if (explain) write_explanation_files(explained, explanation_files, thread_count);
        return region_count;
    });
}

}  // namespace linefill::detail

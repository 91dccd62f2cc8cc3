// The conversion of a picture file, step by step in the order of the run: read_bitmap_header
// (the input name, the first open, the layout warnings, the memory and the pixels the header
// claims), the four planes, read_bitmap_pixels (the second open, the rows), the image stages,
// write_bitmap (the output name, the temporary file, the rows), the closing of the three files,
// the explanation files, and last the outputs put in place together.
#include "library/conversion.h"

#include <array>
#include <optional>
#include <utility>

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
    create_output(files.file_name, files.output_file, files.temporary_files);
    if (!write_bitmap_bytes(files.output_file.file.get(), fill_plane, files.image_height, files.image_width,
                            thread_count))
        throw Error(cannot_write_message(files.file_name));
}

// The output is complete only once it is closed: a full disk shows up here at the latest.
void close_files(RunFiles& files)
{
    files.probe_file.reset();
    files.pixel_file.reset();
    complete_output(files.output_file);
}

std::optional<NameClash> name_clash(const std::string& input, const std::string& output,
                                    const linefill::ExplanationFiles& explanation_files)
{
    const std::array<std::pair<NamedFile, const std::string*>, 4> names = {{
        {NamedFile::input, &input},
        {NamedFile::output, &output},
        {NamedFile::explanation_picture, &explanation_files.picture},
        {NamedFile::region_table, &explanation_files.table},
    }};
    for (size_t first = 0; first < names.size(); ++first)
        for (size_t second = first + 1; second < names.size(); ++second) {
            const bool output_over_input =
                names[first].first == NamedFile::input && names[second].first == NamedFile::output;
            if (!output_over_input && !names[first].second->empty() && !names[second].second->empty() &&
                same_file(*names[first].second, *names[second].second))
                return NameClash{names[first].first, names[second].first};
        }
    return std::nullopt;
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
        // The explanation is coloured from the planes, so they outlive the output picture. No
        // file is put in place before all of them are complete.
        OutputFile picture_file;
        OutputFile table_file;
        if (explain)
            write_explanation_files(explained, explanation_files, thread_count, picture_file, table_file,
                                    files.temporary_files);
        place_output(files.output_file);
        place_output(picture_file);
        place_output(table_file);
        return region_count;
    });
}

}  // namespace linefill::detail

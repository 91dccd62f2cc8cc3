// The conversion of a picture file, step by step in the order of the run: read_bitmap_header
// (the input name, the first open, the layout warnings, the memory and the pixels the header
// claims), the three planes, read_bitmap_pixels (the second open, the rows), the preparation
// and the warnings about the picture's content, the image stages and the warnings their walks
// call for (soft lines judged by the areas, the step limit), write_bitmap (the output name, the
// temporary file, the rows), the closing of the three files, the explanation files, and last the
// outputs put in place together.
#include "library/conversion.h"

#include <algorithm>
#include <array>
#include <optional>
#include <span>
#include <utility>

#include "cleanup/content_warnings.h"
#include "common/errors.h"
#include "common/strips.h"
#include "explain/explanation.h"
#include "library/pipeline.h"
#include "pictures/bitmap_writer.h"
#include "pictures/png_file.h"

namespace linefill::detail {

namespace {

// The picture a decoder could not read: its reason beside the console's message.
[[noreturn]] void fail_reading(FileDialogue& dialogue, const std::string& name, const PictureError& error,
                               const PictureHeader& header)
{
    dialogue.tell(error.reason);
    if (error.failure == PictureFailure::cut_short)
        throw Error(cut_short_while_decoding_message(name, header.width, header.height, format_name(header.format)));
    throw Error(not_a_bitmap_message(name));
}

void warn_of_all(FileDialogue& dialogue, const std::vector<std::string>& warnings)
{
    for (const std::string& warning : warnings) dialogue.warn(warning);
    dialogue.warnings_given += static_cast<int32_t>(warnings.size());
}

// A strict conversion writes nothing once the picture has drawn a warning.
void stop_if_strict(const ConversionRequest& request, const FileDialogue& dialogue)
{
    if (request.strict && dialogue.warnings_given > 0) throw StoppedByWarnings{dialogue.warnings_given};
}

// Dark lines on light paper become lines on black ground: every sample v is taken as 255 - v;
// a pixel the file was too short to hold stays missing.
void take_ink_drawing(SamplePlane source_plane, const MissingPixels& missing, int32_t image_height, int32_t image_width,
                      int32_t thread_count)
{
    run_in_strips(image_height, thread_count, [&](const Strip& strip) {
        for (int32_t row = strip.first; row < strip.end; ++row)
            for (Sample& sample :
                 std::span(source_plane[row], static_cast<size_t>(present_columns(missing, row, image_width))))
                sample = static_cast<Sample>(255 - sample);
    });
}

}  // namespace

void read_bitmap_header(RunFiles& files, FileDialogue& dialogue, int32_t thread_count, const ConversionRequest& request)
{
    dialogue.ask_input_name(files.file_name);
    files.probe_file = open_input_file(files.file_name, files.input_identity);
    PictureHeader& header = files.input_header;
    header = PictureHeader{};
    header.format = format_of_file(files.probe_file.get());
    if (header.format == PictureFormat::unknown) {
        dialogue.tell(formats_read_sentence());
        throw Error(not_a_bitmap_message(files.file_name));
    }
    if (header.format == PictureFormat::bmp) {
        if (read_header_fields(files.probe_file.get(), header.width, header.height) == HeaderResult::not_a_bitmap)
            throw Error(not_a_bitmap_message(files.file_name));
        header.warnings = layout_warnings(files.probe_file.get(), files.input_identity, header.width, header.height);
    } else {
        try {
            header = read_picture_header(files.probe_file.get(), header.format);
        } catch (const PictureError& error) {
            fail_reading(dialogue, files.file_name, error, header);
        }
    }
    files.image_width = header.width;
    files.image_height = header.height;
    warn_of_all(dialogue, header.warnings);
    const bool explain = explanation_asked(request.explanation_files);
    check_run_memory(
        files.file_name, files.image_height, files.image_width, thread_count, explain,
        header.decoder_bytes +
            (explain ? explanation_memory_bytes(files.image_height, files.image_width, false, thread_count) : 0) +
            preparation_memory_bytes(files.image_height, files.image_width, request.preparation));
    if (header.format == PictureFormat::bmp)
        check_bitmap_claim(files.file_name, files.input_identity, files.image_height, files.image_width);
}

MissingPixels read_bitmap_pixels(RunFiles& files, FileDialogue& dialogue, SamplePlane source_plane,
                                 int32_t thread_count, bool ink)
{
    files.pixel_file = reopen_bitmap(files.file_name, files.input_identity);
    const PictureHeader& header = files.input_header;
    MissingPixels missing;
    if (header.format == PictureFormat::bmp) {
        missing =
            read_pixel_rows(files.pixel_file.get(), source_plane, files.image_height, files.image_width, thread_count);
    } else {
        try {
            warn_of_all(dialogue, decode_picture(files.pixel_file.get(), header, GrayOptions{ink},
                                                 [&](int32_t row, const uint8_t* gray) {
                                                     std::copy(gray, gray + files.image_width, source_plane[row]);
                                                 }));
        } catch (const PictureError& error) {
            fail_reading(dialogue, files.file_name, error, header);
        }
    }
    if (ink) take_ink_drawing(source_plane, missing, files.image_height, files.image_width, thread_count);
    return missing;
}

void write_bitmap(RunFiles& files, FileDialogue& dialogue, SamplePlane fill_plane, int32_t thread_count, bool ink)
{
    dialogue.ask_output_name(files.file_name);
    const OutputFormat format = output_format_of_name(files.file_name);
    if (format == OutputFormat::refused) {
        dialogue.tell(refused_output_sentence(files.file_name));
        throw Error(cannot_write_message(files.file_name));
    }
    create_output(files.file_name, files.output_file, files.temporary_files);
    const int32_t width = files.image_width;
    // An ink drawing is written back as it came: dark lines on light paper.
    const RowBand band = [&](int32_t first_row, int32_t end_row, uint8_t* rows) {
        for (int32_t row = first_row; row < end_row; ++row, rows += width)
            for (int32_t column = 0; column < width; ++column) {
                const Sample gray = fill_plane[row][column];
                rows[column] = ink ? static_cast<uint8_t>(255 - gray) : gray;
            }
    };
    const bool tiff_to_tiff = format == OutputFormat::tiff && files.input_header.format == PictureFormat::tiff;
    const bool written =
        write_gray_picture(files.output_file.file.get(), format, width, files.image_height, thread_count, band,
                           tiff_to_tiff ? files.input_header.georeference : GeoReference{});
    if (!written) throw Error(cannot_write_message(files.file_name));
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

int32_t convert_file(RunFiles& files, FileDialogue& dialogue, int32_t thread_count, const ConversionRequest& request,
                     std::vector<RegionReport>* regions)
{
    const ExplanationFiles& explanation_files = request.explanation_files;
    const bool explain = explanation_asked(explanation_files);
    // The file steps beside the stages: the header, the pixels, the preparation, the write, the
    // closing, the explanation when asked for, and the placing of the outputs.
    const int32_t step_count = static_cast<int32_t>(image_stages().size()) + (explain ? 7 : 6);
    int32_t steps_done = 0;
    const auto step_done = [&](const char* step) {
        ++steps_done;
        if (dialogue.progress) dialogue.progress(step, steps_done, step_count);
    };
    read_bitmap_header(files, dialogue, thread_count, request);
    step_done("read_bitmap_header");
    // The name changes to the output's on the way; a memory failure still names the picture.
    const std::string picture_name = files.file_name;
    return naming_failures(picture_name, files.image_width, files.image_height, [&] {
        RunPlanes planes(files.image_height, files.image_width);
        planes.missing = read_bitmap_pixels(files, dialogue, planes.source_plane.plane, thread_count, request.ink);
        step_done("read_bitmap_pixels");
        ExplainedRun explained;
        prepare_drawing(planes, files.image_height, files.image_width, thread_count, request.preparation,
                        explain ? &explained.closing : nullptr);
        step_done("prepare_drawing");
        // The content is judged as the stages will see it: inverted for --ink, after --clean.
        const ContentCounts counts = count_content(planes.source_plane.plane, planes.missing, files.image_height,
                                                   files.image_width, thread_count);
        warn_of_all(dialogue, content_warnings(counts, request.preparation.clean));
        stop_if_strict(request, dialogue);
        WalkFindings walks;
        const int32_t region_count = run_image_stages(
            planes, files.image_height, files.image_width, thread_count, dialogue.report, regions,
            explain ? &explained : nullptr, request.whole_borders, [&](const Stage& stage, const StageWork& work) {
                walks = work.walk_findings;
                step_done(stage.name);
            });
        warn_of_all(dialogue, soft_area_warnings(walks.bordered_areas, counts, request.preparation.clean));
        if (!request.whole_borders)
            warn_of_all(dialogue,
                        step_limit_warnings(walks.painted_short_walks, files.image_height, files.image_width));
        stop_if_strict(request, dialogue);
        write_bitmap(files, dialogue, planes.fill_plane.plane, thread_count, request.ink);
        step_done("write_bitmap");
        close_files(files);
        step_done("close_files");
        // The explanation is coloured from the planes, so they outlive the output picture. No
        // file is put in place before all of them are complete.
        OutputFile picture_file;
        OutputFile table_file;
        if (explain) {
            write_explanation_files(explained, explanation_files, thread_count, picture_file, table_file,
                                    files.temporary_files);
            step_done("write_explanation_files");
        }
        place_output(files.output_file);
        place_output(picture_file);
        place_output(table_file);
        step_done("place_output");
        return region_count;
    });
}

}  // namespace linefill::detail

// The library's public calls: a picture in memory is checked, copied into the source plane and
// run through the stages, the finished picture written straight into the result's memory or the
// caller's; a file is converted by the console program's own conversion, with the
// names given instead of asked for and the report lines kept in the transcript the call returns.
// Every output file goes through the safe replacement.
#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "cleanup/clean.h"
#include "cleanup/close_gaps.h"
#include "common/errors.h"
#include "common/files.h"
#include "common/memory.h"
#include "common/report.h"
#include "common/strips.h"
#include "explain/explanation.h"
#include "library/conversion.h"
#include "library/pipeline.h"
#include "linefill/linefill.h"
#include "pictures/bitmap_reader.h"
#include "pictures/bitmap_writer.h"
#include "pictures/picture_formats.h"
#include "pictures/png_file.h"

namespace linefill {

namespace {

using namespace detail;

// The returned object keeps a reference to transcript, not a copy, so the string must stay where
// it is and outlive every line reported through it. Lines are appended exactly as they come; a
// line break has to be part of the line itself.
ReportLines collecting_report(std::string& transcript)
{
    ReportLines report;
    report.take_line = [&transcript](const std::string& line) { transcript += line; };
    return report;
}

// Packs a plane into one block without gaps between rows: row r starts at r * image_width, so with
// a width of 5 row 2 starts at byte 10. The sides are widened before multiplying, because a
// product of two int32_t sides can be larger than int32_t holds.
std::vector<uint8_t> picture_bytes(SamplePlane plane, int32_t image_height, int32_t image_width)
{
    std::vector<uint8_t> bytes(static_cast<size_t>(image_height) * static_cast<size_t>(image_width));
    for (int32_t row = 0; row < image_height; ++row)
        std::copy(plane[row], plane[row] + image_width, bytes.begin() + static_cast<std::ptrdiff_t>(row) * image_width);
    return bytes;
}

// The one check of a picture handed in: sides of 0 to LARGEST_SIDE (at least 1 where the file
// cannot be empty), samples behind a view with pixels, rows no closer than their width. verb says
// what the call does with it, for the message; called names it.
void check_view(const GrayView& picture, const char* verb, int32_t smallest_side, const char* called = "the picture")
{
    const std::string size = std::to_string(picture.width) + " x " + std::to_string(picture.height);
    // The range test comes first because the later arithmetic relies on it: once it has passed,
    // the callers can cast the sides to unsigned types and multiply them without a negative side
    // turning into a huge count.
    if (picture.width < smallest_side || picture.height < smallest_side || picture.width > LARGEST_SIDE ||
        picture.height > LARGEST_SIDE)
        throw Error(std::string("linefill ") + verb + " pictures of " + std::to_string(smallest_side) + " to " +
                    std::to_string(LARGEST_SIDE) + " rows and columns, not " + size);
    // A picture without pixels is accepted whatever its samples and stride are, so an empty view
    // may carry a null pointer. The null and stride tests below apply only where there is
    // something to read.
    if (picture.width == 0 || picture.height == 0) return;
    if (picture.samples == nullptr)
        throw Error(std::string(called) + " of " + size + " pixels has no samples (samples is null)");
    // With a single row the stride is never used to reach another one, so any value passes. With
    // two rows or more, a stride below the width is refused, and that includes zero and negative
    // strides.
    if (picture.height > 1 && picture.stride < picture.width)
        throw Error("the rows of " + std::string(called) + " of " + size + " pixels lie " +
                    std::to_string(picture.stride) + " bytes apart, fewer than their " + std::to_string(picture.width) +
                    " samples");
}

// The bytes from a view's first sample to one past its last, as addresses.
std::pair<uintptr_t, uintptr_t> view_span(const GrayView& picture)
{
    const auto first = reinterpret_cast<uintptr_t>(picture.samples);
    // The last row counts only its width, not the padding up to the next stride: 2 rows of 3
    // samples with a stride of 5 span 1 * 5 + 3 = 8 bytes. The picture must have at least one row
    // and one column, which callers make sure of first.
    return {first, first + static_cast<uintptr_t>((picture.height - 1) * picture.stride + picture.width)};
}

// The view fill writes the finished picture into: a picture of the same sides, whose samples the
// work cannot overwrite before it has read them.
void check_filled_view(const GrayView& picture, const MutableGrayView& filled)
{
    const GrayView written{filled.samples, filled.width, filled.height, filled.stride};
    if (filled.width != picture.width || filled.height != picture.height)
        throw Error("the filled picture of " + std::to_string(filled.width) + " x " + std::to_string(filled.height) +
                    " pixels cannot take the picture of " + std::to_string(picture.width) + " x " +
                    std::to_string(picture.height));
    check_view(written, "fills", 0, "the filled picture");
    // Without rows, view_span would compute (0 - 1) * stride and give a meaningless range, so
    // empty pictures leave before the spans are taken.
    if (picture.width == 0 || picture.height == 0) return;
    const auto [picture_first, picture_end] = view_span(picture);
    const auto [filled_first, filled_end] = view_span(written);
    // Both spans are half open, so views that merely touch are allowed: 100 to 108 beside 108 to
    // 116 passes. The test compares whole spans, not single rows, so two views interleaved in one
    // buffer are refused even if they share no sample: width 4, stride 8, two rows and an offset
    // of 4 give 0 to 12 against 4 to 16.
    if (filled_first < picture_end && picture_first < filled_end)
        throw Error("the filled picture's samples overlap the picture's");
}

// The one check of a file name handed in: the system would read it only up to a zero byte, and
// so open or replace another file than the one named. The zero bytes show as \0.
void check_name(const std::string& name)
{
    if (name.find('\0') == std::string::npos) return;
    std::string shown;
    for (const char letter : name) shown += letter == '\0' ? std::string("\\0") : std::string(1, letter);
    throw Error("the name <" + shown + "> holds a zero byte, which no file name can hold");
}

// Two macros are needed because # turns its argument into text before expanding it. Passing the
// numbers through LINEFILL_VERSION_OF expands them first, so 1, 4 and 2 become "1" "." "4" "."
// "2", which the compiler joins into "1.4.2". With # applied directly, the text would be the names
// of the version macros.
#define LINEFILL_TEXT_OF(number) #number
#define LINEFILL_VERSION_OF(major, minor, patch) \
    LINEFILL_TEXT_OF(major) "." LINEFILL_TEXT_OF(minor) "." LINEFILL_TEXT_OF(patch)

// The values a conversion keeps, as locals of one call, and a dialogue over them that names the
// input and collects the warnings; what the console would tell on standard error beside a
// failure's message becomes the Error's reason.
struct LocalRun {
    std::string file_name;
    int32_t image_width = 0;
    int32_t image_height = 0;
    InputIdentity input_identity;
    FileHandle probe_file;
    FileHandle pixel_file;
    OutputFile output_file;
    PictureHeader input_header;
    // Holds the last text passed to the dialogue's tell, since each call replaces the one before.
    // It stays empty when nothing was told, and telling_reason relies on that.
    std::string reason;
    // files refers to the members above rather than holding values of its own: what the conversion
    // steps store through it is what read_picture later reads from image_width, image_height and
    // input_header. A copied or moved LocalRun would still refer to the old object's members, so
    // it has to stay in place for the whole call.
    RunFiles files{file_name,  image_width, image_height, input_identity, probe_file,
                   pixel_file, output_file, nullptr,      input_header};

    // The callbacks hold references to input, to warnings and to this object, so all three must
    // outlive the dialogue. The output name and the report are left for the caller to set:
    // fill_file adds both, while read_picture writes nothing and needs neither.
    FileDialogue dialogue(const std::string& input, std::vector<std::string>& warnings)
    {
        FileDialogue dialogue;
        dialogue.ask_input_name = [&input](std::string& name) { name = input; };
        dialogue.warn = [&warnings](const std::string& warning) { warnings.push_back(warning); };
        dialogue.tell = [this](const std::string& told) { reason = told; };
        return dialogue;
    }

    template <typename Step>
    auto telling_reason(Step&& step)
    {
        try {
            return step();
        } catch (const Error& error) {
            // A bare throw passes the caught error on unchanged, with its own type. Only when
            // something was told is a new Error built, carrying the same message with the told
            // text as its reason.
            if (reason.empty()) throw;
            throw Error(error.what(), reason);
        }
    }
};

void check_gap_width(int32_t close_gaps)
{
    if (close_gaps < 0 || close_gaps > LARGEST_CLOSED_GAP)
        throw Error("close_gaps is 1 to " + std::to_string(LARGEST_CLOSED_GAP) + ", or 0 for none; this one is " +
                    std::to_string(close_gaps));
}

// The checks of fill's options and of the memory for its run, which writes the finished picture
// into rows it is given and holds result_bytes beside its planes and tables; the threads it runs on.
int32_t checked_fill_threads(const GrayView& picture, const FillOptions& options, uint64_t result_bytes)
{
    if (options.thread_count < 0)
        throw Error("thread_count is " + std::to_string(options.thread_count) +
                    "; 0 asks for as many threads as the process may use");
    check_gap_width(options.close_gaps);
    const int32_t image_height = picture.height;
    const int32_t image_width = picture.width;
    // The thread count is settled before the memory check because the estimates for the run and
    // for the explanation both depend on it. The same number is returned and used for the run, so
    // what was checked is what is started.
    const int32_t thread_count = bounded_thread_count(options.thread_count, image_height);
    // result_bytes is the part that differs between the two fill calls: the one returning its own
    // pixels passes the size of that block, the one writing into the caller's rows passes 0.
    // FillRows::callers goes with both, since in both the fill plane's rows are supplied from
    // outside the planes.
    check_run_memory(
        options.name, image_height, image_width, thread_count, options.explain,
        result_bytes + (options.explain ? explanation_memory_bytes(image_height, image_width, true, thread_count) : 0) +
            preparation_memory_bytes(image_height, image_width, {options.clean, options.close_gaps}),
        FillRows::callers);
    return thread_count;
}

// The run of a checked picture, its finished picture written into filled's rows.
Filled filled_into(const GrayView& picture, const MutableGrayView& filled_view, const FillOptions& options,
                   int32_t thread_count)
{
    const int32_t image_height = picture.height;
    const int32_t image_width = picture.width;
    RunPlanes planes(image_height, image_width, filled_view.samples, filled_view.stride);
    // The picture is copied into the source plane, so preparation can change the drawing without
    // touching the caller's samples. Each strip writes only its own rows, which lets the threads
    // work without locking.
    run_in_strips(image_height, thread_count, [&](const Strip& strip) {
        for (int32_t row = strip.first; row < strip.end; ++row) {
            const uint8_t* samples = picture.samples + row * picture.stride;
            std::copy(samples, samples + image_width, planes.source_plane.plane[row]);
        }
    });
    // Gathers what the explanation needs in two steps: prepare_drawing fills its closing part,
    // run_image_stages the rest, and explanation_of reads it afterwards. Without options.explain
    // both steps receive a null pointer and it stays unused.
    ExplainedRun explained;
    prepare_drawing(planes, image_height, image_width, thread_count, {options.clean, options.close_gaps},
                    options.explain ? &explained.closing : nullptr);
    Filled filled;
    filled.width = image_width;
    filled.height = image_height;
    // The report writes straight into filled's transcript, so filled must not be moved or replaced
    // until the stages have finished.
    ReportLines report = collecting_report(filled.report.transcript);
    filled.report.region_count =
        run_image_stages(planes, image_height, image_width, thread_count, report, &filled.report.regions,
                         options.explain ? &explained : nullptr, options.whole_borders);
    if (options.explain) filled.explanation = explanation_of(explained, thread_count);
    return filled;
}

}  // namespace

const char* version()
{
    return LINEFILL_VERSION_OF(LINEFILL_VERSION_MAJOR, LINEFILL_VERSION_MINOR, LINEFILL_VERSION_PATCH);
}

const char* outcome_word(Outcome outcome)
{
    switch (outcome) {
    case Outcome::painted: return "painted";
    case Outcome::several: return "several";
    case Outcome::no_gray: return "none";
    case Outcome::unfilled: return "unfilled";
    case Outcome::fringe: return "fringe";
    }
    // Reached only by a value that is none of the enumerators, such as one cast from a number; it
    // gives an empty word instead of running off the end. With no default in the switch, a
    // compiler can warn when a new outcome has no word here.
    return "";
}

Filled fill(const GrayView& picture, const FillOptions& options)
{
    check_view(picture, "fills", 0);
    const auto pixel_count = static_cast<size_t>(picture.height) * static_cast<size_t>(picture.width);
    const int32_t thread_count = checked_fill_threads(picture, options, block_bytes(pixel_count));
    // The allocation of the result lies inside naming_failures as well, so running out of memory
    // there is reported with the picture's name and sides, like a failure in the stages.
    return naming_failures(options.name, picture.width, picture.height, [&] {
        // The result's pixels are the fill plane's rows; with huge pages, making them costs a
        // fault per 2 MiB rather than per 4 KiB.
        std::vector<uint8_t> pixels;
        // The order matters: reserve obtains the memory without writing to it, the advice is given
        // while the pages are still untouched, and resize then writes the zeros that bring them
        // in. Advice given after resize would come too late for those first faults.
        pixels.reserve(pixel_count);
        advise_huge_pages(pixels.data(), pixel_count);
        pixels.resize(pixel_count);
        Filled filled =
            filled_into(picture, {pixels.data(), picture.width, picture.height, picture.width}, options, thread_count);
        // The stages wrote through pixels.data(), and moving the vector hands over that same
        // block, so the finished picture reaches the result without a copy.
        filled.pixels = std::move(pixels);
        return filled;
    });
}

// The finished picture goes only into the caller's rows: the returned Filled carries the sides,
// the report and, if asked for, the explanation, while its pixels are left unset. The picture is
// checked before the filled view, because the second check compares against its sides.
Filled fill(const GrayView& picture, const MutableGrayView& filled, const FillOptions& options)
{
    check_view(picture, "fills", 0);
    check_filled_view(picture, filled);
    const int32_t thread_count = checked_fill_threads(picture, options, 0);
    return naming_failures(options.name, picture.width, picture.height,
                           [&] { return filled_into(picture, filled, options, thread_count); });
}

Cleaned clean(const GrayView& picture, const CleanOptions& options)
{
    check_view(picture, "cleans", 0);
    if (options.thread_count < 0)
        throw Error("thread_count is " + std::to_string(options.thread_count) +
                    "; 0 asks for as many threads as the process may use");
    const int32_t thread_count = bounded_thread_count(options.thread_count, picture.height);
    // The cleaned picture and the cleaning's working plane, a byte a pixel each.
    const uint64_t pixels = static_cast<uint64_t>(picture.width) * static_cast<uint64_t>(picture.height);
    if (!memory_can_hold(2 * block_bytes(pixels)))
        throw Error(not_enough_memory_message(options.name, picture.width, picture.height));
    return naming_failures(options.name, picture.width, picture.height, [&] {
        Cleaned cleaned;
        cleaned.width = picture.width;
        cleaned.height = picture.height;
        cleaned.pixels.resize(static_cast<size_t>(pixels));
        // Inverting twice gives the sample back, so the same function turns an ink drawing into
        // light lines on dark ground before cleaning and turns the result back afterwards: 30
        // becomes 225 and then 30 again. Without ink it returns the sample unchanged.
        const auto as_drawn = [&](uint8_t sample) { return options.ink ? static_cast<uint8_t>(255 - sample) : sample; };
        for (int32_t row = 0; row < picture.height; ++row) {
            const uint8_t* samples = picture.samples + row * picture.stride;
            std::transform(samples, samples + picture.width,
                           cleaned.pixels.begin() + static_cast<std::ptrdiff_t>(row) * picture.width, as_drawn);
        }
        CleanReport report;
        clean_drawing(cleaned.pixels.data(), picture.width, picture.height, picture.width, thread_count, report);
        std::transform(cleaned.pixels.begin(), cleaned.pixels.end(), cleaned.pixels.begin(), as_drawn);
        // The cleaning reports its grays as it saw them, so they are turned back like the pixels.
        // Inversion also reverses their order, 10 and 200 becoming 245 and 55, which is why they
        // are sorted afterwards.
        for (const uint8_t gray : report.line_grays) cleaned.line_grays.push_back(as_drawn(gray));
        std::sort(cleaned.line_grays.begin(), cleaned.line_grays.end());
        return cleaned;
    });
}

Bitmap read_bitmap(const std::string& path)
{
    check_name(path);
    const int32_t thread_count = available_thread_count();
    InputIdentity identity;
    Bitmap bitmap;
    const FileHandle probe = open_bitmap(path, identity, bitmap.width, bitmap.height);
    bitmap.warnings = layout_warnings(probe.get(), identity, bitmap.width, bitmap.height);
    // The sides come from the file's header, so the memory they would need and the pixels they
    // claim are both checked before the plane is allocated.
    check_run_memory(path, bitmap.height, bitmap.width, thread_count, false, 0);
    check_bitmap_claim(path, identity, bitmap.height, bitmap.width);
    return naming_failures(path, bitmap.width, bitmap.height, [&] {
        const OwnedPlane<Sample> samples(bitmap.height, bitmap.width);
        // The file is opened a second time for its pixels, with the identity recorded at the first
        // open, while probe stays open until the call ends.
        const FileHandle pixels = reopen_bitmap(path, identity);
        const MissingPixels missing =
            read_pixel_rows(pixels.get(), samples.plane, bitmap.height, bitmap.width, thread_count);
        bitmap.pixels = picture_bytes(samples.plane, bitmap.height, bitmap.width);
        bitmap.missing_pixels += missing_pixel_count(missing, bitmap.width);
        // bitmap belongs to the enclosing call and is only captured by reference, so a plain
        // return would copy it with all its pixels; the move hands them over instead.
        return std::move(bitmap);
    });
}

void write_bitmap(const std::string& path, const GrayView& picture)
{
    check_name(path);
    check_view(picture, "writes", 0);
    replace_file(path, [&](std::FILE* file) {
        return write_gray_bytes(file, picture.samples, picture.stride, picture.height, picture.width);
    });
}

FileConversion fill_file(const std::string& input, const std::string& output, const ExplanationFiles& files)
{
    FileOptions options;
    options.explanation = files;
    return fill_file(input, output, options);
}

FileConversion fill_file(const std::string& input, const std::string& output, const FileOptions& options)
{
    const ExplanationFiles& files = options.explanation;
    for (const std::string* name : {&input, &output, &files.picture, &files.table}) check_name(*name);
    // Runs before any file is opened, so a clash leaves the files untouched. An output that names
    // the input is no clash, since name_clash skips that pair, and explanation files left without
    // a name are skipped too.
    if (const std::optional<NameClash> clash = name_clash(input, output, files)) {
        // Both arrays are indexed by the value of NamedFile, so their order must follow that
        // enumeration; a changed order would name the wrong role or file in the message.
        static constexpr std::array<const char*, 4> ROLES = {"the input", "the output", "the explanation picture",
                                                             "the region table"};
        const std::array<const std::string*, 4> names = {&input, &output, &files.picture, &files.table};
        const auto first = static_cast<size_t>(clash->first);
        throw Error(std::string("fill_file: ") + ROLES[first] + " and " + ROLES[static_cast<size_t>(clash->second)] +
                    " are the same file...<" + *names[first] + ">");
    }
    // convert_file would refuse this name too, but only in write_bitmap, after the stages have
    // run. Testing it here spares that work.
    if (output_format_of_name(output) == OutputFormat::refused) throw Error(refused_output_sentence(output));
    LocalRun local;
    FileConversion conversion;
    // The dialogue's progress is left unset, which convert_file allows for by testing it before
    // each call.
    FileDialogue dialogue = local.dialogue(input, conversion.warnings);
    dialogue.ask_output_name = [&](std::string& name) { name = output; };
    dialogue.report = collecting_report(conversion.report.transcript);
    ConversionRequest request;
    request.explanation_files = files;
    request.ink = options.ink;
    request.strict = options.strict;
    check_gap_width(options.close_gaps);
    request.preparation = {options.clean, options.close_gaps};
    request.whole_borders = options.whole_borders;
    try {
        conversion.report.region_count = local.telling_reason([&] {
            return convert_file(local.files, dialogue, available_thread_count(), request, &conversion.report.regions);
        });
    } catch (const StoppedByWarnings& stop) {
        throw Error(input + " is not converted: it drew " + std::to_string(stop.warning_count) +
                    " warnings, and strict asks for none");
    }
    return conversion;
}

Picture read_picture(const std::string& path, const ReadOptions& options)
{
    check_name(path);
    const int32_t thread_count = available_thread_count();
    LocalRun local;
    Picture picture;
    FileDialogue dialogue = local.dialogue(path, picture.warnings);
    return local.telling_reason([&] {
        // Takes the path through the dialogue's ask_input_name and leaves the sides, the format
        // and the open file in local, where the lines below and read_bitmap_pixels find them, so
        // it has to come first. The default request asks for no explanation.
        read_bitmap_header(local.files, dialogue, thread_count, ConversionRequest{});
        picture.width = local.image_width;
        picture.height = local.image_height;
        picture.format = format_name(local.input_header.format);
        return naming_failures(path, picture.width, picture.height, [&] {
            const OwnedPlane<Sample> samples(picture.height, picture.width);
            const MissingPixels missing =
                read_bitmap_pixels(local.files, dialogue, samples.plane, thread_count, options.ink);
            // Runs after read_bitmap_pixels has inverted the samples for options.ink, so the
            // returned pixels are already light lines on dark ground in that case.
            picture.pixels = picture_bytes(samples.plane, picture.height, picture.width);
            picture.missing_pixels = missing_pixel_count(missing, picture.width);
            return std::move(picture);
        });
    });
}

void write_picture(const std::string& path, const GrayView& picture)
{
    check_name(path);
    check_view(picture, "writes", 0);
    const int32_t width = picture.width;
    // rows holds only the band asked for, packed without gaps, so positions in it count from
    // first_row: for rows 8 to 12 at a width of 100, row 10 lands at byte 200. The picture's own
    // stride is used only on the reading side.
    const RowBand band = [&](int32_t first_row, int32_t end_row, uint8_t* rows) {
        for (int32_t row = first_row; row < end_row; ++row)
            std::copy_n(picture.samples + row * picture.stride, width,
                        rows + static_cast<size_t>(row - first_row) * static_cast<size_t>(width));
    };
    const OutputFormat format = output_format_of_name(path);
    // Refused before replace_file is called, so a name with an unsupported format leaves a file
    // already there as it was.
    if (format == OutputFormat::refused) throw Error(refused_output_sentence(path));
    replace_file(path, [&](std::FILE* file) {
        // A picture in memory brings no georeference, so an empty one is passed, where a
        // conversion from TIFF to TIFF hands on the input's.
        return write_gray_picture(file, format, width, picture.height, available_thread_count(), band, GeoReference{});
    });
}

void write_explanation_png(const std::string& path, const Explanation& explanation, int32_t scale)
{
    check_name(path);
    // The width is not checked yet at this point. Raising a negative one to 0 keeps the cast from
    // producing a huge row size, and check_view then refuses the explanation, as it asks for at
    // least 1 row and column.
    const auto row_bytes = static_cast<size_t>(std::max(explanation.width, 0)) * RGB_BYTES;
    check_view({explanation.rgb.data(), explanation.width, explanation.height, static_cast<std::ptrdiff_t>(row_bytes)},
               "writes explanations of", 1);
    // check_view sees only a pointer, the sides and a stride, so it cannot tell how much the
    // vector holds. This comparison does, and the copying below depends on it: 4 x 2 pixels need 4
    // * 3 * 2 = 24 bytes, and a shorter vector would be read past its end.
    if (explanation.rgb.size() != row_bytes * static_cast<size_t>(explanation.height))
        throw Error("the explanation of " + std::to_string(explanation.width) + " x " +
                    std::to_string(explanation.height) + " pixels holds " + std::to_string(explanation.rgb.size()) +
                    " bytes of colour, not 3 a pixel");
    // Rows are handed over as whole bands: with a width of 4, rows 1 to 3 are the bytes 12 to 36
    // of rgb, the end row not included.
    write_png(path, explanation.width, explanation.height, RGB_BYTES, scale, available_thread_count(),
              [&](int32_t first_row, int32_t end_row, uint8_t* rows) {
                  std::copy(explanation.rgb.begin() + static_cast<std::ptrdiff_t>(first_row * row_bytes),
                            explanation.rgb.begin() + static_cast<std::ptrdiff_t>(end_row * row_bytes), rows);
              });
}

void write_region_table(const std::string& path, const std::vector<RegionRecord>& records)
{
    check_name(path);
    replace_file(path, [&](std::FILE* file) { return write_region_rows(file, records); });
}

}  // namespace linefill

// The library's calls over the same steps as the console program: a picture in memory is copied
// into the source plane and run through the stages; files are opened, checked, read, converted
// and written exactly as the console does, without its dialogue. The report lines go to the
// transcript that the call returns.
#include <algorithm>
#include <string>
#include <vector>

#include "app/pipeline.h"
#include "bitmap/bitmap_reader.h"
#include "bitmap/bitmap_writer.h"
#include "common/errors.h"
#include "common/memory.h"
#include "common/report.h"
#include "common/strips.h"
#include "linefill/linefill.h"

namespace linefill {

namespace {

constexpr int32_t LARGEST_SIDE = 65535;  // positions in the stages are coded in 16 bits a side

// The returned report keeps a reference to the transcript, so the string must outlive it and stay
// in place. Lines are appended as they come, with nothing put between them.
ReportLines collecting_report(std::string& transcript)
{
    ReportLines report;
    report.take_line = [&transcript](const std::string& line) { transcript += line; };
    return report;
}

// Packs the plane row by row without padding: in a picture 10 wide, row 2, column 3 is byte 23.
std::vector<uint8_t> picture_bytes(Plane plane, int32_t image_height, int32_t image_width)
{
    // Both sides are widened before the product, since 65535 x 65535 is 4294836225, more than an
    // int32_t holds.
    std::vector<uint8_t> bytes(static_cast<size_t>(image_height) * static_cast<size_t>(image_width));
    for (int32_t row = 0; row < image_height; ++row)
        for (int32_t column = 0; column < image_width; ++column)
            bytes[static_cast<size_t>(row) * image_width + column] = sample_to_byte(plane[row][column]);
    return bytes;
}

// A file opened, checked and read whole as the console program does, before its stages run.
struct ReadInput {
    // Filled at the first opening and handed to reopen_bitmap when the pixels are to be read.
    InputIdentity identity;
    int32_t width = 0;
    int32_t height = 0;
    FileHandle probe;
    // Empty until the caller reopens the file; open_and_check sets only the probe.
    FileHandle pixels;
    std::vector<std::string> warnings;
};

// The order is fixed: open_bitmap fills in the identity and the sides that the next two calls work
// from. The explanation's memory joins the claim only when one is asked for.
void open_and_check(const std::string& name, ReadInput& input, int32_t thread_count, bool explain)
{
    input.probe = open_bitmap(name, input.identity, input.width, input.height);
    input.warnings = layout_warnings(input.probe.get(), input.identity, input.width, input.height);
    check_bitmap_claim(name, input.identity, input.height, input.width, thread_count,
                       explain ? explanation_memory_bytes(input.height, input.width, false) : 0);
}

}  // namespace

// Checks the sides and the memory before allocating any plane, then runs the stages on a copy, so
// the caller's samples are only read.
Filled fill(const GrayView& picture, const FillOptions& options)
{
    const int32_t image_height = picture.height;
    const int32_t image_width = picture.width;
    // Zero rows or columns are allowed, and then the samples may be null. A null pointer is
    // refused only when both sides are above zero.
    if (image_height < 0 || image_width < 0 || image_height > LARGEST_SIDE || image_width > LARGEST_SIDE ||
        (picture.samples == nullptr && image_height > 0 && image_width > 0))
        throw Error("linefill fills pictures of 0 to 65535 rows and columns, not " + std::to_string(image_width) +
                    " x " + std::to_string(image_height));
    // A count of zero or less asks for as many threads as are available.
    const int32_t thread_count = options.thread_count > 0 ? options.thread_count : available_thread_count();
    const uint64_t explanation_bytes =
        options.explain ? explanation_memory_bytes(image_height, image_width, true) : 0;
    if (!memory_can_hold(run_memory_bytes(image_height, image_width, thread_count) + explanation_bytes))
        throw Error(not_enough_memory_message(options.name, image_width, image_height));

    return naming_failures(options.name, image_width, image_height, [&] {
        RunPlanes planes(image_height, image_width);
        for (int32_t row = 0; row < image_height; ++row) {
            // The stride leads from one row's start to the next and may exceed the width: with
            // width 5 and stride 8, row 2 starts at sample 16 and the three samples after each
            // row's fifth are not copied.
            const uint8_t* samples = picture.samples + row * picture.stride;
            std::copy(samples, samples + image_width, planes.source_plane.plane[row]);
        }
        Filled filled;
        filled.width = image_width;
        filled.height = image_height;
        ReportLines report = collecting_report(filled.report.transcript);
        ExplainedRun explained;
        // A null pointer in place of the explained run makes the stages skip the work for the
        // explanation.
        filled.report.region_count = run_image_stages(planes, image_height, image_width, thread_count, report,
                                                      &filled.report.regions, options.explain ? &explained : nullptr);
        filled.pixels = picture_bytes(planes.fill_plane.plane, image_height, image_width);
        if (options.explain) filled.explanation = explanation_of(explained, thread_count);
        return filled;
    });
}

// The file is opened twice: once to check it and learn its sides, then again, with the recorded
// identity, to read the pixels.
Bitmap read_bitmap(const std::string& path)
{
    const int32_t thread_count = available_thread_count();
    ReadInput input;
    open_and_check(path, input, thread_count, false);
    return naming_failures(path, input.width, input.height, [&] {
        const OwnedPlane samples(input.height, input.width);
        input.pixels = reopen_bitmap(path, input.identity);
        read_pixel_rows(input.pixels.get(), samples.plane, input.height, input.width, thread_count);
        Bitmap bitmap;
        bitmap.width = input.width;
        bitmap.height = input.height;
        bitmap.warnings = std::move(input.warnings);
        bitmap.pixels = picture_bytes(samples.plane, input.height, input.width);
        // Samples below zero count as missing. They are counted in the plane because the bytes
        // made from it are unsigned and cannot show the sign.
        for (int32_t row = 0; row < input.height; ++row)
            bitmap.missing_pixels += std::count_if(samples.plane[row], samples.plane[row] + input.width,
                                                   [](float sample) { return sample < 0.0f; });
        return bitmap;
    });
}

// finish_output is reached only when the write has succeeded; a failed write throws first.
void write_bitmap(const std::string& path, const GrayView& picture)
{
    OutputFile output;
    create_output(path, output);
    if (!write_gray_bytes(output.file.get(), picture.samples, picture.stride, picture.height, picture.width))
        throw Error(cannot_write_message(path));
    finish_output(output, path);
}

// Unlike fill, this reads the pixels straight into the source plane, and the filled picture goes
// from the fill plane to the file without a byte copy between.
FileConversion fill_file(const std::string& input_name, const std::string& output_name,
                         const ExplanationFiles& files)
{
    const bool explain = explanation_asked(files);
    const int32_t thread_count = available_thread_count();
    ReadInput input;
    open_and_check(input_name, input, thread_count, explain);
    FileConversion conversion;
    conversion.warnings = std::move(input.warnings);
    naming_failures(input_name, input.width, input.height, [&] {
        RunPlanes planes(input.height, input.width);
        input.pixels = reopen_bitmap(input_name, input.identity);
        read_pixel_rows(input.pixels.get(), planes.source_plane.plane, input.height, input.width, thread_count);
        ReportLines report = collecting_report(conversion.report.transcript);
        ExplainedRun explained;
        conversion.report.region_count = run_image_stages(planes, input.height, input.width, thread_count, report,
                                                          &conversion.report.regions, explain ? &explained : nullptr);

        OutputFile output;
        // The output is created after the stages have returned, so a failure while reading or
        // filling happens before output_name is touched.
        create_output(output_name, output);
        if (!write_bitmap_bytes(output.file.get(), planes.fill_plane.plane, input.height, input.width, thread_count))
            throw Error(cannot_write_message(output_name));
        // The pixels have been in memory since before the stages, so both input handles can be
        // closed before the output is finished.
        input.probe.reset();
        input.pixels.reset();
        finish_output(output, output_name);
        // Comes after the picture is finished, so a failure here does not cost the picture. The
        // call is made even when no explanation was asked for; the stages have then left the
        // explained run untouched.
        write_explanation_files(explained, files, thread_count);
    });
    return conversion;
}

}  // namespace linefill

// libFuzzer target: runs one input's bytes through the bitmap reader, the drawing's preparation
// (--clean, --close-gaps N) when the input asks for it, the content warnings' counts, every image
// stage and the bitmap writer in process, in the driver's order, then checks the written file
// against the picture it was read from and prepared, and the run's explanation against the
// picture. An input in one of the
// other formats (PNG, JPEG, TIFF, PGM/PPM) goes through its decoder's two steps instead, and must
// give every row in order or fail with a reason. Inputs whose header claims a large picture are
// skipped, so that one run stays small and the fuzzer spends its time on the shape of the bytes.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "cleanup/close_gaps.h"
#include "cleanup/content_warnings.h"
#include "common/constants.h"
#include "common/plane.h"
#include "common/report.h"
#include "library/pipeline.h"
#include "pictures/bitmap_layout.h"
#include "pictures/bitmap_reader.h"
#include "pictures/bitmap_writer.h"
#include "pictures/layout_check.h"
#include "pictures/picture_formats.h"

using namespace linefill::detail;

namespace {

// Several strips, so that the joins and copies across strip borders meet the fuzzed shapes too.
constexpr int32_t THREAD_COUNT = 3;
constexpr int64_t MAX_CLAIMED_PIXELS = 512 * 512;
constexpr int32_t MAX_CLAIMED_DIMENSION = 4096;

bool claim_is_small(int32_t image_height, int32_t image_width)
{
    return image_height <= MAX_CLAIMED_DIMENSION && image_width <= MAX_CLAIMED_DIMENSION &&
           static_cast<int64_t>(image_height) * image_width <= MAX_CLAIMED_PIXELS;
}

[[noreturn]] void report_fault(const char* what, int32_t row, int32_t column)
{
    std::fprintf(stderr, "linefill_fuzz: %s at row %d, column %d\n", what, row, column);
    std::abort();
}

[[noreturn]] void report_file_fault(const char* what, int32_t image_height, int32_t image_width)
{
    std::fprintf(stderr, "linefill_fuzz: %s for a picture of %d rows by %d columns\n", what, image_height, image_width);
    std::abort();
}

// Lines and pixels missing from the file pass through unchanged; only black pixels may change.
void check_finished_picture(SamplePlane input_plane, SamplePlane fill_plane, int32_t image_height, int32_t image_width)
{
    for (int32_t row = 0; row < image_height; ++row)
        for (int32_t column = 0; column < image_width; ++column) {
            const Sample input = input_plane[row][column];
            if (input != 0 && fill_plane[row][column] != input)
                report_fault("a non-black input pixel changed", row, column);
        }
}

// The written file must be exactly as long as its rows and read back as the bytes of the picture.
void check_written_file(char* bytes, size_t length, SamplePlane fill_plane, SamplePlane scratch_plane,
                        int32_t image_height, int32_t image_width)
{
    const size_t expected_length =
        PIXEL_DATA_OFFSET + static_cast<size_t>(padded_row_length(image_width)) * static_cast<size_t>(image_height);
    if (length != expected_length)
        report_file_fault("the written file has the wrong length", image_height, image_width);

    std::FILE* written = fmemopen(bytes, length, "rb");
    int32_t width = -1;
    int32_t height = -1;
    if (read_header_fields(written, width, height) != HeaderResult::dimensions_read || width != image_width ||
        height != image_height)
        report_file_fault("the written header does not give the picture's size", image_height, image_width);
    std::rewind(written);
    read_pixel_rows(written, scratch_plane, image_height, image_width, THREAD_COUNT);
    std::fclose(written);

    for (int32_t row = 0; row < image_height; ++row)
        for (int32_t column = 0; column < image_width; ++column)
            if (scratch_plane[row][column] != fill_plane[row][column])
                report_fault("a written pixel reads back differently", row, column);
}

// Every pixel coloured, every region recorded with pixels inside the picture, and the pixels of
// the regions no more than the picture holds.
void check_explanation(const linefill::Explanation& explanation, int32_t max_label, int32_t image_height,
                       int32_t image_width)
{
    const auto pixels = static_cast<size_t>(image_height) * static_cast<size_t>(image_width);
    if (explanation.rgb.size() != 3 * pixels || explanation.labels.size() != pixels)
        report_file_fault("an explanation of another size", image_height, image_width);
    if (explanation.records.size() != static_cast<size_t>(max_label))
        report_file_fault("an explanation without a record per region", image_height, image_width);
    int64_t region_pixels = 0;
    for (const linefill::RegionRecord& record : explanation.records) {
        region_pixels += record.pixel_count;
        if (record.pixel_count > 0 && (record.top < 1 || record.left < 1 || record.bottom > image_height - 2 ||
                                       record.right > image_width - 2 || record.top > record.bottom))
            report_fault("a region's box outside the interior", record.top, record.left);
    }
    if (region_pixels > static_cast<int64_t>(pixels))
        report_file_fault("regions with more pixels than the picture", image_height, image_width);
}

// The preparation the header's reserved bytes ask for: byte 7's bit 0 cleans, its bit 1 closes
// gaps as wide as byte 8 chooses. Its bytes must be the same on one thread as on several, and the
// gap closing alone changes only ground pixels. The prepared drawing then stands for the input in
// the checks of the finished picture; what the closing added goes to closing, for the explanation.
void prepare_and_check(RunPlanes& planes, SamplePlane input_plane, int32_t image_height, int32_t image_width,
                       const uint8_t* data, ClosingReport& closing)
{
    const DrawingPreparation preparation{(data[7] & 1) != 0, (data[7] & 2) != 0 ? 1 + data[8] % LARGEST_CLOSED_GAP : 0};
    if (!preparation.clean && preparation.close_gaps == 0) return;
    RunPlanes alone(image_height, image_width);
    alone.missing = planes.missing;
    for (int32_t row = 0; row < image_height; ++row)
        std::copy_n(planes.source_plane.plane[row], image_width, alone.source_plane.plane[row]);
    prepare_drawing(alone, image_height, image_width, 1, preparation);
    prepare_drawing(planes, image_height, image_width, THREAD_COUNT, preparation, &closing);
    for (int32_t row = 0; row < image_height; ++row)
        for (int32_t column = 0; column < image_width; ++column) {
            const Sample prepared = planes.source_plane.plane[row][column];
            if (prepared != alone.source_plane.plane[row][column])
                report_fault("the preparation differs on one thread", row, column);
            if (!preparation.clean && input_plane[row][column] != 0 && prepared != input_plane[row][column])
                report_fault("the gap closing changed a line pixel", row, column);
            input_plane[row][column] = prepared;
        }
}

// The header step gives a size linefill takes, and the pixel step every row once, top to bottom,
// or either fails with the decoder's reason. The last byte chooses the ground.
void check_decoder(const uint8_t* data, size_t size, PictureFormat format)
{
    std::FILE* input = fmemopen(const_cast<uint8_t*>(data), size, "rb");
    if (input == nullptr) return;
    try {
        const PictureHeader header = read_picture_header(input, format);
        if (header.width < 1 || header.height < 1 || header.width > linefill::LARGEST_SIDE ||
            header.height > linefill::LARGEST_SIDE)
            report_file_fault("a header of a size linefill does not take", header.height, header.width);
        for (const std::string& warning : header.warnings)
            if (warning.empty()) report_fault("an empty warning", 0, 0);
        if (claim_is_small(header.height, header.width) &&
            header.decoder_bytes <= static_cast<uint64_t>(MAX_CLAIMED_PIXELS) * 8) {
            int32_t next_row = 0;
            const GrayOptions options{(data[size - 1] & 1) != 0};
            const std::vector<std::string> warnings =
                decode_picture(input, header, options, [&](int32_t row, const uint8_t* gray) {
                    if (row != next_row++) report_fault("a row out of order", row, 0);
                    // Every sample is read, so that the sanitizers see a row that is not whole.
                    uint32_t sum = 0;
                    for (int32_t column = 0; column < header.width; ++column) sum += gray[column];
                    if (sum > 255u * static_cast<uint32_t>(header.width)) report_fault("a row beyond gray", row, 0);
                });
            if (next_row != header.height)
                report_file_fault("a picture without all its rows", header.height, header.width);
            for (const std::string& warning : warnings)
                if (warning.empty()) report_fault("an empty warning", 0, 0);
        }
    } catch (const PictureError& error) {
        if (error.reason.empty()) report_fault("a failure without a reason", 0, 0);
    }
    std::fclose(input);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const PictureFormat format = format_of_signature(data, size);
    if (format != PictureFormat::bmp && format != PictureFormat::unknown) {
        check_decoder(data, size, format);
        return 0;
    }
    std::FILE* input = fmemopen(const_cast<uint8_t*>(data), size, "rb");
    if (input == nullptr) return 0;
    int32_t image_width = 0;
    int32_t image_height = 0;
    if (read_header_fields(input, image_width, image_height) != HeaderResult::dimensions_read) {
        std::fclose(input);
        return 0;
    }
    // The warnings judge every header, whatever size it claims.
    for (const std::string& problem : layout_problems(data, std::min<size_t>(size, PIXEL_DATA_OFFSET),
                                                      static_cast<int64_t>(size), image_width, image_height))
        if (problem.empty()) report_fault("an empty warning", 0, 0);
    if (!claim_is_small(image_height, image_width)) {
        std::fclose(input);
        return 0;
    }

    RunPlanes planes(image_height, image_width);
    const OwnedPlane<Sample> input_plane(image_height, image_width);
    const OwnedPlane<Sample> scratch_plane(image_height, image_width);
    std::rewind(input);
    planes.missing = read_pixel_rows(input, planes.source_plane.plane, image_height, image_width, THREAD_COUNT);
    std::rewind(input);
    read_pixel_rows(input, input_plane.plane, image_height, image_width, THREAD_COUNT);
    std::fclose(input);
    ExplainedRun explained;
    prepare_and_check(planes, input_plane.plane, image_height, image_width, data, explained.closing);

    // The stages' report lines are formatted and dropped; the explanation is asked for too. The
    // header's reserved bytes (6 to 9), which no reader looks at, choose the whole borders' walks
    // (byte 6) and the preparation (bytes 7 and 8, above).
    ReportLines report;
    const bool whole_borders = (data[6] & 1) != 0;
    // The content warnings read every pixel the file holds, and their counts must add up.
    const ContentCounts counts =
        count_content(planes.source_plane.plane, planes.missing, image_height, image_width, THREAD_COUNT);
    if (counts.pixels != int64_t{image_height} * image_width - missing_pixel_count(planes.missing, image_width) ||
        counts.ground + counts.dark > counts.pixels || counts.blends > counts.edges)
        report_file_fault("the content counts do not add up", image_height, image_width);
    content_warnings(counts, (data[7] & 1) != 0);
    const int64_t closings = explained.closing.corner_pixels + static_cast<int64_t>(explained.closing.segments.size());
    WalkFindings walks;
    const int32_t max_label =
        run_image_stages(planes, image_height, image_width, THREAD_COUNT, report, nullptr, &explained, whole_borders,
                         [&](const Stage&, const StageWork& work) { walks = work.walk_findings; });
    // The areas the soft lines are weighed by are among the picture's, those from a faint gray among them.
    int64_t from_faint = 0;
    for (const int64_t areas : walks.bordered_areas.several_from) from_faint += areas;
    if (walks.bordered_areas.areas > max_label || from_faint > walks.bordered_areas.areas)
        report_file_fault("the bordered areas do not add up", image_height, image_width);
    soft_area_warnings(walks.bordered_areas, counts, (data[7] & 1) != 0);
    check_finished_picture(input_plane.plane, planes.fill_plane.plane, image_height, image_width);
    const linefill::Explanation explanation = explanation_of(explained, THREAD_COUNT);
    check_explanation(explanation, max_label, image_height, image_width);
    for (const linefill::RegionRecord& record : explanation.records)
        if (record.closings < 0 || record.closings > closings)
            report_fault("a region touched by more closings than were drawn", record.top, record.left);

    char* written_bytes = nullptr;
    size_t written_length = 0;
    std::FILE* output = open_memstream(&written_bytes, &written_length);
    if (!write_bitmap_bytes(output, planes.fill_plane.plane, image_height, image_width, THREAD_COUNT))
        report_file_fault("writing to memory failed", image_height, image_width);
    std::fclose(output);
    check_written_file(written_bytes, written_length, planes.fill_plane.plane, scratch_plane.plane, image_height,
                       image_width);
    std::free(written_bytes);
    return 0;
}

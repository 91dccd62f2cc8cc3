// The stages run once each, each after the one before has returned, in the order of the table.
// The explanation's two steps are stages too, which do nothing unless it is asked for; its tables
// are counted apart, since only a run that asks for it holds them.
#include "library/pipeline.h"

#include <algorithm>

#include "cleanup/clean.h"
#include "cleanup/close_gaps.h"
#include "common/constants.h"
#include "common/errors.h"
#include "common/row_chunks.h"
#include "common/strips.h"
#include "fill/gap_fill.h"
#include "fill/region_fill.h"
#include "pictures/bitmap_layout.h"
#include "regions/contours.h"
#include "regions/region_values.h"
#include "regions/zero_regions.h"

namespace linefill::detail {

namespace {

uint64_t no_tables(int32_t, int32_t, int32_t) { return 0; }

void run_labelling(StageWork& work)
{
    label_zero_regions(work.planes.source_plane.plane, work.planes.label_plane.plane, work.image_height,
                       work.image_width, work.thread_count, work.report);
}

void run_frame_clearing(StageWork& work)
{
    clear_frame(work.planes.label_plane.plane, work.image_height, work.image_width);
}

void run_contour_tracing(StageWork& work)
{
    work.max_label = trace_contours(work.planes.label_plane.plane, work.planes.source_plane.plane, work.planes.missing,
                                    work.image_height, work.image_width, work.step_limit, work.boundary_histogram,
                                    work.thread_count, work.report, work.explained != nullptr ? &work.starts : nullptr);
}

void run_value_selection(StageWork& work)
{
    const int32_t max_label = work.max_label;
    work.mf_region = allocate_table_or_fail<float>(static_cast<size_t>(region_table_entries(max_label)));
    select_region_values(work.boundary_histogram, max_label, work.mf_region.get(), work.report);
    if (work.regions != nullptr) {
        work.regions->reserve(static_cast<size_t>(max_label));
        for (int32_t label = 1; label <= max_label; ++label)
            work.regions->push_back({label, static_cast<int32_t>(boundary_value_count(work.boundary_histogram, label)),
                                     black_contact(work.boundary_histogram, label) > 0.0f,
                                     static_cast<uint8_t>(work.mf_region[label])});
    }
    release_boundary_histogram(work.boundary_histogram);
}

// The explanation's second walk, before the merge overwrites the source plane.
void run_explanation_tally(StageWork& work)
{
    if (work.explained == nullptr) return;
    tally_contours(*work.explained, work.planes.label_plane.plane, work.planes.source_plane.plane, work.planes.missing,
                   work.image_height, work.image_width, work.mf_region.get(), work.starts.get(), work.max_label,
                   work.step_limit, work.thread_count);
    work.starts.reset();
}

// The region value table: an entry per label the picture can hold, or MF_REGION_CAPACITY entries.
uint64_t value_table_memory_bytes(int32_t image_height, int32_t image_width, int32_t)
{
    const auto most_labels = static_cast<int32_t>(max_region_count(image_height, image_width));
    return block_bytes(static_cast<uint64_t>(region_table_entries(most_labels)) * sizeof(float));
}

void run_region_fill(StageWork& work)
{
    fill_regions(work.planes.label_plane.plane, work.planes.fill_plane.plane, work.image_height, work.image_width,
                 work.mf_region.get(), work.max_label, work.thread_count, work.report);
    work.mf_region.reset();
}

void run_gap_fill(StageWork& work)
{
    merge_and_fill_gaps(work.planes.source_plane.plane, work.planes.fill_plane.plane, work.planes.missing,
                        work.image_height, work.image_width, work.thread_count);
}

void run_explanation_scan(StageWork& work)
{
    if (work.explained == nullptr) return;
    finish_explanation(*work.explained, work.planes.source_plane.plane, work.planes.fill_plane.plane,
                       work.thread_count);
}

constexpr Stage IMAGE_STAGES[] = {
    {"label_zero_regions", run_labelling, labelling_memory_bytes},
    {"clear_frame", run_frame_clearing, no_tables},
    {"trace_contours", run_contour_tracing, contour_memory_bytes},
    {"select_region_values", run_value_selection, value_table_memory_bytes},
    {"explain_tally", run_explanation_tally, no_tables},
    {"fill_regions", run_region_fill, no_tables},
    {"merge_and_fill_gaps", run_gap_fill, gap_fill_memory_bytes},
    {"explain_scan", run_explanation_scan, no_tables},
};

}  // namespace

RunPlanes::RunPlanes(int32_t image_height, int32_t image_width)
    : source_plane(image_height, image_width),
      label_plane(image_height, image_width),
      fill_plane(image_height, image_width)
{
}

std::span<const Stage> image_stages() { return IMAGE_STAGES; }

int32_t run_image_stages(RunPlanes& planes, int32_t image_height, int32_t image_width, int32_t thread_count,
                         ReportLines& report, std::vector<RegionReport>* regions, ExplainedRun* explained,
                         bool whole_borders, const StageDone& stage_done)
{
    StageWork work{planes,
                   image_height,
                   image_width,
                   thread_count,
                   contour_step_limit(whole_borders, image_height, image_width),
                   report,
                   regions,
                   explained,
                   {},
                   0,
                   {},
                   {}};
    for (const Stage& stage : IMAGE_STAGES) {
        stage.run(work);
        if (stage_done) stage_done(stage, work);
    }
    return work.max_label;
}

namespace {

// The source plane's samples through a byte raster of width bytes a row for a step over plain
// rasters, and back; a pixel a short file does not hold stays as it was.
template <typename Step>
void through_byte_raster(SamplePlane source_plane, const MissingPixels& missing, int32_t image_height,
                         int32_t image_width, int32_t thread_count, Step step)
{
    const auto width = static_cast<size_t>(std::max(image_width, 0));
    const Table<uint8_t> raster = allocate_table_or_fail<uint8_t>(static_cast<size_t>(image_height) * width);
    run_in_strips(image_height, thread_count, [&](const Strip& strip) {
        for (int32_t row = strip.first; row < strip.end; ++row)
            std::copy(source_plane[row], source_plane[row] + width, raster.get() + row * width);
    });
    step(raster.get(), static_cast<std::ptrdiff_t>(width));
    run_in_strips(image_height, thread_count, [&](const Strip& strip) {
        for (int32_t row = strip.first; row < strip.end; ++row) {
            const auto present = static_cast<size_t>(present_columns(missing, row, image_width));
            std::copy(raster.get() + row * width, raster.get() + row * width + present, source_plane[row]);
        }
    });
}

}  // namespace

void prepare_drawing(RunPlanes& planes, int32_t image_height, int32_t image_width, int32_t thread_count,
                     const DrawingPreparation& preparation)
{
    if (!preparation.clean && preparation.close_gaps == 0) return;
    // Both steps work on the one raster, which goes back into the plane once they are done.
    through_byte_raster(planes.source_plane.plane, planes.missing, image_height, image_width, thread_count,
                        [&](uint8_t* raster, std::ptrdiff_t stride) {
                            if (preparation.clean) {
                                CleanReport report;
                                clean_drawing(raster, stride, image_height, image_width, thread_count, report);
                            }
                            if (preparation.close_gaps > 0)
                                close_gaps(raster, stride, image_height, image_width, preparation.close_gaps,
                                           thread_count);
                        });
}

uint64_t preparation_memory_bytes(int32_t image_height, int32_t image_width, const DrawingPreparation& preparation)
{
    // The byte raster, and beside it the cleaning's working plane of a byte a pixel, or the
    // closing's working raster and its lists of ends and added pixels, which a byte a pixel more
    // bounds; the steps run one after the other.
    const uint64_t rasters = preparation.close_gaps > 0 ? 3 : preparation.clean ? 2 : 0;
    const uint64_t pixels =
        static_cast<uint64_t>(std::max(image_height, 0)) * static_cast<uint64_t>(std::max(image_width, 0));
    return rasters * block_bytes(pixels);
}

uint64_t run_memory_bytes(int32_t image_height, int32_t image_width, int32_t thread_count)
{
    // The source and fill planes of samples, the label plane.
    uint64_t bytes = 2 * plane_memory_bytes(image_height, image_width, sizeof(Sample)) +
                     plane_memory_bytes(image_height, image_width, sizeof(Label));
    for (const Stage& stage : IMAGE_STAGES) bytes += stage.memory_bytes(image_height, image_width, thread_count);
    return bytes + row_chunk_memory_bytes(static_cast<size_t>(padded_row_length(std::max(image_width, 0))));
}

void check_run_memory(const std::string& name, int32_t image_height, int32_t image_width, int32_t thread_count,
                      uint64_t extra_bytes)
{
    if (!memory_can_hold(run_memory_bytes(image_height, image_width, thread_count) + extra_bytes))
        throw Error(not_enough_memory_message(name, image_width, image_height));
}

}  // namespace linefill::detail

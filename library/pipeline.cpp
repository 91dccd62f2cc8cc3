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

uint64_t no_tables(int32_t, int32_t, int32_t, uint64_t) { return 0; }

uint64_t labelling_tables(int32_t image_height, int32_t image_width, int32_t thread_count, uint64_t)
{
    return labelling_memory_bytes(image_height, image_width, thread_count);
}

// The label plane is had only now, so that the file's rows are read beside the source plane alone.
void run_labelling(StageWork& work)
{
    work.planes.label_plane.allocate(work.image_height, work.image_width);
    label_zero_regions(work.planes.source_plane.plane, work.planes.label_plane.plane, work.image_height,
                       work.image_width, work.thread_count, work.report);
}

void run_frame_clearing(StageWork& work)
{
    clear_frame(work.planes.label_plane.plane, work.image_height, work.image_width);
}

uint64_t contour_tables(int32_t image_height, int32_t, int32_t thread_count, uint64_t region_count)
{
    return contour_memory_bytes(image_height, thread_count, region_count);
}

void run_contour_tracing(StageWork& work)
{
    work.max_label =
        trace_contours(work.planes.label_plane.plane, work.planes.source_plane.plane, work.planes.missing,
                       work.image_height, work.image_width, work.step_limit, work.boundary_histogram, work.thread_count,
                       work.report, &work.short_labels, work.explained != nullptr ? &work.starts : nullptr);
}

void run_value_selection(StageWork& work)
{
    const int32_t max_label = work.max_label;
    work.mf_region = allocate_table_or_fail<Sample>(static_cast<size_t>(region_table_entries(max_label)));
    select_region_values(work.boundary_histogram, max_label, work.mf_region.get(), work.report);
    if (work.regions != nullptr) {
        work.regions->reserve(static_cast<size_t>(max_label));
        for (int32_t label = 1; label <= max_label; ++label)
            work.regions->push_back({label, static_cast<int32_t>(boundary_value_count(work.boundary_histogram, label)),
                                     black_contact(work.boundary_histogram, label) > 0.0f, work.mf_region[label]});
    }
    work.walk_findings.bordered_areas = bordered_areas(work.boundary_histogram.summaries.get(), max_label);
    release_boundary_histogram(work.boundary_histogram);
    // The few bytes a label this needs fit where the gray sets were.
    if (!work.short_labels.empty())
        work.walk_findings.painted_short_walks =
            painted_short_walks(work.planes.label_plane.plane, work.image_height, work.image_width, work.short_labels,
                                work.mf_region.get(), max_label, work.thread_count);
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

// The region value table: an entry per label, or MF_REGION_CAPACITY entries.
uint64_t value_table_memory_bytes(uint64_t region_count)
{
    const auto entries = static_cast<uint64_t>(region_table_entries(static_cast<int32_t>(region_count)));
    return block_bytes(entries * sizeof(Sample));
}

// The summaries of the walks beside the value table they are turned into.
uint64_t selection_tables(int32_t, int32_t, int32_t, uint64_t region_count)
{
    return boundary_histogram_memory_bytes(region_count) + value_table_memory_bytes(region_count);
}

uint64_t fill_tables(int32_t, int32_t, int32_t, uint64_t region_count)
{
    return value_table_memory_bytes(region_count);
}

uint64_t gap_fill_tables(int32_t image_height, int32_t image_width, int32_t thread_count, uint64_t)
{
    return gap_fill_memory_bytes(image_height, image_width, thread_count);
}

// The finished picture's plane is had only now, so that the walks' tables never stand beside it.
// It takes the first quarter of the label plane's block, whose labels are no longer needed once
// painted, and the rest of the block goes back; the explanation colours by the labels to the end,
// so for it the finished picture has a block of its own. Rows the caller gave take the finished
// picture as they are, and the labels go once painted unless the explanation needs them.
void run_region_fill(StageWork& work)
{
    RunPlanes& planes = work.planes;
    const bool callers_rows = planes.callers_fill_rows != nullptr;
    if (callers_rows || work.explained != nullptr) {
        if (callers_rows)
            planes.fill_plane.lay_over_callers(work.image_height, planes.callers_fill_rows, planes.callers_fill_stride);
        else planes.fill_plane.allocate(work.image_height, work.image_width);
        fill_regions(planes.label_plane.plane, planes.fill_plane.plane, work.image_height, work.image_width,
                     work.mf_region.get(), work.max_label, work.thread_count, work.report);
        if (work.explained == nullptr) planes.label_plane.release();
    } else {
        planes.fill_plane.allocate_over(planes.label_plane, work.image_height, work.image_width);
        fill_regions_over_labels(planes.label_plane.plane, planes.fill_plane.plane, work.image_height, work.image_width,
                                 work.mf_region.get(), work.max_label, work.thread_count, work.report);
        const size_t pixels =
            static_cast<size_t>(std::max(work.image_height, 0)) * static_cast<size_t>(std::max(work.image_width, 0));
        give_back_beyond(reinterpret_cast<void**>(planes.label_plane.plane), work.image_height, work.image_width,
                         sizeof(Label), pixels * sizeof(Sample));
    }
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
    {"label_zero_regions", run_labelling, labelling_tables, PlanesHeld::labels},
    {"clear_frame", run_frame_clearing, no_tables, PlanesHeld::labels},
    {"trace_contours", run_contour_tracing, contour_tables, PlanesHeld::labels},
    {"select_region_values", run_value_selection, selection_tables, PlanesHeld::labels},
    {"explain_tally", run_explanation_tally, fill_tables, PlanesHeld::labels},
    {"fill_regions", run_region_fill, fill_tables, PlanesHeld::labels_holding_the_fill},
    {"merge_and_fill_gaps", run_gap_fill, gap_fill_tables, PlanesHeld::fill},
    {"explain_scan", run_explanation_scan, no_tables, PlanesHeld::fill},
};

}  // namespace

RunPlanes::RunPlanes(int32_t image_height, int32_t image_width) : source_plane(image_height, image_width) {}

RunPlanes::RunPlanes(int32_t image_height, int32_t image_width, Sample* fill_rows, std::ptrdiff_t fill_stride)
    : source_plane(image_height, image_width), callers_fill_rows(fill_rows), callers_fill_stride(fill_stride)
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
                   {},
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
                     const DrawingPreparation& preparation, ClosingReport* closing)
{
    if (!preparation.clean && preparation.close_gaps == 0) return;
    // Both steps work on the one raster, which goes back into the plane once they are done.
    through_byte_raster(planes.source_plane.plane, planes.missing, image_height, image_width, thread_count,
                        [&](uint8_t* raster, std::ptrdiff_t stride) {
                            if (preparation.clean) {
                                CleanReport report;
                                clean_drawing(raster, stride, image_height, image_width, thread_count, report);
                            }
                            if (preparation.close_gaps > 0) {
                                ClosingReport added = close_gaps(raster, stride, image_height, image_width,
                                                                 preparation.close_gaps, thread_count);
                                // The pieces of a cut thin stroke, joined again, take one gray.
                                if (preparation.clean)
                                    one_gray_a_closed_stroke(raster, stride, image_height, image_width, thread_count,
                                                             added.added_pixels);
                                if (closing != nullptr) *closing = std::move(added);
                            }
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

uint64_t run_memory_bytes(int32_t image_height, int32_t image_width, int32_t thread_count, uint64_t region_count,
                          bool explaining, FillRows fill_rows)
{
    const uint64_t samples = plane_memory_bytes(image_height, image_width, sizeof(Sample));
    const uint64_t labels = plane_memory_bytes(image_height, image_width, sizeof(Label));
    const bool callers = fill_rows == FillRows::callers;
    const uint64_t fill = callers ? row_table_memory_bytes(image_height) : samples;
    const uint64_t row_chunks =
        row_chunk_memory_bytes(static_cast<size_t>(padded_row_length(std::max(image_width, 0))));
    // The file's rows are read into the source plane alone, and written from the finished picture
    // with the source plane still held.
    uint64_t most = samples + fill + (explaining ? labels : 0) + row_chunks;
    for (const Stage& stage : IMAGE_STAGES) {
        const bool labels_held = stage.planes_held != PlanesHeld::fill || explaining;
        const bool fill_apart = stage.planes_held == PlanesHeld::fill ||
                                (stage.planes_held == PlanesHeld::labels_holding_the_fill && (explaining || callers));
        const uint64_t planes = samples + (labels_held ? labels : 0) + (fill_apart ? fill : 0);
        most = std::max(most, planes + stage.memory_bytes(image_height, image_width, thread_count, region_count));
    }
    return most;
}

// The check comes before anything is had, so it counts the tables of as many regions as the
// picture can hold: at most 7 bytes for every 12 pixels (the start pixels and the summaries of the
// walks) beyond the 5 bytes a pixel of the source and label planes, so that the check never lets
// through a picture whose regions the run then cannot hold, at the cost of refusing one that
// would fit only within that much of the limit.
void check_run_memory(const std::string& name, int32_t image_height, int32_t image_width, int32_t thread_count,
                      bool explaining, uint64_t extra_bytes, FillRows fill_rows)
{
    const uint64_t most_regions = max_region_count(image_height, image_width);
    if (!memory_can_hold(
            run_memory_bytes(image_height, image_width, thread_count, most_regions, explaining, fill_rows) +
            extra_bytes))
        throw Error(not_enough_memory_message(name, image_width, image_height));
}

}  // namespace linefill::detail

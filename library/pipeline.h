// One run's image stages in their fixed order, over the three planes of the picture: labelling
// and frame clearing, contour tracing, value selection, region fill, overlay and gap fill. The
// stages are one table, which the run, the memory estimate and the benchmark's timings all read,
// so that the order and the needs are written once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "cleanup/content_warnings.h"
#include "common/memory.h"
#include "common/report.h"
#include "explain/explanation.h"
#include "linefill/linefill.h"
#include "regions/boundary_histogram.h"

namespace linefill::detail {

// The planes a run owns: the picture's samples (the merged picture after the gap fill), the
// labels (from the labelling on), the finished picture (from the region fill on, over the first
// quarter of the labels' block unless the run is explained, when the labels stay to the end);
// and which pixels the file left missing, as the reading found. The finished picture may go
// straight into rows the caller owns, fill_stride bytes apart, instead of a plane of the run's own.
struct RunPlanes {
    RunPlanes(int32_t image_height, int32_t image_width);  // throws OutOfMemory
    RunPlanes(int32_t image_height, int32_t image_width, Sample* fill_rows, std::ptrdiff_t fill_stride);

    OwnedPlane<Sample> source_plane;
    OwnedPlane<Label> label_plane;
    OwnedPlane<Sample> fill_plane;
    MissingPixels missing;
    Sample* callers_fill_rows = nullptr;
    std::ptrdiff_t callers_fill_stride = 0;
};

// What the stages hand one another in a run: the planes, the boundary histogram from the contour
// walks until the values are chosen, the region value table until the fill.
struct StageWork {
    RunPlanes& planes;
    int32_t image_height;
    int32_t image_width;
    int32_t thread_count;
    uint64_t step_limit;  // of every contour walk: TRACE_STEP_LIMIT, or the whole border's
    ReportLines& report;
    std::vector<RegionReport>* regions;  // one record a region, when asked for
    ExplainedRun* explained;             // the explanation of the run, when asked for
    BoundaryHistogram boundary_histogram;
    int32_t max_label = 0;
    Table<Sample> mf_region;
    Table<Position> starts;             // the contour walks' start pixels, kept for the explanation's walks
    std::vector<int32_t> short_labels;  // whose walks stopped at the step limit, until the values are chosen
    WalkFindings walk_findings;         // for the warnings after the stages, from the value selection on
};

enum class PlanesHeld {
    labels,                   // before the region fill
    labels_holding_the_fill,  // the finished picture laid over the labels, or beside them when explained
    fill,                     // the finished picture, and the labels when explained
};

struct Stage {
    const char* name;
    void (*run)(StageWork& work);
    // The tables the stage holds beside the planes, at most, for a picture of region_count regions.
    uint64_t (*memory_bytes)(int32_t image_height, int32_t image_width, int32_t thread_count, uint64_t region_count);
    // Which planes are had while the stage runs besides the source plane.
    PlanesHeld planes_held;
};

// Every stage in the order of the run.
std::span<const Stage> image_stages();

// Called after each stage with what it has handed on, for the benchmark's timings and inputs.
using StageDone = std::function<void(const Stage& stage, const StageWork& work)>;

// Runs every stage on the picture in source_plane, leaving the finished picture in fill_plane and
// the report lines in report; returns max_label. The stages that work in strips of rows use up
// to thread_count threads. regions, when given, receives one record a region; explained, when
// given, the explanation of the run, which refers to the planes. whole_borders: every contour
// walk goes round the region's whole outer border instead of stopping after TRACE_STEP_LIMIT
// steps. Throws OutOfMemory or TooManyRegions.
int32_t run_image_stages(RunPlanes& planes, int32_t image_height, int32_t image_width, int32_t thread_count,
                         ReportLines& report, std::vector<RegionReport>* regions, ExplainedRun* explained,
                         bool whole_borders, const StageDone& stage_done = {});

// What is done to the drawing in the source plane before the stages, where asked for: --clean
// (cleanup/clean.h: soft pixels and noisy ground to their line's gray or to 0), then
// --close-gaps N (cleanup/close_gaps.h: gaps of up to N pixels closed in the gray of the line
// they continue, the closings part of the lines), in that order so that the gaps are found
// between clean lines. A pixel a short file does not hold stays missing. closing, when given,
// receives what the closing added, for the explanation. Throws OutOfMemory.
struct DrawingPreparation {
    bool clean = false;
    int32_t close_gaps = 0;
};
void prepare_drawing(RunPlanes& planes, int32_t image_height, int32_t image_width, int32_t thread_count,
                     const DrawingPreparation& preparation, ClosingReport* closing = nullptr);
// What prepare_drawing holds beside the planes: the larger of its steps' needs.
uint64_t preparation_memory_bytes(int32_t image_height, int32_t image_width, const DrawingPreparation& preparation);

// Whose memory the finished picture is written to: a plane of the run's own, or the caller's
// rows, of which the run holds only the row table.
enum class FillRows { own, callers };

// The most a run whose stages work on thread_count threads holds at once, on a picture of
// region_count regions: the planes had by then beside the tables of the stage that holds most, or
// beside the file's two chunks of rows being read or written. The explanation's own tables are
// not counted; that it keeps the label plane is.
uint64_t run_memory_bytes(int32_t image_height, int32_t image_width, int32_t thread_count, uint64_t region_count,
                          bool explaining, FillRows fill_rows = FillRows::own);

// Throws linefill::Error with the memory message, naming the picture, when the machine cannot
// hold the run, for as many regions as the picture can hold, and extra_bytes beside it.
void check_run_memory(const std::string& name, int32_t image_height, int32_t image_width, int32_t thread_count,
                      bool explaining, uint64_t extra_bytes, FillRows fill_rows = FillRows::own);

}  // namespace linefill::detail

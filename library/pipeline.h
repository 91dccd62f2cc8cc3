// One run's image stages in their fixed order, over the three planes of the picture: labelling
// and frame clearing, contour tracing, value selection, region fill, overlay and gap fill. The
// stages are one table, which the run, the memory estimate and the benchmark's timings all read,
// so that the order and the needs are written once.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "common/memory.h"
#include "common/report.h"
#include "explain/explanation.h"
#include "linefill/linefill.h"
#include "regions/boundary_histogram.h"

namespace linefill::detail {

// The planes a run owns from the allocation to its end: the picture's samples (the merged
// picture after the gap fill), the labels, the finished picture; and which pixels the file left
// missing, as the reading found.
struct RunPlanes {
    RunPlanes(int32_t image_height, int32_t image_width);  // throws OutOfMemory

    OwnedPlane<Sample> source_plane;
    OwnedPlane<Label> label_plane;
    OwnedPlane<Sample> fill_plane;
    MissingPixels missing;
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
    Table<float> mf_region;
    Table<Position> starts;  // the contour walks' start pixels, kept for the explanation's walks
};

struct Stage {
    const char* name;
    void (*run)(StageWork& work);
    // The tables the stage holds beside the planes, at most.
    uint64_t (*memory_bytes)(int32_t image_height, int32_t image_width, int32_t thread_count);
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
// between clean lines. A pixel a short file does not hold stays missing. Throws OutOfMemory.
struct DrawingPreparation {
    bool clean = false;
    int32_t close_gaps = 0;
};
void prepare_drawing(RunPlanes& planes, int32_t image_height, int32_t image_width, int32_t thread_count,
                     const DrawingPreparation& preparation);
// What prepare_drawing holds beside the planes: the larger of its steps' needs.
uint64_t preparation_memory_bytes(int32_t image_height, int32_t image_width, const DrawingPreparation& preparation);

// Every block of a run whose stages work on thread_count threads: the three planes, the stages'
// own tables and the file's two chunks of rows, all counted as if held at once.
uint64_t run_memory_bytes(int32_t image_height, int32_t image_width, int32_t thread_count);

// Throws linefill::Error with the memory message, naming the picture, when the machine cannot
// hold the run and extra_bytes beside it.
void check_run_memory(const std::string& name, int32_t image_height, int32_t image_width, int32_t thread_count,
                      uint64_t extra_bytes);

}  // namespace linefill::detail

// One run's image stages in their fixed order, over the four planes of the picture: labelling
// and frame clearing, contour tracing, value selection, region fill, overlay and gap fill. The
// console program and the library calls both run a picture through here.
#pragma once

#include <cstdint>
#include <vector>

#include "common/memory.h"
#include "common/report.h"
#include "explain/explanation.h"
#include "linefill/linefill.h"

// The planes a run owns from the allocation to its end.
struct RunPlanes {
    RunPlanes(int32_t image_height, int32_t image_width);  // throws OutOfMemory

    OwnedPlane source_plane;
    OwnedPlane provisional_labels;
    OwnedPlane label_plane;
    OwnedPlane fill_plane;
};

// Runs every stage on the picture in source_plane, leaving the finished picture in fill_plane and
// the report lines in report; returns max_label. The stages that work in strips of rows use up
// to thread_count threads. regions, when given, receives one record a region; explained, when
// given, the explanation of the run, which refers to the planes. Throws OutOfMemory or
// TooManyRegions.
int32_t run_image_stages(RunPlanes& planes, int32_t image_height, int32_t image_width, int32_t thread_count,
                         ReportLines& report, std::vector<linefill::RegionReport>* regions,
                         ExplainedRun* explained = nullptr);

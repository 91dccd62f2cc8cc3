// The explanation of a run: what became of every black area and why, gathered beside the stages
// only when someone asks, and the colours of the explanation picture. The lines are drawn as the
// stages saw them, after --clean and --close-gaps. The palette is fixed:
//   line pixels               their own gray (r = g = b = gray)
//   closing pixels            (0, 176, 176)   teal: ground that --close-gaps made line
//   painted region            a light tint of its gray in one of four shades: see painted_tint
//   several grays met         (214, 96, 0)    dark orange, closed from the nearest lines: lines
//                                             of different grays touch, or one leaks into another
//   fringe grays met          (112, 48, 160)  violet, closed from the nearest lines: the grays met
//                                             come from one line and its faint blends
//   no gray met               (0, 96, 214)    blue, closed from the nearest lines
//   speck                     (0, 160, 0)     green: a black area of 5 pixels or fewer, no region
//   black edge pixel          (120, 80, 40)   brown: black on the picture's outermost rows and
//                                             columns, which never belongs to a region
//   stays 0                   (0, 0, 0)       black: no positive pixel within 499 in its row or
//                                             column, whatever it was before
//   walk stopped at the limit (255, 0, 0)     red outline round the region
//   contour start pixel       (255, 0, 255)   magenta, over everything else
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "cleanup/close_gaps.h"
#include "common/files.h"
#include "common/plane.h"
#include "common/raster_position.h"
#include "linefill/linefill.h"

namespace linefill::detail {

struct Colour {
    uint8_t red;
    uint8_t green;
    uint8_t blue;
};

constexpr int32_t RGB_BYTES = 3;  // red, green, blue

constexpr Colour SEVERAL_GRAYS_COLOUR = {214, 96, 0};
constexpr Colour FRINGE_GRAYS_COLOUR = {112, 48, 160};
constexpr Colour CLOSING_COLOUR = {0, 176, 176};
constexpr Colour NO_GRAY_COLOUR = {0, 96, 214};
constexpr Colour SPECK_COLOUR = {0, 160, 0};
constexpr Colour EDGE_COLOUR = {120, 80, 40};
constexpr Colour UNFILLED_COLOUR = {0, 0, 0};
constexpr Colour STEP_LIMIT_COLOUR = {255, 0, 0};
constexpr Colour START_COLOUR = {255, 0, 255};

// A painted region's colour: the hue at (gray x 296) mod 360 degrees, fully saturated, so that
// grays 1, 2, 3, 10, 20, 30, 40 or 50 apart lie at least 40 degrees apart round the colour circle,
// mixed with white in one of SHADE_COUNT shades: 4, 6, 3 or 7 eighths white (shade 0, half and
// half, each channel (255 + c) / 2, is every gray's first). Regions of one gray lying beside one
// another across a line take different shades where four suffice, so that one area of one tint
// spreading across a line shows a leak.
constexpr int32_t SHADE_COUNT = 4;
Colour painted_tint(uint8_t gray, int32_t shade = 0);

// Two regions are beside one another when a row or a column runs from one to the other across at
// most this many pixels of no region (a line, specks).
constexpr int32_t NEIGHBOUR_REACH = 16;

// Telling fringe grays from lines that touch, for a region whose walk met several grays: every
// line pixel beside the region whose gray the walk met is looked at. It is a faint blend when
// one of its eight neighbours is brighter by FRINGE_RISE or more: the soft edge that
// anti-aliasing, smoothing or JPEG leaves beside a line. It belongs to the line whose middle is
// the brightest gray within OWNER_REACH of it; pixels fainter than FAINTEST_LINE are taken for
// noise on the ground and belong to none. The region met fringe grays ("fringe") when a quarter
// or more of those pixels are faint blends, of LEAST_BLEND_GRAYS grays or more (a soft edge
// fades through many grays, where a darker line beside a brighter one is one gray), and their
// lines, grouped by gray where they lie within OWNER_TOLERANCE of each other (JPEG spreads a
// line's middle over a few levels), come to one group holding a thirty-second or more of them
// at most; else its lines touch ("several"). An aliased drawing has blends only where lines
// meet, so its areas read "fringe" only where four or more lines of different grays crowd round
// a small area; two soft lines that touch can leave little but blends beside an area, and such
// an area reads "fringe" until the drawing is cleaned.
constexpr int32_t FRINGE_RISE = 8;
constexpr int32_t OWNER_REACH = 2;
constexpr int32_t OWNER_TOLERANCE = 12;
constexpr int32_t FAINTEST_LINE = 32;
constexpr int32_t LEAST_BLEND_GRAYS = 4;

// How a region looks in the picture.
struct RegionLook {
    Colour colour;
    bool outlined;  // its walk stopped at the step limit
    Position start;
};

// The planes after every stage, with the records and looks of its regions: label_plane as
// labelling left it, merged_plane (the source plane after the gap fill) the input with the
// painted regions laid over it, fill_plane the finished picture; which regions met fringe grays only
// besides one gray, and what --close-gaps added, when it ran.
struct ExplainedRun {
    LabelPlane label_plane = nullptr;
    SamplePlane merged_plane = nullptr;
    SamplePlane fill_plane = nullptr;
    int32_t image_height = 0;
    int32_t image_width = 0;
    std::vector<linefill::RegionRecord> records;  // records[i] is label i + 1
    std::vector<RegionLook> looks;                // looks[label]; entry 0 unused
    std::vector<uint8_t> fringe_only;             // fringe_only[i] for label i + 1
    ClosingReport closing;                        // as close_gaps gave it, each pixel as row x width + column
    std::vector<int64_t> closing_pixels;          // its pixels, moved there in raster order once counted
};

// Before the merge overwrites the source plane: walks every region's contour again, counting
// the steps of each gray, takes the values chosen into the records and finds the regions whose
// several grays are fringe grays but one. Each walk starts where the contour tracing's did
// (starts, as find_starts gives them) and takes at most step_limit steps, as it did.
void tally_contours(ExplainedRun& run, LabelPlane label_plane, SamplePlane source_plane, const MissingPixels& missing,
                    int32_t image_height, int32_t image_width, const Sample* mf_region, const Position* starts,
                    int32_t max_label, uint64_t step_limit, int32_t thread_count);

// After the gap fill: counts each region's pixels, bounding box, pixels left 0 and the closings
// beside it, decides its outcome and look, and keeps the planes for the colouring.
void finish_explanation(ExplainedRun& run, SamplePlane merged_plane, SamplePlane fill_plane, int32_t thread_count);

// The explanation's memory at most beside a run's planes: its records and looks for as many
// regions as the picture can hold, the PNG writer's pieces on thread_count threads and, when
// held_in_memory, the picture and the labels the library hands back.
uint64_t explanation_memory_bytes(int32_t image_height, int32_t image_width, bool held_in_memory, int32_t thread_count);

// The library's Explanation: the picture coloured, the labels, the records.
linefill::Explanation explanation_of(ExplainedRun& run, int32_t thread_count);

// Whether either file is asked for, and so the explanation gathered.
bool explanation_asked(const linefill::ExplanationFiles& files);

// The region table's header row and a row per region; false when a write failed.
bool write_region_rows(std::FILE* file, const std::vector<linefill::RegionRecord>& records);

// The explanation picture and the region table from the run, each only where a name is given,
// the picture first, without holding the picture: the PNG is coloured band by band as it is
// compressed. Each is written and completed in its output file, recorded in temporary_files
// when given; the caller puts them in place once every file of the run is complete. Throws
// linefill::Error ("Cannot write file...<name>").
void write_explanation_files(const ExplainedRun& run, const linefill::ExplanationFiles& files, int32_t thread_count,
                             OutputFile& picture_file, OutputFile& table_file, TemporaryFiles* temporary_files);

}  // namespace linefill::detail

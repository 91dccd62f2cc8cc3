// What the picture's samples say about whether it is a drawing linefill can fill as it is, judged
// on the samples the stages will work on (after --ink's inversion, after --clean), and the
// sentences of the warnings that say what to do about it. The conversion passes them on beside
// the formats' warnings; standard output and the result do not change.
//
// One pass in strips of rows counts, of the pixels the file holds:
//   ground      exactly 0;
//   dark        1 to DARK_LAST, what a scan's paper or noisy ground is after --ink;
//   light       LIGHT_FIRST to 255, the paper of an ink drawing;
//   lines       the lowest and the highest line gray (1 to 255);
//   edges       line pixels (1 to 255) beside the ground: an 8-neighbour is exactly 0;
//   blends      edges on no line of their own value (fewer than two 8-neighbours share it) that
//               are faint: below BLEND_STEP, or beside a line well brighter than themselves (an
//               8-neighbour at least BLEND_RATIO times as bright and BLEND_STEP levels above). They
//               are the fringe and the noise that anti-aliasing, JPEG and scans leave along every
//               line, whose values change from pixel to pixel. In an exact drawing an edge pixel
//               lies on a line of its own gray, even a very dark one, and even where a darker line
//               runs beside a brighter one.
// The warnings, each given when (thresholds as shares of the pixels counted):
//   no ground   under NO_GROUND_SHARE are exactly 0 and DARK_GROUND_SHARE or more are dark: the
//               ground is there but not 0, so no area is found;
//   ink         LIGHT_SHARE or more are light and at most INK_BLACK_SHARE exactly 0;
//   soft lines  BLEND_SHARE or more of the edges, of LEAST_JUDGED_EDGES or more, are blends (not
//               judged on a cleaned picture, whose every pixel is ground or a line gray);
//   one gray    every line pixel has one gray G: every area that is painted takes G;
// and after the contour walks, from each area's summary of the grays its walk met:
//   soft lines  the same warning, once, when the pixels did not give it and the picture is not
//               cleaned: AREA_BLEND_SHARE or more of the edges are blends and more than
//               SOFT_AREA_SHARE of the areas a line borders met several grays of which the lowest
//               is faint: below BLEND_STEP and at most the highest line gray over FAINT_RATIO. A walk
//               goes along the pixels just beside its area, the outer edge of a soft line's fringe
//               or of JPEG's ringing, and so meets the faintest of them, a few levels above the
//               ground, also where the fringe runs along a line in rows of one value (lines along
//               the rows and columns, fading over two pixels) and where JPEG's noise is too slight
//               to make many blends (quality 100). A fringe of one pixel along the rows and
//               columns, a quarter of its line's gray or more, is missed by both measures. In an
//               exact drawing the lowest gray an area meets is a line's own, even where two or
//               three lines of different grays touch around it, and mostly one that shows; a
//               nearly black line's pixels lie on a line of their own value and are no blends;
//   step limit  painted areas whose walks stopped after TRACE_STEP_LIMIT steps, short of their
//               start, were judged by that part of their border only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/plane.h"

namespace linefill::detail {

// A scan's paper after --ink lies at 5 to 30; a drawing's darkest line grays are seldom below 32,
// so an area painted with one is not taken for gray ground.
inline constexpr int32_t DARK_LAST = 31;
inline constexpr int32_t LIGHT_FIRST = 192;
inline constexpr int32_t BLEND_RATIO = 2;
inline constexpr int32_t BLEND_STEP = 16;
// A drawing's ground is most of it; a finished picture still holds a few 0 pixels where the gap
// fill found no line, so the ground's share must be small to warn.
inline constexpr double NO_GROUND_SHARE = 0.05;
inline constexpr double DARK_GROUND_SHARE = 0.20;
// Paper covers most of an ink drawing, its black lines a few per cent.
inline constexpr double LIGHT_SHARE = 0.60;
inline constexpr double INK_BLACK_SHARE = 0.20;
// Measured on the tests' families: blends are 26 % to 78 % of the edges of anti-aliased, softened
// and JPEG drawings and at most 0.9 % of exact ones; a share is judged on enough edges only.
inline constexpr double BLEND_SHARE = 0.10;
inline constexpr int64_t LEAST_JUDGED_EDGES = 64;
// Measured on the same families and on rectangles in touching bands: in the soft drawings 41 % to
// 100 % of the areas a line borders met several grays from a faint one up (at least 91 % when
// anti-aliased, softened or JPEG up to quality 95), in the exact ones none, though in many of them
// most areas meet several line grays.
inline constexpr double SOFT_AREA_SHARE = 0.5;
// A faint lowest gray is at most the highest line gray over FAINT_RATIO.
inline constexpr int32_t FAINT_RATIO = 4;
// The areas judge a picture whose blends are at least this share of its edges: 6 % or more in
// the soft drawings the areas find, at most 0.9 % in the exact ones.
inline constexpr double AREA_BLEND_SHARE = 0.02;

struct ContentCounts {
    int64_t pixels = 0;
    int64_t ground = 0;
    int64_t dark = 0;
    int64_t light = 0;
    int32_t lowest_line = 256;  // the lowest and highest line gray (1 to 255) met; 256 and 0: none
    int32_t highest_line = 0;
    int64_t edges = 0;
    int64_t blends = 0;
};

// The counts of the samples the file holds; the same on any number of threads.
ContentCounts count_content(SamplePlane source_plane, const MissingPixels& missing, int32_t image_height,
                            int32_t image_width, int32_t thread_count);

// The warnings the counts call for, in the order of the header's list; cleaned: the picture has
// been through --clean.
std::vector<std::string> content_warnings(const ContentCounts& counts, bool cleaned);

// The areas a line borders (their walks met a gray 1 to 255), and of them the ones that met
// several grays, counted by the lowest they met where that is below BLEND_STEP.
struct BorderedAreas {
    int64_t areas = 0;
    int64_t several_from[BLEND_STEP] = {};
};

// The areas of the walks' summaries 1 to max_label: each summary tells how many of the grays 1 to
// 255 the walk met (nonzero_grays) and the lowest of them (lowest_gray), as a BoundaryHistogram's
// do. A count over the summaries alone, so the same on any number of threads.
template <typename Summary>
BorderedAreas bordered_areas(const Summary* summaries, int32_t max_label)
{
    BorderedAreas bordered;
    for (int32_t label = 1; label <= max_label; ++label) {
        const Summary& summary = summaries[label];
        if (summary.nonzero_grays == 0) continue;
        ++bordered.areas;
        if (summary.nonzero_grays >= 2 && summary.lowest_gray < BLEND_STEP)
            ++bordered.several_from[summary.lowest_gray];
    }
    return bordered;
}

// The soft lines' warning as the areas and the counts' blends call for it (the header's list),
// none when content_warnings gave it already from the same counts or the picture has been
// through --clean.
std::vector<std::string> soft_area_warnings(const BorderedAreas& bordered, const ContentCounts& counts, bool cleaned);

// The painted areas whose contour walks stopped at the step limit, and the pixels they hold.
struct ShortWalks {
    int32_t areas = 0;
    int64_t pixels = 0;
};

// The painted labels (mf_region entry not 0) of short_labels, and their pixels in label_plane.
ShortWalks painted_short_walks(LabelPlane label_plane, int32_t image_height, int32_t image_width,
                               const std::vector<int32_t>& short_labels, const Sample* mf_region, int32_t max_label,
                               int32_t thread_count);

// What the contour walks leave for the warnings after the stages.
struct WalkFindings {
    ShortWalks painted_short_walks;
    BorderedAreas bordered_areas;
};

// The step limit's warning for the areas, none when there are none.
std::vector<std::string> step_limit_warnings(const ShortWalks& walks, int32_t image_height, int32_t image_width);

}  // namespace linefill::detail

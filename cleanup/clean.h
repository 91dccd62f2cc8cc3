// The cleaning of a drawing as tools draw it: the soft pixels that anti-aliasing leaves beside
// every line, the noise of JPEG and a scan's gray paper go back to the ground (0) or to the gray
// of the line they belong to, so that each area of the drawing meets its lines' grays only. It
// works on a plain 8-bit gray raster before the conversion, which then sees a drawing of exact
// lines on exact ground.
//
// The method, in five passes over the picture (the last two each for one kind of picture), each in
// strips of rows on every thread:
//   1. grays    Each strip counts every value, the values of the local maxima (a pixel no smaller
//               than any of its eight neighbours), of the flat pixels (all eight of its own value)
//               and of the pixels on no slope. The ground level is the most common value of 0 to
//               63, its grain the band of values around it holding at least half as many pixels;
//               the floor, where a line may begin, is 2 above the grain, but no lower than 16 and
//               no higher than 16 above the ground level (so that a faint line on a scan's gray
//               paper is not paper). The line grays are the peaks of the local maxima's values from
//               the floor up: the middles of the drawing's lines, which flat line interiors make
//               stand out even where JPEG spreads them over a few levels. A peak's gray is the
//               median of all values near it above the grain, which noise does not push upwards as
//               it pushes the maxima; where the pixels on no slope (as a core is below) hold under
//               half of those values, the line's own pixels are lost among other lines' blends,
//               which fill the values between close line grays as a band (a short line in a contour
//               map), and the gray is the median of the values on no slope no brighter than the
//               peak, since above it lies the darker tail of the next line. In a picture without
//               noise (its ground exactly the ground level, no bumps among its faint values) it is
//               the commonest flat value near that median (a thick line's middle, which keeps its
//               gray though a sharpening downscale overshoots beside it), or where there is none
//               the top of the local maxima near it, since smoothing only darkens a thin line's
//               middle and its well-centred places keep the gray itself. Without noise, a line's
//               fully covered pixels all hold its gray exactly: a value whose local maxima
//               outnumber those of each value beside it four times is a spike, a line gray of its
//               own away from every peak, and so are two values side by side whose maxima each
//               outnumber those of the values either side of the two four times and which both
//               show flat (two thick lines a level apart); where the strongest spike near a peak
//               holds as many maxima as its gray and the spikes near it together half of all near
//               it, they stand for it (two lines a few grays apart, or a thin line's exact gray
//               the peak missed), and otherwise the peak stays and the spikes near it are places
//               where its line is darkened alike.
//   2. owners   A core pixel is within 6 levels of a line gray and on no slope: where one side is
//               brighter by more than that, the other goes on at its own value (a fringe beside a
//               line, or a blend between two lines, is a slope). With noise a pixel's value is
//               first the median of its 3 x 3 window's values within 16 levels of it (of an even
//               count, the mean of the middle two): JPEG's ringing lifts or lowers single pixels of
//               a thin line nearer the next line gray, their neighbours on the line less so. The
//               values out of reach sort below or above all those within it, so a row's windows
//               are sorted whole, by one network of exchanges, and the median picked by place.
//               Without noise a thin smoothed
//               line's middle is darkened by up to a sixth where it runs between the pixels' rows,
//               over stretches, so that its value may lie nearer the next gray down: each line
//               pixel climbs, in two steps through the line pixels of its 3 x 3 window that it
//               could be a darkened part of, to its line's brightest place nearby, and where that
//               place shows a line gray (within 6 levels) the pixel takes it. Every pixel at or
//               above the floor takes, of the grays of the core pixels in its 3 x 3 window, the one
//               nearest its own value, or the ground where the ground is nearer: a blend of a line
//               and the ground goes to the nearer, a blend of two lines to one of them. Between
//               cores of two different grays on opposite sides, where both lines' fringes add up,
//               the pixel is the nearer line's only when it shows half of that gray and a third of
//               the other's besides, else ground: two lines a pixel apart stay apart; without
//               noise a pixel showing exactly the gray of a core beside it is that line's (a line
//               ending on another, or drawn over it). A pixel
//               with no core beside it lies on a thin line, whose gray is its window's brightest
//               value (without noise, the brightest place its window's pixels climb to, which
//               may lie beyond it) held to a line gray: it takes that gray when it is at least
//               half of it, or when it is its line's ridge (a quarter of the gray and more than
//               half of its window's brightest value), so that a faint stretch of a thin line
//               stays line. Where its value or that brightest value is a blend (no line gray,
//               nor one darkened by smoothing), as at the soft end of a stroke that a gap cuts,
//               the gray above it may be another line's: beside brighter line pixels that have
//               cores beside them, it is held so to the gray of theirs nearest its value, its own
//               stroke's, instead (cores are kept for five rows, two either side).
//               Pixels below the floor are ground.
//   3. closing  A line pixel with more neighbours of another gray than of its own, and three or
//               more of them, takes the other (a speck that noise pushed nearer the next gray), in
//               five rounds, each from the one before it on a row and its two neighbours (kept in
//               rolling rows down each strip), which wear away short runs of a wrong gray from
//               their ends. A pixel whose window a round left as it was keeps its gray in the next,
//               so after the first round only the pixels beside the last round's changes are
//               looked at again. A pixel left ground although it was above the floor stays line
//               when the two neighbours on opposite sides of it are line of one gray (a thin part
//               of a line, which would otherwise open a gap; between two lines of different grays
//               running side by side the blend is a gap of the drawing's own). It also stays line,
//               in the brighter gray, between two line pixels of different grays on opposite sides
//               in its row or column that each go on away from it, where the pixels beside it
//               across are no such pixels: the stretches of one thin line that cleaned to two grays
//               meet there, or a line's end meets another line, while two lines side by side have
//               a row of such pixels between them and two thin lines passing a pixel apart go on
//               across it, not away. And where two line pixels touch only at a corner with
//               two ground pixels across the other corner, one of the ground pixels becomes line
//               (the one above the floor first, then the upper one), since the black areas are
//               8-connected and would pass between them.
//   4. one gray a line  (noisy pictures only: without noise a stretch of another gray is drawn
//               so, but a thin soft line's: pass 5) JPEG moves whole 8 x 8 blocks of a thin
//               line nearer the next line's gray, so that a stretch of one line takes another's
//               gray and the area beside it meets two. First piece by piece: a piece is the
//               pixels of one gray connected to each
//               other (8-connected); a piece whose neighbouring pieces are all of one other gray,
//               and hold at least nine times its pixels (it is under a tenth of them and it
//               together), takes their gray. This catches the stretch where lines of many grays
//               touch (contours meeting along the frame, or where levels crowd) and no gray holds
//               the whole; a piece between two other grays stays, and a long line touching
//               another is far more than a tenth of it. Then line by line: the line pixels
//               connected to each other, whatever their grays, make one line; where one gray holds
//               all but a tenth of its pixels, the others take it (a stretch that also touches a
//               third gray). Two touching lines of different grays each hold far more than a
//               tenth, and stay two. Pieces and lines are found alike: runs of a row (of a piece:
//               of one gray) joined to the runs they touch in the next. Each strip finds and joins
//               its own runs and gathers their votes and pixels; then only those reaching the
//               strips' border rows are joined, one border after the other, their parts summed
//               into the earliest, so that they and their grays do not depend on the strips. The
//               pieces touching each other are gathered as pairs, in each strip and across each
//               border, and counted out piece by piece (a counting sort, each neighbour counted
//               once). A line's gray is the survivor of a majority vote merged run by run and
//               part by part, which is the majority gray whatever the order, then counted exactly
//               in each strip and summed across the borders alike.
//   5. one gray a thin line  (pictures without noise only, in place of the fourth)
//               Smoothing darkens a line thinner than about two pixels unevenly along its length,
//               by the share of each pixel the line misses (a half where it runs between two rows,
//               over whole stretches), so that its stretches clean to other grays and the areas
//               beside it meet several; its best-centred places show its gray, or all but a few
//               levels of it. A stroke (found as the lines above, but of runs of one gray each,
//               joined where their grays are at least 4 tenths of each other's: the stretches of
//               one thin line, not a far darker line it touches) none of whose pixels has line all
//               round it, and more than a tenth of whose pixels the drawing shows as blends (a
//               value that is no line gray: a line drawn exact keeps the grays it is drawn in),
//               takes, all of it, the brightest value the drawing has on it, which joins the line
//               grays. Where one gray holds all of it already, at most 6 levels above that value,
//               and fewer than a fifth of its pixels show that value (a lone bright place, as a
//               tool whose thin lines never reach their gray leaves it, rather than its gray shown
//               flat), it keeps that gray. Two thin soft lines of grays as close that touch
//               become one of the brighter. A line of one pixel that the drawing shows at another
//               value than its gray is a blend cut off from its stroke (at a cut stroke's soft end,
//               beyond a fringe pixel gone to the ground) and goes to the ground: it would lie in
//               the area beside as a speck of another gray. Each run's brightest value and how many
//               pixels show it, its thickness, blends and votes are folded into its line within the
//               strip and across the borders, as above; the drawing's values are kept for it in a
//               copy made before the closing. Then the closing's rule for a faint pixel between two
//               line pixels of one gray is taken again: where two stretches of a thin line had
//               cleaned to different grays, the pixel between them was left as a gap between two
//               lines, which the line, of one gray now, does not have.
// Every pixel's result depends on the picture alone, so the bytes are the same on any number of
// threads; each pass is linear in the pixels (the fourth and fifth also in their runs, the fourth
// in the pairs of touching pieces, whose union-find adds little beyond). No pixel takes a gray
// that is not one of the line grays found (among them the brightest values of thin lines, which
// the drawing has).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace linefill::detail {

// What the cleaning found and did.
struct CleanReport {
    std::vector<uint8_t> line_grays;  // ascending; empty for a picture without lines
    uint8_t ground_level = 0;         // the most common value of 0 to 63, which went to 0
    int64_t changed_pixels = 0;       // pixels whose value the cleaning changed
    int64_t blend_pixels = 0;         // pixels that were neither 0 nor one of the line grays
    int64_t closing_pixels = 0;       // pixels kept as line although nearer the ground
    int64_t repainted_pixels = 0;     // line pixels that took the gray of the rest of their line, after
                                      // the changed ones were counted
};

// Cleans height rows of width samples in place, row r starting r * stride bytes after samples
// (stride at least width), on up to thread_count threads (0: as many as the process may use).
// Throws OutOfMemory when its working plane of a byte a pixel (and, without noise, a copy of the
// picture) cannot be had.
void clean_drawing(uint8_t* samples, std::ptrdiff_t stride, int32_t height, int32_t width, int32_t thread_count,
                   CleanReport& report);

// After the closing, on a cleaned picture: the pieces of a thin stroke that a gap cut apart each
// took their own brightest value in the cleaning (a thin line shows its gray at few places, and a
// piece may hold none of them), a level or a few apart, so that the areas beside the stroke, once
// it is closed, meet two grays. A stroke (its connected pixels of grays at least 4 tenths of each
// other's) that holds one of closing_pixels (row x width + column) and whose grays lie within 6
// levels of each other takes the brightest of them. Returns the pixels repainted; the same bytes
// on any number of threads.
int64_t one_gray_a_closed_stroke(uint8_t* samples, std::ptrdiff_t stride, int32_t height, int32_t width,
                                 int32_t thread_count, const std::vector<int64_t>& closing_pixels);

}  // namespace linefill::detail

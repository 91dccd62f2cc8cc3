// Closes the small gaps of hand-drawn line art before its areas are found: where a stroke stops a
// few pixels short of another line (or of itself), and where two line pixels touch only at a
// corner, lines are added so that the black areas on the two sides are found apart.
//
// The method, on an 8-bit gray raster where 0 is ground and 1 to 255 are lines:
//   1. Corners. Black areas are 8-connected, so black passes between two line pixels that touch
//      only at a corner. Every ground pixel that is the upper ground pixel of such a 2 x 2 block
//      takes the gray of the block's upper line pixel (the brighter one when two blocks share it);
//      repeated while a pass adds pixels, at most CORNER_PASSES times.
//   2. Skeleton. The lines are thinned to 1 pixel (Guo and Hall's two-step thinning, which keeps
//      2 x 2 blocks and diagonal strokes) for at most THINNING_ROUNDS rounds: strokes up to about
//      twice that wide are thinned; what is wider is no stroke and gives no ends.
//   3. Ends. A skeleton pixel is an end when its skeleton neighbours form one run round it and
//      are at most two, and the skeleton that reaches it within the square of radius END_WINDOW
//      leaves that square in exactly one place: a stroke running in, not a corner's or a fork's
//      spur, not a crossing nearby. The end points away from the mean of that skeleton, and also
//      along its axis, away from it: the hook that a thick stroke's blunt end leaves in its
//      skeleton turns the first, a corner of its own stroke close by turns the second. Its
//      stroke's gray is the one most of that skeleton holds (not a blend left at the tip).
//   4. Segments. From each end, rays fan out up to 60 degrees either side of each of its two
//      directions (where a cut takes a corner, each end sees the other stroke that far aside),
//      each through its own stroke and then across ground until it meets a line pixel; a ray
//      that comes back into its own stroke (the line pixels joined to the end within its square)
//      is still in it. A ray counts when the ground it crosses is a gap of at most max_gap
//      pixels (the centres of its last own pixel and of the line pixel it meets less than
//      max_gap + 1.5 apart); of those, the one with the least length x (1 + 1.5 x its angle in
//      radians from the way away from the mean) is kept, so a stroke is continued straight on
//      rather than bent to a line beside it. Rays step through every pixel they
//      touch (4-connected), so they cannot slip between two pixels of a diagonal line, and the
//      segment they leave is 4-connected, which black cannot pass.
//   5. Drawing. The segments are drawn in the raster order of their ends, each in the gray of its
//      end's stroke, from its end outwards and only on ground: a segment stops where it meets a
//      pixel that an earlier one drew. So no segment crosses a line or changes a line pixel, and two lines
//      running side by side are never joined along their length, since only ends start segments.
// Steps 1 to 3 and the rays of step 4 work in strips on every thread; each reads only what the
// step before left and writes its own rows or ends, and step 5 runs in one fixed order, so the
// bytes are the same on any number of threads. Every step is linear in the pixels: a pass skips
// eight ground pixels at a time, and an end costs a bounded number of ray steps.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace linefill::detail {

// The widest gap that can be asked to close, in pixels.
inline constexpr int32_t LARGEST_CLOSED_GAP = 16;
inline constexpr int32_t CORNER_PASSES = 3;
inline constexpr int32_t THINNING_ROUNDS = 10;
inline constexpr int32_t END_WINDOW = 6;

// One closing segment as drawn: from the first pixel it added (beside its end's stroke) to the
// last, in the gray of the stroke it continues.
struct ClosingSegment {
    int32_t first_row = 0;
    int32_t first_column = 0;
    int32_t last_row = 0;
    int32_t last_column = 0;
    int32_t pixel_count = 0;
    uint8_t gray = 0;
};

// What the closing added: the pixels of the corners (step 1) first, then those of the segments
// in the order they were drawn, each as row x width + column.
struct ClosingReport {
    int64_t corner_pixels = 0;
    std::vector<ClosingSegment> segments;
    std::vector<int64_t> added_pixels;
};

// Closes every gap of up to max_gap pixels (1 to LARGEST_CLOSED_GAP) in the height rows of width
// samples, each row stride bytes after the one before it, on thread_count threads (0: as many as
// the process may use). Only ground pixels (0) change.
// Throws: linefill::Error for sides outside 0 to LARGEST_SIDE, rows closer than their width, no
// samples behind a raster with pixels, max_gap out of range or a negative thread_count;
// OutOfMemory when its working raster (a byte a pixel) cannot be had.
ClosingReport close_gaps(uint8_t* samples, std::ptrdiff_t stride, int32_t height, int32_t width, int32_t max_gap,
                         int32_t thread_count);

}  // namespace linefill::detail

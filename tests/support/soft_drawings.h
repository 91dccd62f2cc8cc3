// Line drawings drawn twice on the same geometry: aliased on exactly-0 ground, as the conversion
// wants them, and the ways drawing tools make and save them (anti-aliased at 4 samples a pixel
// each way and averaged, softened further as tools' smooth lines are, saved as JPEG, drawn in ink
// on paper), for the tests of the cleaning.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace linefill::detail {

struct GrayPicture {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> samples;  // width a row, row 0 the top row
};

// A drawing sampled SAMPLES_A_SIDE times a side in each pixel: each sample holds the gray of the
// last line drawn over it, 0 where none is.
constexpr int32_t SAMPLES_A_SIDE = 4;

struct Drawing {
    GrayPicture aliased;  // one sample at each pixel's middle
    GrayPicture samples;  // SAMPLES_A_SIDE times as many each way, at the middles of the sub-pixels
};

// The families, each picture from its seed: outlines of rings, rectangles turned any way and
// triangles in several grays, some nested in their own or another gray and some crossing others;
// the contour lines of a smooth height field, each level in its own gray; rows of thick letters
// with holes (A B D O P R 4 8 e) in several grays.
Drawing draw_shapes(int32_t width, int32_t height, uint32_t seed);
Drawing draw_contour_map(int32_t width, int32_t height, uint32_t seed);
Drawing draw_letters(int32_t width, int32_t height, uint32_t seed);

// The drawing as a tool draws it smooth: each pixel the mean of its samples.
GrayPicture anti_aliased(const Drawing& drawing);
// Softer still, as smooth lines of some tools are: each pixel a tent-weighted mean of the samples
// within one pixel of its middle, so that a line's edge fades over two pixels.
GrayPicture softened(const Drawing& drawing);
// Dark lines on scanned paper of the given level with noise of up to noise levels either way
// (255 - gray for a line, blends in proportion), as a scanner gives the anti-aliased drawing.
GrayPicture on_paper(const Drawing& drawing, int32_t paper, int32_t noise, uint32_t seed);
GrayPicture inverted(const GrayPicture& picture);
// The picture saved as a gray JPEG of the given quality and read back (libjpeg).
GrayPicture through_jpeg(const GrayPicture& picture, int32_t quality);

}  // namespace linefill::detail

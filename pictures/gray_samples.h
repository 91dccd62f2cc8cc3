// The rules by which every decoder turns a file's samples into the 8-bit gray linefill works on,
// and the warnings when a rule loses something:
// - gray samples are kept as they are;
// - colour becomes gray by the ITU-R 601-2 luma, with Pillow's rounding of convert('L'):
//   (R * 19595 + G * 38470 + B * 7471 + 0x8000) >> 16, so that users' own tools see the same grays;
// - a 16-bit sample becomes round(v / 257) (no value lies halfway), alpha included;
// - the gray (after luma) with alpha a is composited over the ground G, black or white:
//   (gray * a + G * (255 - a) + 127) / 255, rounded to nearest, so that a fully transparent pixel
//   is the ground and an opaque one its own gray; a premultiplied gray already holds gray * a / 255
//   and gets only the ground's share added.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace linefill::detail {

// channels: 1 gray, 2 gray and alpha, 3 RGB, 4 RGB and alpha.
struct SampleLayout {
    int32_t channels = 1;
    bool premultiplied = false;
};

// One picture's conversion, with what it has seen so far for its warnings.
struct GrayConversion {
    SampleLayout layout;
    uint8_t ground = 0;
    bool colour_seen = false;
    bool sixteen_bit_merged = false;
    // For each 8-bit gray, the first 16-bit value that became it, and whether one did.
    std::array<uint16_t, 256> first_wide_value{};
    std::array<bool, 256> wide_value_seen{};
};

GrayConversion gray_conversion(SampleLayout layout, bool white_ground);

uint8_t luma(uint8_t red, uint8_t green, uint8_t blue);
uint8_t composited(uint8_t gray, uint8_t alpha, uint8_t ground);
// A 16-bit sample to 8 bits, noting when two different values meet in one gray.
uint8_t narrowed(GrayConversion& conversion, uint16_t value);
// Notes that the wide sample value became gray, for a narrowing of another scale.
void note_wide_value(GrayConversion& conversion, uint16_t value, uint8_t gray);

// One row of width pixels, layout.channels samples each, to width grays.
void gray_row(GrayConversion& conversion, const uint8_t* samples, int32_t width, uint8_t* gray);
void gray_row(GrayConversion& conversion, const uint16_t* samples, int32_t width, uint8_t* gray);

// The sentences for what the conversion lost.
std::vector<std::string> gray_warnings(const GrayConversion& conversion);

}  // namespace linefill::detail

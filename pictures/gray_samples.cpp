// The samples-to-gray rules shared by the PNG, JPEG, TIFF and PGM/PPM decoders: luma, the
// narrowing of 16-bit samples, the compositing of transparency over the ground, and the warnings
// when different colours or different 16-bit values end as one gray.
#include "pictures/gray_samples.h"

#include <algorithm>

namespace linefill::detail {

namespace {

// The three weights sum to 65536, so equal red, green and blue come back unchanged from luma, and
// white stays 255.
constexpr uint32_t RED_WEIGHT = 19595;  // 0.299, 0.587 and 0.114 in 16-bit fixed point
constexpr uint32_t GREEN_WEIGHT = 38470;
constexpr uint32_t BLUE_WEIGHT = 7471;
constexpr uint32_t LUMA_ROUNDING = 0x8000;
constexpr uint32_t WIDE_STEP = 257;  // 65535 / 255

template <typename Sample>
uint8_t colour_sample(GrayConversion& conversion, Sample sample)
{
    // Eight-bit samples bypass the wide-value notes, so they can never raise the 16-bit warning.
    if constexpr (sizeof(Sample) == 1) return sample;
    else return narrowed(conversion, sample);
}

template <typename Sample>
void convert_row(GrayConversion& conversion, const Sample* samples, int32_t width, uint8_t* gray)
{
    const int32_t channels = conversion.layout.channels;
    const bool has_alpha = channels == 2 || channels == 4;
    const bool colour = channels >= 3;
    for (int32_t column = 0; column < width; ++column) {
        const Sample* pixel = samples + static_cast<size_t>(column) * static_cast<size_t>(channels);
        uint8_t value = colour_sample(conversion, pixel[0]);
        if (colour) {
            const uint8_t green = colour_sample(conversion, pixel[1]);
            const uint8_t blue = colour_sample(conversion, pixel[2]);
            // The comparison follows narrowing: 16-bit channels 256, 257 and 258 all become 1 and
            // do not count as colour, though narrowed notes them as merged.
            if (value != green || green != blue) conversion.colour_seen = true;
            value = luma(value, green, blue);
        }
        if (has_alpha) {
            // Alpha is narrowed here with the same rounding but not through narrowed, so differing
            // alphas that meet in one 8-bit value raise no warning.
            const Sample stored_alpha = pixel[channels - 1];
            const uint8_t alpha = sizeof(Sample) == 1 ? static_cast<uint8_t>(stored_alpha)
                                                      : static_cast<uint8_t>((stored_alpha + 128) / WIDE_STEP);
            // The sum can pass 255 when a stored gray exceeds its alpha: gray 200 with alpha 100
            // over white gives 200 + 155 = 355, which without the cap would wrap to 99.
            if (conversion.layout.premultiplied)
                value = static_cast<uint8_t>(
                    std::min<uint32_t>(255, value + (uint32_t{conversion.ground} * (255 - alpha) + 127) / 255));
            else value = composited(value, alpha, conversion.ground);
        }
        gray[column] = value;
    }
}

}  // namespace

// One conversion has to serve all rows of a picture, since its flags and tables gather across
// gray_row calls.
GrayConversion gray_conversion(SampleLayout layout, bool white_ground)
{
    GrayConversion conversion;
    conversion.layout = layout;
    conversion.ground = white_ground ? 255 : 0;
    return conversion;
}

uint8_t luma(uint8_t red, uint8_t green, uint8_t blue)
{
    return static_cast<uint8_t>((red * RED_WEIGHT + green * GREEN_WEIGHT + blue * BLUE_WEIGHT + LUMA_ROUNDING) >> 16);
}

// For example, gray 100 with alpha 128 over 255 gives (12800 + 32385 + 127) / 255 = 177.
uint8_t composited(uint8_t gray, uint8_t alpha, uint8_t ground)
{
    return static_cast<uint8_t>((uint32_t{gray} * alpha + uint32_t{ground} * (255u - alpha) + 127) / 255);
}

uint8_t narrowed(GrayConversion& conversion, uint16_t value)
{
    // The largest sample, 65535, gives 65663 / 257 = 255, so the cast loses nothing.
    const auto gray = static_cast<uint8_t>((uint32_t{value} + 128) / WIDE_STEP);
    note_wide_value(conversion, value, gray);
    return gray;
}

// Keeping just the first value per gray is enough, because a second distinct value must differ
// from it: 1000 and then 1001 both become 4 and set the flag. Colour channels share the tables.
void note_wide_value(GrayConversion& conversion, uint16_t value, uint8_t gray)
{
    if (!conversion.wide_value_seen[gray]) {
        conversion.wide_value_seen[gray] = true;
        conversion.first_wide_value[gray] = value;
    } else if (conversion.first_wide_value[gray] != value) {
        conversion.sixteen_bit_merged = true;
    }
}

void gray_row(GrayConversion& conversion, const uint8_t* samples, int32_t width, uint8_t* gray)
{
    convert_row(conversion, samples, width, gray);
}

void gray_row(GrayConversion& conversion, const uint16_t* samples, int32_t width, uint8_t* gray)
{
    convert_row(conversion, samples, width, gray);
}

// Complete only after the last row has been converted, as either flag may be set by any row.
std::vector<std::string> gray_warnings(const GrayConversion& conversion)
{
    std::vector<std::string> warnings;
    if (conversion.colour_seen)
        warnings.emplace_back("colours taken as gray by luma: lines of different colours with one gray merge");
    if (conversion.sixteen_bit_merged)
        warnings.emplace_back(
            "16-bit samples taken to 8 bits: lines of different 16-bit values with one 8-bit gray merge");
    return warnings;
}

}  // namespace linefill::detail

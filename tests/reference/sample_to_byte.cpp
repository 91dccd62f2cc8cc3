// The byte a sample is stored as, the plain way: its whole part taken in double precision,
// where every float is exact, and its lowest 8 bits kept when it fits in 32 bits.
#include <cmath>

#include "tests/reference/reference_stages.h"

namespace linefill::detail {

namespace reference {

uint8_t sample_to_byte(float sample)
{
    const double whole_part = std::trunc(static_cast<double>(sample));
    if (!(whole_part >= -2147483648.0 && whole_part <= 2147483647.0)) return 0;
    return static_cast<uint8_t>(static_cast<int32_t>(whole_part));
}

}  // namespace reference

}  // namespace linefill::detail

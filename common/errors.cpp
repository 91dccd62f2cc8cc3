// The texts of the failure messages.
#include "common/errors.h"

namespace linefill::detail {

namespace {

// Going through c_str() measures the name afresh, so it ends at its first zero byte: the five
// bytes "ab\0cd" come out as "ab".
std::string shown(const std::string& name) { return std::string(name.c_str()); }

std::string of_picture(const char* opening, const std::string& name, int32_t image_width, int32_t image_height)
{
    // The number follows opening directly, so opening must end with its own space: 640 and 480
    // give "640 x 480 pixels...<NAME>".
    return opening + std::to_string(image_width) + " x " + std::to_string(image_height) + " pixels...<" + shown(name) +
           ">";
}

}  // namespace

// fail_cannot_open prints the same words with a line end; the other fail_ functions in
// common/failures.cpp pair likewise with the messages here, so a text changed in one place must
// change in both.
std::string cannot_open_message(const std::string& name) { return "Cannot open file...<" + shown(name) + ">"; }

std::string not_a_bitmap_message(const std::string& name) { return shown(name) + " is not a bitmap file."; }

std::string cannot_write_message(const std::string& name) { return "Cannot write file...<" + shown(name) + ">"; }

// naming_failures throws this for OutOfMemory and std::bad_alloc alike.
std::string not_enough_memory_message(const std::string& name, int32_t image_width, int32_t image_height)
{
    return of_picture("Not enough memory for a picture of ", name, image_width, image_height);
}

std::string too_many_regions_message(const std::string& name, int32_t image_width, int32_t image_height)
{
    return of_picture("Too many regions to number exactly in a picture of ", name, image_width, image_height);
}

// format lands in mid-sentence and must be a non-null C string.
std::string cut_short_while_decoding_message(const std::string& name, int32_t image_width, int32_t image_height,
                                             const char* format)
{
    return shown(name) + " is cut short: its header claims " + std::to_string(image_width) + " x " +
           std::to_string(image_height) + " pixels, and its " + format +
           " data is corrupt or ends before the last row.";
}

// Both byte counts are int64_t, so swapped arguments compile unnoticed: held comes first, as in
// "60 of their 100 bytes".
std::string cut_short_message(const std::string& name, int32_t image_width, int32_t image_height, int64_t bytes_held,
                              int64_t bytes_claimed)
{
    return shown(name) + " is cut short: its header claims " + std::to_string(image_width) + " x " +
           std::to_string(image_height) + " pixels, the file holds " + std::to_string(bytes_held) + " of their " +
           std::to_string(bytes_claimed) + " bytes.";
}

}  // namespace linefill::detail

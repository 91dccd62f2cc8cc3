// The ways a run can fail, as the messages the console prints and the library's errors carry
// (here without their line end), and the two failures the stages themselves can meet, which
// whoever knows the picture's name turns into their messages.
#pragma once

#include <cstdint>
#include <new>
#include <string>

#include "linefill/linefill.h"

namespace linefill::detail {

struct OutOfMemory {};
struct TooManyRegions {};

// Names are shown as formatted printing shows them: up to a zero byte, if the name holds one.
std::string cannot_open_message(const std::string& name);
std::string not_a_bitmap_message(const std::string& name);
std::string cannot_write_message(const std::string& name);
std::string not_enough_memory_message(const std::string& name, int32_t image_width, int32_t image_height);
std::string too_many_regions_message(const std::string& name, int32_t image_width, int32_t image_height);
// For a picture whose decoder failed after its header: format names the format ("PNG").
std::string cut_short_while_decoding_message(const std::string& name, int32_t image_width, int32_t image_height,
                                             const char* format);
std::string cut_short_message(const std::string& name, int32_t image_width, int32_t image_height, int64_t bytes_held,
                              int64_t bytes_claimed);

// Runs a step of a picture's conversion, turning the stages' own failures into errors that name it.
template <typename Step>
auto naming_failures(const std::string& name, int32_t image_width, int32_t image_height, Step&& step)
{
    try {
        return step();
    } catch (const OutOfMemory&) {
        throw linefill::Error(not_enough_memory_message(name, image_width, image_height));
    } catch (const std::bad_alloc&) {
        throw linefill::Error(not_enough_memory_message(name, image_width, image_height));
    } catch (const TooManyRegions&) {
        throw linefill::Error(too_many_regions_message(name, image_width, image_height));
    }
}

}  // namespace linefill::detail

// Storage for the process-wide values of one run.
#include "common/run_state.h"

#include "common/constants.h"

std::string file_name = [] {
    std::string name;
    name.reserve(FILE_NAME_CAPACITY);
    return name;
}();
int32_t image_width = 0;
int32_t image_height = 0;
int32_t padded_row_bytes = 0;
std::FILE* probe_file = nullptr;
std::FILE* pixel_file = nullptr;
std::FILE* output_file = nullptr;

int32_t padded_row_length(int32_t width) { return (width + 3) / 4 * 4; }

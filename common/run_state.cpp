// Storage for the process-wide values of one run.
#include "common/run_state.h"

#include "common/constants.h"

// Defines the globals one run shares, all starting empty, null, zero or false, and computes the
// padded row length.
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

bool names_on_command_line = false;
std::vector<std::string> command_line_names;

dev_t input_device = 0;
ino_t input_inode = 0;
int64_t input_file_bytes = 0;

std::string output_temporary_name;
std::string output_final_name;

int console_write_error = 0;

// Integer division drops the remainder: width 5 gives 8 / 4 * 4 = 8, and 8 stays 8.
int32_t padded_row_length(int32_t width) { return (width + 3) / 4 * 4; }

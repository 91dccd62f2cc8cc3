// Storage for the process-wide values of one run of the console program.
#include "app/run_state.h"

#include "common/constants.h"

std::string file_name = [] {
    std::string name;
    name.reserve(FILE_NAME_CAPACITY);
    return name;
}();
int32_t image_width = 0;
int32_t image_height = 0;
int32_t padded_row_bytes = 0;
FileHandle probe_file;
FileHandle pixel_file;
OutputFile output_file;
InputIdentity input_identity;
int32_t thread_count = 1;

bool names_on_command_line = false;
std::vector<std::string> command_line_names;
linefill::ExplanationFiles explanation_files;

std::atomic<int> console_write_error = 0;

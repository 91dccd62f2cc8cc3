// Storage for the process-wide values of one run of the console program.
#include "app/run_state.h"

// Holds the one definition of each value that the console program's steps share through extern
// declarations, with the settings a run begins with.
std::string file_name;
int32_t image_width = 0;
int32_t image_height = 0;
linefill::detail::FileHandle probe_file;
linefill::detail::FileHandle pixel_file;
linefill::detail::OutputFile output_file;
linefill::detail::InputIdentity input_identity;
linefill::detail::PictureHeader input_header;
linefill::detail::TemporaryFiles temporary_files;
// One thread is the starting value; it stands until a step assigns another count.
int32_t thread_count = 1;

bool names_on_command_line = false;
std::vector<std::string> command_line_names;
linefill::detail::ConversionRequest conversion_request;
bool headings_in_utf8 = false;
ProgressAsked progress_asked = ProgressAsked::on_a_terminal;

std::atomic<int> console_write_error = 0;

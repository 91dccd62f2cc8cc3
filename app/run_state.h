// The few values shared by the console program's steps for one run: the names that answer the
// prompts, the picture's dimensions, the three files and what is known of the input file and of
// standard output.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "common/files.h"
#include "library/conversion.h"
#include "linefill/linefill.h"
#include "pictures/bitmap_reader.h"
#include "pictures/picture_formats.h"

extern std::string file_name;  // input name, later replaced by the output name; any length
extern int32_t image_width;
extern int32_t image_height;
extern linefill::detail::FileHandle probe_file;
extern linefill::detail::FileHandle pixel_file;
extern linefill::detail::OutputFile output_file;  // an unfinished replacement is removed however the process ends
extern linefill::detail::InputIdentity input_identity;
extern linefill::detail::PictureHeader input_header;
// The temporary files of the run, for the signal handlers to remove.
extern linefill::detail::TemporaryFiles temporary_files;
extern int32_t thread_count;  // the threads the stages work on, as many as the process may use

// Names given on the command line answer the prompts in turn instead of standard input.
extern bool names_on_command_line;
extern std::vector<std::string> command_line_names;
// What the options ask of the conversion: where --explain and --regions write the explanation
// picture and the region table (empty when not asked for), --ink, --strict.
extern linefill::detail::ConversionRequest conversion_request;
// Whether the progress line is drawn: by default on a terminal, always with --progress, never
// with --quiet.
enum class ProgressAsked { on_a_terminal, always, never };
extern ProgressAsked progress_asked;
// --utf8: the two report headings in UTF-8 instead of Big5.
extern bool headings_in_utf8;

// The first error of a write to standard output, 0 while every write has worked.
extern std::atomic<int> console_write_error;

// The few values shared by the bitmap reader, the writer and the driver for one run: the names
// that answer the prompts, the picture's dimensions, the stored row length, the three files and
// what is known of the input file and of standard output.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

extern std::string file_name;   // input name, later replaced by the output name; any length
extern int32_t image_width;
extern int32_t image_height;
extern int32_t padded_row_bytes;
extern std::FILE* probe_file;
extern std::FILE* pixel_file;
extern std::FILE* output_file;

// Names given on the command line answer the prompts in turn instead of standard input.
extern bool names_on_command_line;
extern std::vector<std::string> command_line_names;

// The input as the first open found it; the second open must find the same file.
extern dev_t input_device;
extern ino_t input_inode;
extern int64_t input_file_bytes;

// The file the picture is being written to when it replaces output_name only once complete;
// empty while writing in place. A failure removes it, so the old file stays as it was.
extern std::string output_temporary_name;
extern std::string output_final_name;

// The first error of a write to standard output, 0 while every write has worked.
extern int console_write_error;

// Bytes of one stored pixel row: the width rounded up to a multiple of 4.
int32_t padded_row_length(int32_t width);

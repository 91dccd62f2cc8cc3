// The console dialogue around the library's file steps: each prompt on standard output, answered
// by the next word typed on standard input or, when the program was started with names, by the
// next of those, so that both ways print the same transcript; then the step the answer names.
// A failure prints its message and ends the process with status 1.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "common/plane.h"

enum class NameAnswer {
    given,     // name holds the answer
    none,      // standard input ended before a word; name is empty
    unusable,  // longer than MAX_NAME_BYTES or holding a zero byte; name holds what was read
};

// A word as the prompts read it: blanks, tabs and line ends before it are skipped and it ends
// before the next one. Reading stops after MAX_NAME_BYTES bytes, so an endless word costs nothing.
NameAnswer read_name_word(std::string& name);

// Asks for the input name, opens probe_file and sets image_width and image_height, warns on
// standard error of each way the header differs from the layout read, and checks what the header
// claims against the memory and the file.
void read_bitmap_header();

// Opens pixel_file on the same name and fills every sample of source_plane.
void read_bitmap_pixels(const std::string& name, Plane source_plane, int32_t image_height, int32_t image_width,
                        int32_t thread_count);

// Asks for the output name into file_name and writes the picture into output_file, which
// close_files puts in place.
void write_bitmap(std::string& name, Plane fill_plane, int32_t image_height, int32_t image_width, int32_t thread_count);

// Runs steps of the run; a failure they meet, the stages' own included, is its message and
// status 1, a memory failure naming the picture by name.
void run_or_fail(const std::string& name, const std::function<void()>& steps);

// Closes probe_file, then pixel_file, then output_file, which puts the output in place: the
// output is complete only then, and a full disk shows up here at the latest.
void close_files();

// Report helpers: every prompt and report line is a chain of these calls on standard output,
// ending with end_line, which writes the newline and flushes so a prompt shows before input.
#pragma once

#include <cstdint>

void write_text(const char* text);
void write_integer(int64_t value);
void write_float(float value);
void end_line();

// Flushes standard output and keeps the first error a write to it met in console_write_error.
void note_console_failure();

// The two report headings, as the Big5 bytes users of the tool have always seen.
extern const char LABELLING_HEADING[];
extern const char CONTOUR_HEADING[];

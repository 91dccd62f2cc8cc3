// The progress line of a long run on standard error: the step just done, the steps done of all
// and their share, drawn over itself with a carriage return and cleared before any other line on
// standard error and before the process ends, so that standard output is never touched.
#pragma once

#include <cstdint>

// Notes the start of the run and whether the line is drawn: on a terminal, unless --quiet; with
// --progress wherever standard error goes.
void start_progress();

// Draws the line for the step just done, once the run has lasted LINE_DELAY on a terminal (at
// once with --progress) and at most once a DRAWING_PERIOD.
void show_progress(const char* step, int32_t steps_done, int32_t step_count);

// Clears the line, if one is drawn, so that the next line on standard error starts clean.
void clear_progress();

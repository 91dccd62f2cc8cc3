// The console program's standard output: the prompts, the report lines and the failure messages,
// byte for byte as the run produces them. Lines go through one buffer, which is flushed before
// every prompt, before a failure message, at the end of the run, and otherwise at the latest
// 50 ms after a line was written (after every line when standard output is a terminal or no
// thread can be had for the flushing), so a
// report of many thousands of lines costs one write per buffer instead of one per line.
#pragma once

#include <string>

// Takes the buffer for standard output and, unless it is a terminal, starts the flushing of
// lines that wait, on a thread when one can be had; stop_console flushes what is left and stops it.
void start_console();
void stop_console();

// Writes the bytes on standard output, keeping the first error in console_write_error.
void write_console(const std::string& bytes);
// Everything written so far reaches standard output now.
void flush_console();

// Prints the message and a line end on standard output and ends the process with status 1.
[[noreturn]] void fail_with(const std::string& message);

// The line on standard error when a write to standard output failed: the run itself went on to
// the end, but its transcript was lost. True when there was such a failure.
bool report_console_failure();

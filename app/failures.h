// How the console program ends a run that fails: its one message on standard output, then
// status 1; and the console's own lines, whose failed writes are noted rather than ending the run.
#pragma once

#include <string>

// Prints the message and a line end on standard output and ends the process with status 1.
[[noreturn]] void fail_with(const std::string& message);

// Writes the bytes on standard output and flushes them, keeping the first error in
// console_write_error.
void write_console(const std::string& bytes);

// The line on standard error when a write to standard output failed: the run itself went on to
// the end, but its transcript was lost. True when there was such a failure.
bool report_console_failure();

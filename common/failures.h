// The ways a run can fail. Each prints its one message on standard output, with the name the
// user typed, and ends the process with status 1: there is nothing the user could retry inside.
#pragma once

#include <cstdint>

[[noreturn]] void fail_cannot_open();
[[noreturn]] void fail_not_a_bitmap();
[[noreturn]] void fail_cannot_write();
[[noreturn]] void fail_not_enough_memory();
[[noreturn]] void fail_too_many_regions();
[[noreturn]] void fail_cut_short(int64_t bytes_held, int64_t bytes_claimed);

// The line on standard error, and so status 1, when a write to standard output failed: the run
// itself went on to the end, but its transcript was lost. True when there was such a failure.
bool report_console_failure();

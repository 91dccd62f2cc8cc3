// The ways a run can fail. Each prints its one message on standard output, with the name the
// user typed, and ends the process with status 1: there is nothing the user could retry inside.
#pragma once

[[noreturn]] void fail_cannot_open();
[[noreturn]] void fail_not_a_bitmap();
[[noreturn]] void fail_cannot_write();
[[noreturn]] void fail_not_enough_memory();
[[noreturn]] void fail_too_many_regions();

// Failure messages go through formatted printing on standard output, so a transcript of the
// console shows exactly what the user saw; only the loss of standard output itself is told on
// standard error.
#include "app/failures.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/run_state.h"

namespace {

void note_console_failure()
{
    errno = 0;
    const bool flushed = std::fflush(stdout) == 0;
    if (flushed && !std::ferror(stdout)) return;
    if (console_write_error == 0) console_write_error = errno != 0 ? errno : EIO;
}

}  // namespace

void fail_with(const std::string& message)
{
    std::printf("%s\n", message.c_str());
    note_console_failure();
    report_console_failure();
    std::exit(1);
}

void write_console(const std::string& bytes)
{
    std::fwrite(bytes.data(), 1, bytes.size(), stdout);
    note_console_failure();
}

bool report_console_failure()
{
    if (console_write_error == 0) return false;
    std::fprintf(stderr, "linefill: standard output: %s\n", std::strerror(console_write_error));
    return true;
}

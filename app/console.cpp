// Standard output is a C stream with a buffer of its own; the stream's lock makes the flushes of
// the waiting-lines thread safe beside the writes of the run. Failure messages go through
// formatted printing on the same stream, so a transcript of the console shows exactly what the
// user saw; only the loss of standard output itself is told on standard error.
#include "app/console.h"

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

#include "app/run_state.h"

namespace {

constexpr size_t CONSOLE_BUFFER_BYTES = 1 << 16;
// Lines wait at most one period and the flush after it. A test build sets a period far longer
// than any test waits, so that a prompt shows only if it is flushed on its own.
#ifndef LINEFILL_CONSOLE_LONGEST_WAIT_MS
#define LINEFILL_CONSOLE_LONGEST_WAIT_MS 25
#endif
constexpr std::chrono::milliseconds LONGEST_WAIT(LINEFILL_CONSOLE_LONGEST_WAIT_MS);

// Each line is flushed as it is written on a terminal, and wherever no flusher thread can be had.
bool flush_every_line = false;
std::atomic<bool> lines_waiting = false;
std::mutex flusher_lock;
std::condition_variable flusher_wakeup;
bool flusher_stopping = false;
std::thread flusher;

void note_console_failure(bool flushed)
{
    if (flushed && !std::ferror(stdout)) return;
    int no_error = 0;
    console_write_error.compare_exchange_strong(no_error, errno != 0 ? errno : EIO);
}

void flush_waiting_lines()
{
    std::unique_lock<std::mutex> lock(flusher_lock);
    while (!flusher_stopping) {
        flusher_wakeup.wait_for(lock, LONGEST_WAIT);
        if (lines_waiting.exchange(false)) {
            errno = 0;
            note_console_failure(std::fflush(stdout) == 0);
        }
    }
}

}  // namespace

void start_console()
{
    std::setvbuf(stdout, nullptr, _IOFBF, CONSOLE_BUFFER_BYTES);
    flush_every_line = isatty(STDOUT_FILENO) == 1;
    if (flush_every_line) return;
    // A thread refused (the process limit reached, no memory for its stack) costs a flush a line.
    try {
        flusher = std::thread(flush_waiting_lines);
    } catch (const std::exception&) {
        flush_every_line = true;
    }
}

void stop_console()
{
    if (flusher.joinable()) {
        {
            const std::lock_guard<std::mutex> lock(flusher_lock);
            flusher_stopping = true;
        }
        flusher_wakeup.notify_one();
        flusher.join();
    }
    flush_console();
}

void write_console(const std::string& bytes)
{
    errno = 0;
    note_console_failure(std::fwrite(bytes.data(), 1, bytes.size(), stdout) == bytes.size());
    if (flush_every_line) flush_console();
    else lines_waiting = true;
}

void flush_console()
{
    lines_waiting = false;
    errno = 0;
    note_console_failure(std::fflush(stdout) == 0);
}

void fail_with(const std::string& message)
{
    std::printf("%s\n", message.c_str());
    stop_console();
    report_console_failure();
    std::exit(1);
}

bool report_console_failure()
{
    if (console_write_error == 0) return false;
    std::fprintf(stderr, "linefill: standard output: %s\n", std::strerror(console_write_error.load()));
    return true;
}

// The progress line is drawn with "\r" and "\033[K" (erase to the end of the line) so each
// drawing replaces the last; it is cleared the same way. Only the main thread draws it, between
// the steps of the conversion.
#include "app/progress.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>

#include "app/run_state.h"

namespace {

// A test build draws every step at once, so that a short run shows its whole line.
#ifndef LINEFILL_PROGRESS_DELAY_MS
#define LINEFILL_PROGRESS_DELAY_MS 1000
#endif
#ifndef LINEFILL_PROGRESS_PERIOD_MS
#define LINEFILL_PROGRESS_PERIOD_MS 100
#endif
// A short run shows no line at all on a terminal; a long one at most ten drawings a second.
constexpr std::chrono::milliseconds LINE_DELAY(LINEFILL_PROGRESS_DELAY_MS);
constexpr std::chrono::milliseconds DRAWING_PERIOD(LINEFILL_PROGRESS_PERIOD_MS);

using Clock = std::chrono::steady_clock;

bool progress_shown = false;
std::chrono::milliseconds progress_delay{0};
Clock::time_point run_start;
Clock::time_point last_drawing;
bool line_drawn = false;

}  // namespace

void start_progress()
{
    run_start = Clock::now();
    switch (progress_asked) {
    case ProgressAsked::on_a_terminal:
        progress_shown = isatty(STDERR_FILENO) == 1;
        progress_delay = LINE_DELAY;
        break;
    case ProgressAsked::always: progress_shown = true; break;
    case ProgressAsked::never: progress_shown = false; break;
    }
}

void show_progress(const char* step, int32_t steps_done, int32_t step_count)
{
    if (!progress_shown) return;
    const Clock::time_point now = Clock::now();
    if (now - run_start < progress_delay) return;
    if (line_drawn && now - last_drawing < DRAWING_PERIOD) return;
    std::fprintf(stderr, "\rlinefill: %s: %s (%d of %d steps, %d %%)\033[K", file_name.c_str(), step, steps_done,
                 step_count, static_cast<int>(int64_t{steps_done} * 100 / step_count));
    std::fflush(stderr);
    last_drawing = now;
    line_drawn = true;
}

void clear_progress()
{
    if (!line_drawn) return;
    std::fputs("\r\033[K", stderr);
    std::fflush(stderr);
    line_drawn = false;
}

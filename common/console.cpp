// The console stream stays in its default state: floats print in general notation with six
// significant digits, so the whole numbers this program reports appear as plain integers.
#include "common/console.h"

#include <cerrno>
#include <cstdio>
#include <iostream>

#include "common/run_state.h"

void write_text(const char* text) { std::cout << text; }

void write_integer(int64_t value) { std::cout << value; }

void write_float(float value) { std::cout << static_cast<double>(value); }

// The flush of standard output's stream is the line's flush: formatted output shares it.
void end_line()
{
    std::cout << '\n';
    note_console_failure();
}

void note_console_failure()
{
    errno = 0;
    const bool flushed = std::fflush(stdout) == 0;
    if (flushed && !std::ferror(stdout) && std::cout.good()) return;
    if (console_write_error == 0) console_write_error = errno != 0 ? errno : EIO;
}

// "(2).輸出各區域(編號 及 面積)" and "(3).圈選物體 並計錄周長 Contour" in Big5.
const char LABELLING_HEADING[] =
    "(2).\xBF\xE9\xA5\x58\xA6\x55\xB0\xCF\xB0\xEC(\xBD\x73\xB8\xB9 \xA4\xCE \xAD\xB1\xBF\x6E)";
const char CONTOUR_HEADING[] =
    "(3).\xB0\xE9\xBF\xEF\xAA\xAB\xC5\xE9 \xA8\xC3\xAD\x70\xBF\xFD\xA9\x50\xAA\xF8 Contour";

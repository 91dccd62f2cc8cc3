// The report helpers format into the line being written; nothing here touches the console.
#include "common/report.h"

#include <cstdio>

namespace linefill::detail {

// Pieces of text and numbers gather in report.line until end_line passes the whole line to
// take_line and empties it; with_utf8_heading works on such a finished line, newline included.
void write_text(ReportLines& report, const char* text) { report.line += text; }

void write_integer(ReportLines& report, int64_t value) { report.line += std::to_string(value); }

void write_float(ReportLines& report, float value)
{
    char digits[32];
    // Even a long result such as -1.17549e-38 takes 12 characters, so length stays below the
    // buffer size and append reads only what was written; 1234567 gives 1.23457e+06.
    const int length = std::snprintf(digits, sizeof digits, "%g", static_cast<double>(value));
    report.line.append(digits, static_cast<size_t>(length));
}

void end_line(ReportLines& report)
{
    report.line += '\n';
    // With no receiver set the line is dropped, yet still cleared, so the next starts empty.
    if (report.take_line) report.take_line(report.line);
    report.line.clear();
}

// "(2).輸出各區域(編號 及 面積)" and "(3).圈選物體 並計錄周長 Contour" in Big5.
const char LABELLING_HEADING[] =
    "(2).\xBF\xE9\xA5\x58\xA6\x55\xB0\xCF\xB0\xEC(\xBD\x73\xB8\xB9 \xA4\xCE \xAD\xB1\xBF\x6E)";
const char CONTOUR_HEADING[] = "(3).\xB0\xE9\xBF\xEF\xAA\xAB\xC5\xE9 \xA8\xC3\xAD\x70\xBF\xFD\xA9\x50\xAA\xF8 Contour";

namespace {

const char LABELLING_HEADING_UTF8[] =
    "(2).\xE8\xBC\xB8\xE5\x87\xBA\xE5\x90\x84\xE5\x8D\x80\xE5\x9F\x9F(\xE7\xB7\xA8\xE8\x99\x9F \xE5\x8F\x8A "
    "\xE9\x9D\xA2\xE7\xA9\x8D)";
const char CONTOUR_HEADING_UTF8[] =
    "(3).\xE5\x9C\x88\xE9\x81\xB8\xE7\x89\xA9\xE9\xAB\x94 \xE4\xB8\xA6\xE8\xA8\x88\xE9\x8C\x84\xE5\x91\xA8"
    "\xE9\x95\xB7 Contour";

}  // namespace

std::string with_utf8_heading(const std::string& line)
{
    // The match is on the whole line: a heading without its newline comes back unchanged, in Big5.
    if (line == std::string(LABELLING_HEADING) + "\n") return std::string(LABELLING_HEADING_UTF8) + "\n";
    if (line == std::string(CONTOUR_HEADING) + "\n") return std::string(CONTOUR_HEADING_UTF8) + "\n";
    return line;
}

}  // namespace linefill::detail

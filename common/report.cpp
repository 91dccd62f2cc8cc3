// The report helpers format into the line being written; nothing here touches the console.
#include "common/report.h"

#include <cstdio>

namespace linefill::detail {

void write_text(ReportLines& report, const char* text) { report.line += text; }

void write_integer(ReportLines& report, int64_t value) { report.line += std::to_string(value); }

void write_float(ReportLines& report, float value)
{
    char digits[32];
    const int length = std::snprintf(digits, sizeof digits, "%g", static_cast<double>(value));
    report.line.append(digits, static_cast<size_t>(length));
}

void end_line(ReportLines& report)
{
    report.line += '\n';
    if (report.take_line) report.take_line(report.line);
    report.line.clear();
}

// "(2).輸出各區域(編號 及 面積)" and "(3).圈選物體 並計錄周長 Contour" in Big5.
const char LABELLING_HEADING[] =
    "(2).\xBF\xE9\xA5\x58\xA6\x55\xB0\xCF\xB0\xEC(\xBD\x73\xB8\xB9 \xA4\xCE \xAD\xB1\xBF\x6E)";
const char CONTOUR_HEADING[] = "(3).\xB0\xE9\xBF\xEF\xAA\xAB\xC5\xE9 \xA8\xC3\xAD\x70\xBF\xFD\xA9\x50\xAA\xF8 Contour";

}  // namespace linefill::detail

// The report lines of a run: every report line is a chain of these calls, ending with end_line,
// which hands the finished line to whoever runs the stages (the console program prints it at once,
// the library keeps it in the transcript it returns).
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace linefill::detail {

struct ReportLines {
    std::string line;                                        // the line being written
    std::function<void(const std::string& line)> take_line;  // gets each line with its line end
};

void write_text(ReportLines& report, const char* text);
void write_integer(ReportLines& report, int64_t value);
// General notation with six significant digits, as a default-formatted stream writes a double: the
// whole numbers the stages report appear as plain integers.
void write_float(ReportLines& report, float value);
void end_line(ReportLines& report);

// The two report headings, as the Big5 bytes users of the tool have always seen.
extern const char LABELLING_HEADING[];
extern const char CONTOUR_HEADING[];

// A report line with either heading in UTF-8 instead of Big5; every other line as it is.
std::string with_utf8_heading(const std::string& line);

}  // namespace linefill::detail

// linefill as a library: fills the black areas of a gray line drawing held in memory or in an
// 8-bit BMP file, with exactly the result and the report lines of the console program. No call
// writes to the console, reads standard input, keeps state between calls or ends the process;
// calls on different pictures may run in different threads at the same time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace linefill {

// Every failure of a call. what() is the message the console program prints for the same
// failure, without its line end, such as "Cannot open file...<in.bmp>".
class Error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A gray picture in memory, not owned: height rows of width 8-bit samples, row 0 the top row of
// the picture, each row starting stride bytes after the one before it. 0 is black ground; the
// lines carry 1 to 255.
struct GrayView {
    const uint8_t* samples = nullptr;
    int32_t width = 0;
    int32_t height = 0;
    std::ptrdiff_t stride = 0;
};

// One region, with the numbers of its "L_NO=" and "mf_region[" report lines.
struct RegionReport {
    int32_t label = 0;                 // 1, 2, ... in the order of the regions' first pixels
    int32_t boundary_value_count = 0;  // how many of the grays 1 to 255 its contour walk met
    bool black_contact = false;        // whether the walk met black (0) beside the contour
    uint8_t value = 0;                 // the gray it is painted with; 0: closed from the nearest lines
};

struct Report {
    int32_t region_count = 0;
    std::vector<RegionReport> regions;  // regions[i] is label i + 1
    // The report lines as the console program prints them between its two prompts, each ending
    // in a line end; the two headings are Big5 bytes.
    std::string transcript;
};

struct FillOptions {
    std::string name;  // names the picture in error messages, as the file name does in the console's
    // The threads the stages may work on; 0: as many as the process may use. The result is the
    // same whatever the count.
    int32_t thread_count = 0;
    // Whether Filled::explanation is made; a call without it does no work and takes no memory
    // for it.
    bool explain = false;
};

// What became of a region, a word in the region table.
enum class Outcome : uint8_t {
    painted,   // "painted": its contour met exactly one gray, which it takes
    several,   // "several": its contour met two or more grays; closed from the nearest lines
    no_gray,   // "none": its contour met no gray; closed from the nearest lines
    unfilled,  // "unfilled": left to the gap fill, and no pixel of it found a line within 499
};
const char* outcome_word(Outcome outcome);

// How many counted steps of a contour walk recorded one gray.
struct GraySteps {
    uint8_t gray = 0;
    int32_t steps = 0;
};

// One region as the explanation sees it; label, boundary_value_count, black_contact and value
// are the numbers of its report lines. Rows and columns count from the top left pixel.
struct RegionRecord {
    int32_t label = 0;
    int64_t pixel_count = 0;
    int32_t top = 0;  // bounding box, inclusive
    int32_t left = 0;
    int32_t bottom = 0;
    int32_t right = 0;
    int32_t start_row = 0;  // where its contour walk starts: the rightmost pixel of its top row
    int32_t start_column = 0;
    std::vector<GraySteps> grays;  // the grays 1 to 255 its walk met, ascending, with their steps
    int32_t black_steps = 0;       // steps of the walk that recorded black
    int32_t boundary_value_count = 0;
    bool black_contact = false;
    uint8_t value = 0;
    Outcome outcome = Outcome::painted;
    bool step_limit = false;        // the walk stopped after 9000 steps, short of its start
    int64_t unfilled_pixels = 0;    // its pixels that stay 0 in the finished picture
};

// Why every pixel came out as it did: the picture in the colours of the README's legend (3 bytes
// a pixel, red, green, blue; row 0 the top row), each pixel's region label (0: no region) and
// a record per region, records[i] for label i + 1.
struct Explanation {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> rgb;
    std::vector<int32_t> labels;
    std::vector<RegionRecord> records;
};

// The finished picture, row 0 the top row, width bytes a row with no padding.
struct Filled {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> pixels;
    Report report;
    Explanation explanation;  // empty unless FillOptions::explain
};

// Write the explanation picture as an RGB PNG, each pixel enlarged to a square of scale pixels a
// side (1 or more), and the region table as CSV with a header row. Like write_bitmap, a regular
// file is replaced only once the new one is complete; throws Error ("Cannot write file...<path>").
void write_explanation_png(const std::string& path, const Explanation& explanation, int32_t scale = 1);
void write_region_table(const std::string& path, const std::vector<RegionRecord>& records);

// Fills the picture. Throws Error when the memory for it cannot be had, or when it holds more
// black areas than can be numbered exactly.
Filled fill(const GrayView& picture, const FillOptions& options = {});

// A picture read from a BMP file the way the console program reads it: width and height from
// the header, the pixel bytes from byte 1078, bottom row first. warnings holds one sentence for
// each way the header differs from that layout, as the console writes them on standard error
// (without the "linefill: NAME: " in front and the pointer to the README after). Pixels the file is too short to hold
// read as 255 in pixels; missing_pixels counts them (fill_file converts such a file exactly as the console does, where
// they are neither black nor a line).
struct Bitmap {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> pixels;
    int64_t missing_pixels = 0;
    std::vector<std::string> warnings;
};

// Throws Error with the console's message when the file cannot be opened, is not a regular file,
// is not a bitmap, claims far more pixels than it holds or cannot be held in memory.
Bitmap read_bitmap(const std::string& path);

// Writes an 8-bit BMP with the 256-level gray palette. A regular file is replaced only once the
// new one is complete on disk. Throws Error ("Cannot write file...<path>") on any failure, leaving
// an earlier file of that name as it was.
void write_bitmap(const std::string& path, const GrayView& picture);

// The console program's conversion without its dialogue: reads input, fills it and writes
// output, with the same checks, messages and output bytes. The explanation files, where named,
// are written after the output is in place, as the console's --explain and --regions write them.
struct FileConversion {
    Report report;
    std::vector<std::string> warnings;  // as in Bitmap
};
struct ExplanationFiles {
    std::string picture;  // the PNG; empty: not written
    std::string table;    // the CSV; empty: not written
};
FileConversion fill_file(const std::string& input, const std::string& output, const ExplanationFiles& files = {});

}  // namespace linefill

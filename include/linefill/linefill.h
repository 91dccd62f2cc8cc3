// linefill as a library: fills the black areas of a gray line drawing held in memory or in an
// 8-bit BMP file, with exactly the result and the report lines of the console program. No call
// writes to the console, reads standard input, keeps state between calls or ends the process;
// calls on different pictures may run in different threads at the same time.
//
// In the order of use:
//   1. fill         a picture in memory (GrayView) -> the filled picture and its Report (Filled),
//                   or the filled picture written into memory of the caller's (MutableGrayView);
//                   clean: the picture as --clean hands it to the fill (Cleaned)
//   2. the result   Filled, Report, RegionReport: the numbers of the report lines
//   3. files        read_picture, write_picture: every format the console reads (BMP, PNG, JPEG,
//                   TIFF, PGM/PPM) and writes (by the name's ending); read_bitmap, write_bitmap:
//                   the BMP layout alone; fill_file: the console's whole conversion without its
//                   dialogue
//   4. explanation  FillOptions::explain: Explanation, RegionRecord, Outcome; written with
//                   write_explanation_png and write_region_table, or by fill_file's ExplanationFiles
// Every call throws Error, and nothing else, when it fails; "Throws:" says when. Every call that
// takes a file name refuses one holding a zero byte with an Error, before any file is touched:
// the system would take the name only up to that byte.
//
// A region is a black area of more than 5 pixels, which the labelling numbers; smaller specks
// and black pixels on the picture's outermost rows and columns belong to none.
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#define LINEFILL_VERSION_MAJOR 1
#define LINEFILL_VERSION_MINOR 1
#define LINEFILL_VERSION_PATCH 0

// The library's own calls are what its shared build exports; everything else stays inside.
#if defined(LINEFILL_SHARED_LIBRARY)
#define LINEFILL_API __attribute__((visibility("default")))
#else
#define LINEFILL_API
#endif

namespace linefill {

// "MAJOR.MINOR.PATCH" of the library the program runs with, which may be newer than the header
// it was built with (LINEFILL_VERSION_MAJOR, ...).
LINEFILL_API const char* version();

// Every failure of a call. what() is the message the console program prints for the same
// failure, without its line end, such as "Cannot open file...<in.bmp>"; a picture handed in that
// cannot be one gets a sentence that says why.
class LINEFILL_API Error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
    Error(const std::string& message, std::string reason) : std::runtime_error(message), reason_(std::move(reason)) {}

    // Why, beside the message, where the console writes a line of its own on standard error: a
    // decoder's account of a picture it cannot read, the formats linefill reads. Often empty.
    const std::string& reason() const noexcept { return reason_; }

private:
    std::string reason_;
};

// The largest width or height of a picture: a BMP header gives 16 bits of each.
constexpr int32_t LARGEST_SIDE = 65535;

// ---- 1. fill ---------------------------------------------------------------------------------

// A gray picture in memory, not owned: height rows of width 8-bit samples, row 0 the top row of
// the picture, each row starting stride bytes after the one before it (at least width). 0 is
// black ground; the lines carry 1 to 255.
struct GrayView {
    const uint8_t* samples = nullptr;
    int32_t width = 0;
    int32_t height = 0;
    std::ptrdiff_t stride = 0;
};

// A gray picture in memory that a call writes, not owned, laid out as a GrayView.
struct MutableGrayView {
    uint8_t* samples = nullptr;
    int32_t width = 0;
    int32_t height = 0;
    std::ptrdiff_t stride = 0;
};

struct FillOptions {
    std::string name;  // names the picture in error messages, as the file name does in the console's
    // The threads the stages may work on; 0: as many as the process may use. A larger count is
    // held to the CPUs the process may use (its affinity mask and CPU quota) and to the picture's
    // rows, since more threads than either only wait for each other; a negative one is an Error.
    // The result is the same whatever the count.
    int32_t thread_count = 0;
    // Whether Filled::explanation is made; a call without it does no work and takes no memory
    // for it.
    bool explain = false;
    // Soft and noisy drawings (anti-aliased lines, JPEG noise, a scan's paper): every pixel is put
    // back to the ground (0) or to the gray of the line it belongs to before the fill, as the
    // console's --clean does. The line grays are found from the drawing itself.
    bool clean = false;
    // Hand-drawn lines that do not quite meet: every gap of up to close_gaps pixels (1 to 16; 0:
    // none) between a line's end and a line is closed in the gray of the line it continues, after
    // the cleaning, as the console's --close-gaps N does. The closings become part of the lines.
    int32_t close_gaps = 0;
    // Every area is judged by the grays beside its whole outer border instead of the first 9000
    // steps of its contour walk, as the console's --whole-borders does; only an area whose walk
    // stopped there can come out otherwise (a long border whose later part meets another gray).
    bool whole_borders = false;
};

struct Filled;

// Fills the picture.
// Throws: Error when the view cannot be a picture (sides outside 0 to LARGEST_SIDE, no samples
// behind a view with pixels, rows closer than their width), when thread_count is negative, when
// the memory for it cannot be had, or when it holds more regions than can be numbered exactly.
LINEFILL_API Filled fill(const GrayView& picture, const FillOptions& options = {});

// Fills the picture into filled, a view of the same width and height whose samples overlap none
// of the picture's: the finished picture goes straight into its rows, with no copy of it made
// (the bytes between its rows are not touched), and Filled::pixels stays empty. The picture is
// copied once into the memory the work needs. The same bytes as fill(picture, options) gives.
// Throws: Error as fill does, and when filled cannot take the finished picture (no samples behind
// a view with pixels, rows closer than their width, another width or height, samples that
// overlap the picture's), before anything is written; a failure of the work itself (memory, too
// many regions) may leave part of it in filled's rows.
LINEFILL_API Filled fill(const GrayView& picture, const MutableGrayView& filled, const FillOptions& options);

// The picture as --clean leaves it for the fill, to look at: every pixel ground (0) or the gray
// of the line it belongs to, the line grays found from the drawing itself.
struct CleanOptions {
    std::string name;          // names the picture in error messages
    int32_t thread_count = 0;  // as FillOptions::thread_count; the result is the same whatever the count
    // Dark lines on light paper, as the console's --ink: the picture is cleaned as 255 - v and
    // handed back inverted again, so that it looks like the input (ground 255).
    bool ink = false;
};

struct Cleaned {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> pixels;      // height rows of width samples, row 0 the top row
    std::vector<uint8_t> line_grays;  // the line grays found, ascending, as the pixels hold them
};

// Cleans the picture as the console's --clean does before the fill.
// Throws: Error when the view cannot be a picture (as fill), when thread_count is negative or
// when the memory for it cannot be had.
LINEFILL_API Cleaned clean(const GrayView& picture, const CleanOptions& options = {});

// ---- 2. the result ---------------------------------------------------------------------------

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

// What became of a region, a word in the region table.
enum class Outcome : uint8_t {
    painted,   // "painted": its contour met exactly one gray, which it takes
    several,   // "several": its contour met two or more grays; closed from the nearest lines
    no_gray,   // "none": its contour met no gray; closed from the nearest lines
    unfilled,  // "unfilled": left to the gap fill, and no pixel of it found a line within 499
    // "fringe": its contour met two or more grays, but they come from one line and the faint
    // blends that anti-aliasing or JPEG leaves beside it; closed from the nearest lines (cleaning
    // the drawing first, FillOptions::clean, finds it one gray)
    fringe,
};
// The outcome's word in the region table. Throws: nothing.
LINEFILL_API const char* outcome_word(Outcome outcome);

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
    bool step_limit = false;      // the walk stopped after 9000 steps, short of its start (never with whole_borders)
    int64_t unfilled_pixels = 0;  // its pixels that stay 0 in the finished picture
    // The closings of close_gaps beside it (a pixel of it touches one at a side or a corner): each
    // segment drawn from a line's end counts once, and so does each pixel added where two line
    // pixels met only at a corner. 0 without close_gaps.
    int32_t closings = 0;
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

// ---- 3. files --------------------------------------------------------------------------------

// A picture read from a BMP file the way the console program reads it: width and height from
// the header, the pixel bytes from byte 1078, bottom row first. warnings holds one sentence for
// each way the header differs from that layout, as the console writes them on standard error
// (without the "linefill: NAME: " in front and the pointer to the README after). Pixels the file
// is too short to hold read as 255 in pixels; missing_pixels counts them (fill_file converts such
// a file exactly as the console does, where they are neither black nor a line).
struct Bitmap {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> pixels;
    int64_t missing_pixels = 0;
    std::vector<std::string> warnings;
};

// Throws: Error with the console's message when the file cannot be opened, is not a regular file,
// is not a bitmap, claims far more pixels than it holds or cannot be held in memory.
LINEFILL_API Bitmap read_bitmap(const std::string& path);

// Writes an 8-bit BMP with the 256-level gray palette. A regular file is replaced only once the
// new one is complete on disk.
// Throws: Error when the view cannot be a picture (as for fill), before any file is touched, and
// "Cannot write file...<path>" on any failure of the write, leaving an earlier file of that name
// as it was.
LINEFILL_API void write_bitmap(const std::string& path, const GrayView& picture);

// A picture read from a file of any format the console program reads, told by its content, as
// the gray samples the conversion works on (row 0 the top row, width bytes a row): colours taken
// as gray by luma, 16-bit samples to 8 bits, transparency over the ground, inverted for an ink
// drawing. warnings: the sentences the console writes on standard error about the file (the
// BMP layout's, the samples'); format: "BMP", "PNG", "JPEG", "TIFF" or "PGM/PPM".
struct Picture {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> pixels;
    int64_t missing_pixels = 0;  // BMP only: pixels a short file does not hold, read as 255
    std::vector<std::string> warnings;
    std::string format;
};

struct ReadOptions {
    // Dark lines on light paper: transparency composited over white, then every sample taken as
    // 255 - v, as the console's --ink reads it.
    bool ink = false;
};

// Throws: Error with the console's message when the file cannot be opened or is no picture it
// reads ("NAME is not a bitmap file." and why), is cut short or corrupt, or cannot be held in
// memory; a name holding a zero byte.
LINEFILL_API Picture read_picture(const std::string& path, const ReadOptions& options = {});

// Writes an 8-bit gray picture in the format the name's ending asks for, case-insensitive: .png,
// .tif or .tiff, .pgm; a BMP under any other name. Replaced safely as write_bitmap does.
// Throws: Error for a view that cannot be a picture, a name ending in .jpg or .jpeg (a lossy file
// would change the grays), and "Cannot write file...<path>" on any failure of the write.
LINEFILL_API void write_picture(const std::string& path, const GrayView& picture);

// Where fill_file writes the explanation; an empty name is not written.
struct ExplanationFiles {
    std::string picture;  // the PNG
    std::string table;    // the CSV
};

// What fill_file does beside the conversion itself: the console's --explain and --regions, --ink,
// --strict, --clean, --close-gaps and --whole-borders.
struct FileOptions {
    // Not an aggregate, so that fill_file(in, out, {picture, table}) still names ExplanationFiles.
    FileOptions() = default;
    ExplanationFiles explanation;
    bool ink = false;            // dark lines on light paper, read inverted and written back inverted
    bool strict = false;         // an input that draws any warning is not converted (an Error)
    bool clean = false;          // soft and noisy pixels put back to their line or the ground first
    int32_t close_gaps = 0;      // gaps of up to this many pixels closed (1 to 16; 0: none), as FillOptions
    bool whole_borders = false;  // every area judged by its whole outer border, as FillOptions
};

struct FileConversion {
    Report report;
    // As in Bitmap, then the warnings about the picture's content as the console writes them: no
    // exact-0 ground, an ink drawing, soft lines, one gray only (judged after ink and clean), and
    // painted areas judged by the first 9000 steps of their border (not with whole_borders).
    std::vector<std::string> warnings;
};

// The console program's conversion without its dialogue: reads input (any format it reads),
// fills it and writes output (in the format its ending asks for), with the same checks, messages
// and output bytes; what the console writes on standard error beside a failure's message is the
// Error's reason(). The output and the explanation files, where named, are put in place
// together once all are complete, as the console's --explain and --regions write them.
// Throws: Error with the console's message at the first failure, as read_picture and
// write_picture do; every earlier file of those names stays as it was.
LINEFILL_API FileConversion fill_file(const std::string& input, const std::string& output,
                                      const ExplanationFiles& files = {});
// The same for every format the console reads and writes, with its options.
LINEFILL_API FileConversion fill_file(const std::string& input, const std::string& output, const FileOptions& options);

// ---- 4. explanation --------------------------------------------------------------------------

// Writes the explanation picture as an RGB PNG, each pixel enlarged to a square of scale pixels a
// side (1 or more). Like write_bitmap, a regular file is replaced only once the new one is
// complete.
// Throws: Error when the explanation is no picture (no pixels, which PNG cannot hold, sides over
// LARGEST_SIDE, or not 3 bytes of colour a pixel), before any file is touched; "Cannot write
// file...<path>" when the write fails, scale is below 1, or the enlarged picture is more than PNG
// can hold (2^31 - 1 pixels a side) or its deflater takes at once (2^32 - 1 bytes for the scale
// copies of one enlarged row).
LINEFILL_API void write_explanation_png(const std::string& path, const Explanation& explanation, int32_t scale = 1);

// Writes the region table as CSV with a header row.
// Throws: Error ("Cannot write file...<path>") when the write fails, an earlier file kept.
LINEFILL_API void write_region_table(const std::string& path, const std::vector<RegionRecord>& records);

}  // namespace linefill

// The one conversion of a picture file, which the console program and the library's fill_file
// both run: the input name, the header and its checks, the planes, the pixels, the stages, the
// output name, the write, the closing of the files, then the explanation files. The front end
// says where the names come from and where warnings and report lines go, and holds the values
// the run keeps.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "common/files.h"
#include "common/plane.h"
#include "common/report.h"
#include "library/pipeline.h"
#include "linefill/linefill.h"
#include "pictures/bitmap_reader.h"
#include "pictures/picture_formats.h"

namespace linefill::detail {

// The values of one conversion: the console program holds them as its process-wide values, the
// library as the locals of a call.
struct RunFiles {
    std::string& file_name;  // the input name, later replaced by the output name
    int32_t& image_width;
    int32_t& image_height;
    InputIdentity& input_identity;
    FileHandle& probe_file;
    FileHandle& pixel_file;
    OutputFile& output_file;          // an unfinished replacement is removed when it goes
    TemporaryFiles* temporary_files;  // where the temporary files are recorded for a signal; may be null
    PictureHeader& input_header;      // the input's format and size, and what its format carries
};

// What a conversion is asked to do beside the picture itself.
struct ConversionRequest {
    ExplanationFiles explanation_files;
    bool ink = false;                // dark lines on light paper: samples taken as 255 - v, the result written so
    bool strict = false;             // a picture that drew any warning is not converted: StoppedByWarnings
    DrawingPreparation preparation;  // --clean and --close-gaps
    bool whole_borders = false;      // every contour walk goes round the whole outer border
};

// A strict conversion stopped after the input's warnings, before anything was written.
struct StoppedByWarnings {
    int32_t warning_count;
};

struct FileDialogue {
    // Put the name to use into name; throw linefill::Error when there is none to use.
    std::function<void(std::string& name)> ask_input_name;
    std::function<void(std::string& name)> ask_output_name;
    // One sentence for each way the input differs from what linefill reads exactly: its header
    // from the BMP layout, its samples from 8-bit gray.
    std::function<void(const std::string& warning)> warn;
    // Why a picture could not be read, beside the failure's message: a decoder's account, or the
    // formats linefill reads.
    std::function<void(const std::string& reason)> tell;
    ReportLines report;
    // Called, when set, after each step of the conversion and each image stage with the name of
    // the step just done, how many are done and how many the whole run has.
    std::function<void(const char* step, int32_t steps_done, int32_t step_count)> progress;
    int32_t warnings_given = 0;  // how many warnings the conversion has passed on
};

// The file steps of a conversion, in their order; each throws linefill::Error with the console's
// message. read_bitmap_header asks for the input name, opens the file, tells its format by its
// first bytes, reads its header (a BMP's fields, or the header step of its decoder), passes on
// the warnings and checks the memory (the explanation's and the cleaning's too where the request
// asks for them) and, for a BMP, the pixels the header claims; read_bitmap_pixels opens the same
// file again and fills every sample of the plane, inverted for an ink drawing, and returns the
// pixels a short BMP leaves without bytes; write_bitmap asks for the output name and writes the
// plane, in the format the name's ending asks for, into a temporary file, which close_files,
// after closing the two input handles, completes on disk.
void read_bitmap_header(RunFiles& files, FileDialogue& dialogue, int32_t thread_count,
                        const ConversionRequest& request);
MissingPixels read_bitmap_pixels(RunFiles& files, FileDialogue& dialogue, SamplePlane source_plane,
                                 int32_t thread_count, bool ink);
void write_bitmap(RunFiles& files, FileDialogue& dialogue, SamplePlane fill_plane, int32_t thread_count, bool ink);
void close_files(RunFiles& files);

// The files a conversion names.
enum class NamedFile { input, output, explanation_picture, region_table };
struct NameClash {
    NamedFile first;
    NamedFile second;
};

// The first two of the names given (empty ones left out) that are one file, the output over
// the input aside: that one replaces the input once it has been read whole.
std::optional<NameClash> name_clash(const std::string& input, const std::string& output,
                                    const linefill::ExplanationFiles& explanation_files);

// Converts the picture the dialogue names into the file it names, and the explanation files
// asked for; all of them are put in place only once all are complete. regions, when given,
// receives one record a region. Returns the region count. Throws linefill::Error with the
// console's message at the first failure, or StoppedByWarnings, leaving every earlier output
// file as it was.
int32_t convert_file(RunFiles& files, FileDialogue& dialogue, int32_t thread_count, const ConversionRequest& request,
                     std::vector<RegionReport>* regions);

}  // namespace linefill::detail

// Files of a run: a stream handle that closes itself, and the safe replacement every output goes
// through (the picture, the explanation PNG, the region table). A regular file, or a new name, is
// written to a temporary file beside it and put in its place only once complete on disk, so that
// a failed or killed write never costs the file that was there.
#pragma once

#include <cstdio>
#include <functional>
#include <memory>
#include <string>

namespace linefill::detail {

struct CloseFile {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using FileHandle = std::unique_ptr<std::FILE, CloseFile>;

// The file being written, and for a replacement, the temporary file and the file it replaces.
// Until finish_output has put it in place, dropping it removes the temporary file.
struct OutputFile {
    FileHandle file;
    std::string temporary_name;  // empty while writing in place (a device, a FIFO)
    std::string final_name;

    OutputFile() = default;
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    ~OutputFile();
};

// Opens the output for the name; throws linefill::Error with the write message when it cannot.
void create_output(const std::string& name, OutputFile& output);

// Flushes the output to disk, closes it and renames the temporary file over the final name;
// throws linefill::Error with the write message when any of it fails, the old file left alone.
void finish_output(OutputFile& output, const std::string& name);

// create_output, write (false: a write failed), finish_output: the whole replacement of one file.
// Throws linefill::Error with the write message.
void replace_file(const std::string& name, const std::function<bool(std::FILE* file)>& write);

// The steps of finish_output, in their order. A build made to test failure handling
// (LINEFILL_ALLOCATION_FAILURES) can make one of them fail as a full disk or a lost server would.
enum class FinishStep { none, flush, sync, close, rename };
#ifdef LINEFILL_ALLOCATION_FAILURES
extern thread_local FinishStep failing_finish_step;
#endif

}  // namespace linefill::detail

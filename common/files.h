// Files of a run: a stream handle that closes itself, and the safe replacement every output goes
// through (the picture, the explanation PNG, the region table). A regular file, or a new name, is
// written to a temporary file beside it and put in its place only once complete on disk, so that
// a failed or killed write never costs the file that was there.
#pragma once

#include <array>
#include <atomic>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>

namespace linefill::detail {

struct CloseFile {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using FileHandle = std::unique_ptr<std::FILE, CloseFile>;

// The temporary files a run has open, for a signal handler to remove: each entry is the folder's
// descriptor and the name in it, written before the file is created and read by remove_temporary_files,
// which does only what a signal handler may. Whoever handles the signals owns one; a run without
// one (the library's calls) records nothing.
struct TemporaryFiles {
    static constexpr size_t ENTRIES = 8;       // three outputs a run, and room to spare
    static constexpr size_t NAME_BYTES = 256;  // a file name within a folder, with its zero byte
    enum State { free, filling, recorded };
    struct Entry {
        std::atomic<int> state = free;
        int folder = -1;
        std::array<char, NAME_BYTES> name{};
    };
    std::array<Entry, ENTRIES> entries;
};

// Removes every temporary file recorded; async-signal-safe.
void remove_temporary_files(TemporaryFiles& temporary_files);

// The file being written, and for a replacement, the temporary file, the folder it lies in and
// the name it is to take there. Until put in place, dropping it removes the temporary file.
struct OutputFile {
    FileHandle file;
    std::string name;            // the name as asked for, for the messages
    int folder = -1;             // the final file's folder, while replacing
    std::string temporary_name;  // in folder; empty while writing in place (a device, a FIFO)
    std::string final_name;      // in folder
    TemporaryFiles* recorded_in = nullptr;
    TemporaryFiles::Entry* record = nullptr;

    OutputFile() = default;
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    ~OutputFile();
};

// Opens the output for the name, recording its temporary file in temporary_files when given;
// throws linefill::Error with the write message when it cannot, or when the file that is there
// may not be written by this user. A regular file is replaced keeping its owner, its permissions,
// its ACL and its extended attributes; a name under /dev/ or /proc/self/fd/, or one that is not
// a regular file, is written in place.
void create_output(const std::string& name, OutputFile& output, TemporaryFiles* temporary_files = nullptr);

// Flushes the output to disk and closes it: every byte is written, nothing is in place yet.
// Throws linefill::Error with the write message when any of it fails, the old file left alone.
void complete_output(OutputFile& output);

// Renames the completed temporary file over the final name and flushes the folder's entry.
// Throws linefill::Error with the write message when the rename fails.
void place_output(OutputFile& output);

// complete_output, then place_output.
void finish_output(OutputFile& output);

// create_output, write (false: a write failed), finish_output: the whole replacement of one file.
// Throws linefill::Error with the write message.
void replace_file(const std::string& name, const std::function<bool(std::FILE* file)>& write);

// Whether the two names are one file: the same device and inode where both exist, otherwise the
// same path once every symbolic link is followed.
bool same_file(const std::string& first, const std::string& second);

// The steps of complete_output and place_output, in their order. A build made to test failure
// handling (LINEFILL_ALLOCATION_FAILURES) can make one of them fail as a full disk or a lost
// server would.
enum class FinishStep { none, flush, sync, close, rename };
#ifdef LINEFILL_ALLOCATION_FAILURES
extern thread_local FinishStep failing_finish_step;
#endif

}  // namespace linefill::detail

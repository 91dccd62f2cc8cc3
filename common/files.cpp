// The safe replacement of an output file: a temporary ".NAME.XXXXXX" beside the final file (symbolic
// links followed, so a link stays a link), the owner and mode of the file it replaces, then flush,
// fsync, close and rename, and the folder's entry flushed after the rename.
#include "common/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <random>

#include "common/errors.h"

namespace linefill::detail {

#ifdef LINEFILL_ALLOCATION_FAILURES
thread_local FinishStep failing_finish_step = FinishStep::none;
#endif

namespace {

constexpr int MAX_LINKS_FOLLOWED = 40;           // as many as the system itself follows
constexpr size_t TEMPORARY_STEM_BYTES = 200;     // leaves room for the dot and the suffix in a file name
constexpr int TEMPORARY_NAME_ATTEMPTS = 100;

// The name with every symbolic link followed, so that the link stays a link and the file it
// points to is the one replaced.
std::filesystem::path followed_links(const std::string& name)
{
    std::filesystem::path path = name;
    for (int link = 0; link < MAX_LINKS_FOLLOWED; ++link) {
        struct stat status {};
        if (lstat(path.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) break;
        std::error_code error;
        const std::filesystem::path target = std::filesystem::read_symlink(path, error);
        if (error) break;
        path = target.is_absolute() ? target : path.parent_path() / target;
    }
    return path;
}

// A new file ".NAME.XXXXXX" in the folder of the final file, created with the mode a new file
// gets; the final file is replaced by it only once it is complete.
int create_temporary_beside(const std::filesystem::path& final_path, std::string& temporary_name)
{
    static constexpr char SUFFIX_LETTERS[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::string stem(1, '.');
    stem.append(final_path.filename().string(), 0, TEMPORARY_STEM_BYTES);
    stem.push_back('.');
    std::random_device entropy;
    std::uniform_int_distribution<size_t> letter(0, sizeof SUFFIX_LETTERS - 2);
    for (int attempt = 0; attempt < TEMPORARY_NAME_ATTEMPTS; ++attempt) {
        std::string suffix(6, ' ');
        for (char& character : suffix) character = SUFFIX_LETTERS[letter(entropy)];
        temporary_name = (final_path.parent_path() / stem).string();
        temporary_name += suffix;
        const int descriptor = open(temporary_name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (descriptor >= 0 || errno != EEXIST) return descriptor;
    }
    return -1;
}

// After the rename, the folder's own entry is flushed too, so the new name survives a crash.
void sync_folder_of(const std::string& path)
{
    const std::filesystem::path folder = std::filesystem::path(path).parent_path();
    const int descriptor = open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0) return;
    fsync(descriptor);
    close(descriptor);
}

// A step's result as finish_output judges it: the call's own, or in a build made to test failure
// handling, a failure for the step it makes fail, so that the result is the one checked. The
// rename is refused before it is made, which leaves the old file in place as a failed rename does.
#ifdef LINEFILL_ALLOCATION_FAILURES
int step_result(FinishStep step, int result) { return step == failing_finish_step ? -1 : result; }
bool step_may_go(FinishStep step) { return step != failing_finish_step; }
#else
constexpr int step_result(FinishStep, int result) { return result; }
constexpr bool step_may_go(FinishStep) { return true; }
#endif

}  // namespace

OutputFile::~OutputFile()
{
    // A replacement that was not finished goes; the file it was to replace has not been touched.
    if (temporary_name.empty()) return;
    file.reset();
    unlink(temporary_name.c_str());
}

void create_output(const std::string& name, OutputFile& output)
{
    struct stat existing {};
    const bool exists = stat(name.c_str(), &existing) == 0;
    if (exists && !S_ISREG(existing.st_mode)) {
        output.file.reset(std::fopen(name.c_str(), "wb"));
    } else if (exists || errno == ENOENT) {
        const std::filesystem::path final_path = followed_links(name);
        const int descriptor = create_temporary_beside(final_path, output.temporary_name);
        if (descriptor >= 0) {
            if (exists) {
                // The replacement keeps the owner (where the run may give it away) and the permissions
                // of the file it replaces; a run without that right leaves the new file its own.
                static_cast<void>(fchown(descriptor, existing.st_uid, existing.st_gid) == 0);
                fchmod(descriptor, existing.st_mode & 07777);
            }
            output.final_name = final_path.string();
            output.file.reset(fdopen(descriptor, "wb"));
            if (output.file == nullptr) close(descriptor);
        }
    }
    if (output.file == nullptr) throw linefill::Error(cannot_write_message(name));
}

void finish_output(OutputFile& output, const std::string& name)
{
    const bool replacing = !output.temporary_name.empty();
    bool written = step_result(FinishStep::flush, std::fflush(output.file.get())) == 0;
    if (replacing) written = step_result(FinishStep::sync, fsync(fileno(output.file.get()))) == 0 && written;
    written = step_result(FinishStep::close, std::fclose(output.file.release())) == 0 && written;
    if (written && replacing)
        written = step_may_go(FinishStep::rename) &&
                  std::rename(output.temporary_name.c_str(), output.final_name.c_str()) == 0;
    if (!written) throw linefill::Error(cannot_write_message(name));
    if (!replacing) return;
    output.temporary_name.clear();
    sync_folder_of(output.final_name);
}

void replace_file(const std::string& name, const std::function<bool(std::FILE* file)>& write)
{
    OutputFile output;
    create_output(name, output);
    if (!write(output.file.get())) throw linefill::Error(cannot_write_message(name));
    finish_output(output, name);
}

}  // namespace linefill::detail

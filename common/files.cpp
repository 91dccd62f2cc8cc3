// The safe replacement of an output file: a temporary ".NAME.XXXXXX" beside the final file (symbolic
// links followed, so a link stays a link), made in the folder's own descriptor so that no path
// length limits it, with the owner, mode, ACL and extended attributes of the file it replaces;
// then flush, fsync, close, rename, and the folder's entry flushed after the rename.
#include "common/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <random>
#include <vector>

#include "common/errors.h"

namespace linefill::detail {

#ifdef LINEFILL_ALLOCATION_FAILURES
thread_local FinishStep failing_finish_step = FinishStep::none;
#endif

namespace {

constexpr int MAX_LINKS_FOLLOWED = 40;        // as many as the system itself follows
constexpr size_t TEMPORARY_STEM_BYTES = 200;  // leaves room for the dot and the suffix in a file name
constexpr int TEMPORARY_NAME_ATTEMPTS = 100;
constexpr const char* ACCESS_ACL = "system.posix_acl_access";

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

// Devices and descriptors are written where they are, whatever they lead to: /dev/stdout
// redirected to a file writes that file, it does not put a new file in its place.
bool written_in_place(const std::string& name, bool exists, const struct stat& existing)
{
    if (exists && !S_ISREG(existing.st_mode)) return true;
    std::error_code error;
    const std::string absolute = std::filesystem::absolute(name, error).lexically_normal().string();
    return !error && (absolute.starts_with("/dev/") || absolute.starts_with("/proc/self/fd/"));
}

TemporaryFiles::Entry* record_temporary(TemporaryFiles* temporary_files, int folder, const std::string& name)
{
    if (temporary_files == nullptr) return nullptr;
    for (TemporaryFiles::Entry& entry : temporary_files->entries) {
        int free = TemporaryFiles::free;
        if (!entry.state.compare_exchange_strong(free, TemporaryFiles::filling)) continue;
        entry.folder = folder;
        name.copy(entry.name.data(), entry.name.size() - 1);
        entry.name[std::min(name.size(), entry.name.size() - 1)] = '\0';
        entry.state = TemporaryFiles::recorded;
        return &entry;
    }
    return nullptr;
}

void forget_temporary(TemporaryFiles::Entry*& entry)
{
    if (entry != nullptr) entry->state = TemporaryFiles::free;
    entry = nullptr;
}

// A new file ".NAME.XXXXXX" in the folder, created with the mode a new file gets and recorded
// before it exists, so that a signal never finds a temporary file it does not know.
int create_temporary_in(OutputFile& output, TemporaryFiles* temporary_files)
{
    static constexpr char SUFFIX_LETTERS[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::string stem(1, '.');
    stem.append(output.final_name, 0, TEMPORARY_STEM_BYTES);
    stem.push_back('.');
    std::random_device entropy;
    std::uniform_int_distribution<size_t> letter(0, sizeof SUFFIX_LETTERS - 2);
    for (int attempt = 0; attempt < TEMPORARY_NAME_ATTEMPTS; ++attempt) {
        output.temporary_name = stem;
        for (int index = 0; index < 6; ++index) output.temporary_name.push_back(SUFFIX_LETTERS[letter(entropy)]);
        output.record = record_temporary(temporary_files, output.folder, output.temporary_name);
        if (temporary_files != nullptr && output.record == nullptr) break;
        const int descriptor =
            openat(output.folder, output.temporary_name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (descriptor >= 0) return descriptor;
        forget_temporary(output.record);
        if (errno != EEXIST) break;
    }
    output.temporary_name.clear();
    return -1;
}

// The replacement carries the extended attributes of the file it replaces, the ACL among them.
// It never has wider rights than that file: an ACL the folder gives every new file goes first,
// and where the file's own ACL cannot be copied, the group bits, which hold the ACL's mask, go too.
void copy_attributes(const std::string& path, int descriptor, mode_t mode)
{
    fremovexattr(descriptor, ACCESS_ACL);
    const ssize_t list_bytes = listxattr(path.c_str(), nullptr, 0);
    if (list_bytes <= 0) return;
    std::vector<char> list(static_cast<size_t>(list_bytes));
    const ssize_t listed = listxattr(path.c_str(), list.data(), list.size());
    for (ssize_t offset = 0; offset < listed;) {
        const char* attribute = list.data() + offset;
        offset += static_cast<ssize_t>(std::strlen(attribute)) + 1;
        const ssize_t value_bytes = getxattr(path.c_str(), attribute, nullptr, 0);
        std::vector<char> value(static_cast<size_t>(std::max<ssize_t>(value_bytes, 0)));
        const bool copied = value_bytes >= 0 && getxattr(path.c_str(), attribute, value.data(), value.size()) >= 0 &&
                            fsetxattr(descriptor, attribute, value.data(), value.size(), 0) == 0;
        if (!copied && std::strcmp(attribute, ACCESS_ACL) == 0) fchmod(descriptor, mode & 07707);
    }
}

void open_replacement(const std::string& name, bool exists, const struct stat& existing, OutputFile& output,
                      TemporaryFiles* temporary_files)
{
    const std::filesystem::path final_path = followed_links(name);
    const std::filesystem::path folder = final_path.parent_path();
    const char* folder_name = folder.empty() ? "." : folder.c_str();
    output.folder = open(folder_name, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // A folder the user may enter and write but not list still takes the file.
    if (output.folder < 0) output.folder = open(folder_name, O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (output.folder < 0) return;
    output.final_name = final_path.filename().string();
    const int descriptor = create_temporary_in(output, temporary_files);
    if (descriptor < 0) return;
    if (exists) {
        // The replacement keeps the owner (where the run may give it away) and the permissions
        // of the file it replaces; a run without that right leaves the new file its own.
        static_cast<void>(fchown(descriptor, existing.st_uid, existing.st_gid) == 0);
        fchmod(descriptor, existing.st_mode & 07777);
        copy_attributes(final_path.string(), descriptor, existing.st_mode & 07777);
    }
    output.file.reset(fdopen(descriptor, "wb"));
    if (output.file == nullptr) close(descriptor);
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

// The path with every symbolic link followed, for a name that need not exist.
std::filesystem::path resolved_path(const std::string& name)
{
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(followed_links(name), error);
    const std::filesystem::path resolved = std::filesystem::weakly_canonical(absolute, error);
    return error ? absolute.lexically_normal() : resolved;
}

}  // namespace

void remove_temporary_files(TemporaryFiles& temporary_files)
{
    for (TemporaryFiles::Entry& entry : temporary_files.entries)
        if (entry.state == TemporaryFiles::recorded) unlinkat(entry.folder, entry.name.data(), 0);
}

OutputFile::~OutputFile()
{
    // A replacement that was not put in place goes; the file it was to replace has not been touched.
    file.reset();
    if (!temporary_name.empty()) unlinkat(folder, temporary_name.c_str(), 0);
    forget_temporary(record);
    if (folder >= 0) close(folder);
}

void create_output(const std::string& name, OutputFile& output, TemporaryFiles* temporary_files)
{
    output.name = name;
    struct stat existing {};
    const bool exists = stat(name.c_str(), &existing) == 0;
    if (written_in_place(name, exists, existing)) {
        output.file.reset(std::fopen(name.c_str(), "wb"));
    } else if ((exists && faccessat(AT_FDCWD, name.c_str(), W_OK, AT_EACCESS) == 0) || (!exists && errno == ENOENT)) {
        // A file the user may not write is refused as a write into it would be, though its folder
        // would take a new file in its place.
        open_replacement(name, exists, existing, output, temporary_files);
    }
    if (output.file == nullptr) throw linefill::Error(cannot_write_message(name));
}

void complete_output(OutputFile& output)
{
    const bool replacing = !output.temporary_name.empty();
    bool written = step_result(FinishStep::flush, std::fflush(output.file.get())) == 0;
    if (replacing) written = step_result(FinishStep::sync, fsync(fileno(output.file.get()))) == 0 && written;
    written = step_result(FinishStep::close, std::fclose(output.file.release())) == 0 && written;
    if (!written) throw linefill::Error(cannot_write_message(output.name));
}

void place_output(OutputFile& output)
{
    if (output.temporary_name.empty()) return;
    if (!step_may_go(FinishStep::rename) ||
        renameat(output.folder, output.temporary_name.c_str(), output.folder, output.final_name.c_str()) != 0)
        throw linefill::Error(cannot_write_message(output.name));
    output.temporary_name.clear();
    forget_temporary(output.record);
    fsync(output.folder);
}

void finish_output(OutputFile& output)
{
    complete_output(output);
    place_output(output);
}

void replace_file(const std::string& name, const std::function<bool(std::FILE* file)>& write)
{
    OutputFile output;
    create_output(name, output);
    if (!write(output.file.get())) throw linefill::Error(cannot_write_message(name));
    finish_output(output);
}

bool same_file(const std::string& first, const std::string& second)
{
    struct stat first_status {};
    struct stat second_status {};
    const bool first_exists = stat(first.c_str(), &first_status) == 0;
    const bool second_exists = stat(second.c_str(), &second_status) == 0;
    if (first_exists && second_exists)
        return first_status.st_dev == second_status.st_dev && first_status.st_ino == second_status.st_ino;
    return first_exists == second_exists && resolved_path(first) == resolved_path(second);
}

}  // namespace linefill::detail

// No run loses a byte of a file that was there: a write that fails or is killed half way leaves
// the old output (or the input it was to replace) whole, links stay links, concurrent runs leave
// one complete result. Inputs that claim far more than they hold, endless names, FIFOs and files
// swapped or rewritten between the two opens end with a message, and so does a standard output
// that fails.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/bmp_files.h"
#include "tests/support/named_cases.h"
#include "tests/support/program_in_folder.h"
#include "tests/support/run_binary.h"

using namespace linefill::detail;

namespace {

namespace fs = std::filesystem;

// A ring of one gray around black, with a second gray square inside, side pixels wide.
Bytes drawing(int side, uint8_t gray)
{
    ByteGrid pixels(static_cast<size_t>(side), std::vector<uint8_t>(static_cast<size_t>(side), 0));
    for (int index = 0; index < side; ++index) {
        pixels[0][index] = pixels[side - 1][index] = pixels[index][0] = pixels[index][side - 1] = gray;
        pixels[side / 2][index / 2] = 200;
    }
    return bmp_bytes(pixels);
}

// The hidden temporary files a run may leave beside its output when it is killed.
std::vector<std::string> dot_files(const fs::path& folder)
{
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder))
        if (entry.path().filename().string().starts_with(".")) names.push_back(entry.path().filename().string());
    return names;
}

ProgramRun run_in_shell(const fs::path& folder, const std::string& script, const std::vector<std::string>& names)
{
    ProgramStart start;
    start.arguments = {"-c", script, LINEFILL_BINARY};
    start.arguments.insert(start.arguments.end(), names.begin(), names.end());
    return run_binary("/bin/sh", folder, start);
}

using SafeFiles = ProgramInFolder;

struct FailedWriteCase : NamedCase {
    std::string output_name;
    bool output_exists;
};

class FailedWrite : public ProgramInFolder, public testing::WithParamInterface<FailedWriteCase> {};

// The file size limit stops the write about a third of the way; the limit's signal is ignored
// by the program itself, so the write fails instead of the process.
TEST_P(FailedWrite, LeavesTheOldFileWholeAndNoTemporaryFile)
{
    const FailedWriteCase& example = GetParam();
    write_file(folder / "in.bmp", drawing(300, 90));
    if (example.output_exists) write_file(folder / example.output_name, drawing(250, 40));
    const FolderEntries before = folder_entries(folder);

    const ProgramRun result =
        run_in_shell(folder, "ulimit -f 64 && exec \"$0\" \"$@\"", {"in.bmp", example.output_name});
    EXPECT_EQ(result.exit_status, 1);
    EXPECT_TRUE(result.standard_output.ends_with(SAVE_PROMPT + "Cannot write file...<" + example.output_name + ">\n"));
    EXPECT_EQ(folder_entries(folder), before);
}

INSTANTIATE_TEST_SUITE_P(Outputs, FailedWrite,
                         testing::Values(FailedWriteCase{"over_the_input", "in.bmp", true},
                                         FailedWriteCase{"over_an_earlier_result", "out.bmp", true},
                                         FailedWriteCase{"to_a_new_name", "out.bmp", false}),
                         testing::PrintToStringParamName());

// A tmpfs with room for the input but not for a second copy of it: the disk fills up mid-write.
TEST_F(SafeFiles, AFullDiskLeavesTheInputWhole)
{
    const fs::path mount_point = folder / "small";
    fs::create_directory(mount_point);
    write_file(folder / "original.bmp", drawing(300, 90));
    const std::string script =
        "unshare -m sh -c 'mount -t tmpfs -o size=150k tmpfs \"$1\" 2>/dev/null || exit 99; cp \"$2\" \"$1/in.bmp\"; "
        "\"$0\" \"$1/in.bmp\" \"$1/in.bmp\" >/dev/null; status=$?; cmp -s \"$1/in.bmp\" \"$2\" || exit 98; "
        "[ -z \"$(ls -A \"$1\" | grep -v ^in.bmp$)\" ] || exit 97; exit $status' \"$0\" \"$@\"";
    const ProgramRun result = run_in_shell(folder, script, {mount_point.string(), (folder / "original.bmp").string()});
    if (result.exit_status == 99 || result.exit_status == 127) GTEST_SKIP() << "no tmpfs can be mounted here";
    EXPECT_EQ(result.exit_status, 1) << "98: the input changed, 97: a file was left beside it";
}

TEST_F(SafeFiles, AKilledWriteOverTheInputLeavesTheInputWhole)
{
    const Bytes input = drawing(5000, 90);
    write_file(folder / "in.bmp", input);
    const pid_t process = start_binary(LINEFILL_BINARY, folder, {"in.bmp", "in.bmp"});
    ASSERT_GT(process, 0);
    // Kill the run as soon as its temporary file has bytes in it, or when it ends on its own.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    bool killed = false;
    while (!killed && std::chrono::steady_clock::now() < deadline) {
        for (const std::string& name : dot_files(folder)) {
            std::error_code error;
            if (fs::file_size(folder / name, error) > 0 && !error) {
                kill(process, SIGKILL);
                killed = true;
            }
        }
        if (!killed && kill(process, 0) != 0) break;
    }
    const int status = wait_for_exit(process);
    if (!killed) GTEST_SKIP() << "the run ended (status " << status << ") before its write could be seen";
    EXPECT_EQ(status, 128 + SIGKILL);
    EXPECT_EQ(read_file(folder / "in.bmp"), input);
    EXPECT_LE(dot_files(folder).size(), 1u);
}

TEST_F(SafeFiles, ALinkStaysALinkAndItsTargetIsReplaced)
{
    write_file(folder / "in.bmp", drawing(40, 90));
    fs::create_directory(folder / "results");
    write_file(folder / "results" / "real.bmp", {'o', 'l', 'd'});
    fs::create_symlink("results/real.bmp", folder / "link.bmp");
    chmod((folder / "results" / "real.bmp").c_str(), 0640);

    EXPECT_EQ(run_with_names({"in.bmp", "expected.bmp"}).exit_status, 0);
    EXPECT_EQ(run_with_names({"in.bmp", "link.bmp"}).exit_status, 0);
    EXPECT_TRUE(fs::is_symlink(folder / "link.bmp"));
    EXPECT_EQ(read_file(folder / "results" / "real.bmp"), read_file(folder / "expected.bmp"));
    EXPECT_EQ(fs::status(folder / "results" / "real.bmp").permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EXPECT_TRUE(dot_files(folder).empty());
    EXPECT_TRUE(dot_files(folder / "results").empty());
}

TEST_F(SafeFiles, ConcurrentRunsToOneNameLeaveOneCompleteResult)
{
    constexpr int RUNS = 8;
    std::vector<Bytes> results;
    for (int run_index = 0; run_index < RUNS; ++run_index) {
        const std::string name = "in" + std::to_string(run_index) + ".bmp";
        write_file(folder / name, drawing(600, static_cast<uint8_t>(10 + 20 * run_index)));
        ASSERT_EQ(run_with_names({name, "alone.bmp"}).exit_status, 0);
        results.push_back(read_file(folder / "alone.bmp"));
    }
    std::vector<pid_t> processes;
    for (int run_index = 0; run_index < RUNS; ++run_index)
        processes.push_back(
            start_binary(LINEFILL_BINARY, folder, {"in" + std::to_string(run_index) + ".bmp", "same.bmp"}));
    for (const pid_t process : processes) EXPECT_EQ(wait_for_exit(process), 0);
    const Bytes final_file = read_file(folder / "same.bmp");
    EXPECT_NE(std::find(results.begin(), results.end(), final_file), results.end()) << "a mix of several results";
    EXPECT_TRUE(dot_files(folder).empty());
}

TEST_F(SafeFiles, AFolderWithoutWritePermissionKeepsItsFile)
{
    if (geteuid() == 0) GTEST_SKIP() << "permissions do not hold for root";
    write_file(folder / "in.bmp", drawing(40, 90));
    fs::create_directory(folder / "locked");
    write_file(folder / "locked" / "out.bmp", {'o', 'l', 'd'});
    chmod((folder / "locked").c_str(), 0555);
    const ProgramRun result = run_with_names({"in.bmp", "locked/out.bmp"});
    chmod((folder / "locked").c_str(), 0755);
    EXPECT_EQ(result.exit_status, 1);
    EXPECT_TRUE(result.standard_output.ends_with("Cannot write file...<locked/out.bmp>\n"));
    EXPECT_EQ(read_file(folder / "locked" / "out.bmp"), Bytes({'o', 'l', 'd'}));
}

// Waits until ready() holds; false when the process ended first.
bool wait_until(pid_t process, const std::function<bool()>& ready)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (std::chrono::steady_clock::now() < deadline && kill(process, 0) == 0)
        if (ready()) return true;
    return false;
}

// Stops the process at a moment ready() holds, which it still does once stopped.
bool stop_when(pid_t process, const std::function<bool()>& ready)
{
    const std::string stat_name = "/proc/" + std::to_string(process) + "/stat";
    while (wait_until(process, ready)) {
        kill(process, SIGSTOP);
        std::string state;
        while (state.find(") T") == std::string::npos && state.find(") Z") == std::string::npos) {
            const Bytes stat = read_file(stat_name);
            state.assign(stat.begin(), stat.end());
        }
        if (state.find(") T") != std::string::npos && ready()) return true;
        kill(process, SIGCONT);
    }
    return false;
}

struct SignalCase : NamedCase {
    int signal_number;
    int waiting_at;  // 0 writing the picture, 1 opening the explanation, 2 opening the table
};

class EndingSignal : public ProgramInFolder, public testing::WithParamInterface<SignalCase> {};

// The picture's write is caught while its temporary file is there; the explanation's and the
// table's while the run waits to open a FIFO under their name, the earlier outputs complete in
// their temporary files.
TEST_P(EndingSignal, RemovesTheTemporaryFilesAndEndsTheRunAsTheSignalWould)
{
    const SignalCase& example = GetParam();
    write_file(folder / "in.bmp", drawing(example.waiting_at == 0 ? 4000 : 300, 90));
    write_file(folder / "out.bmp", {'o', 'l', 'd'});
    const std::vector<std::string> names = {"out.bmp", "why.png", "why.csv"};
    if (example.waiting_at > 0) {
        ASSERT_EQ(mkfifo((folder / names[example.waiting_at]).c_str(), 0600), 0);
    }
    const pid_t process =
        start_binary(LINEFILL_BINARY, folder, {"--explain", names[1], "--regions", names[2], "in.bmp", names[0]});
    ASSERT_GT(process, 0);
    const std::string wchan_name = "/proc/" + std::to_string(process) + "/wchan";
    const bool stopped = example.waiting_at > 0
                             ? wait_until(process,
                                          [&] {
                                              const Bytes wchan = read_file(wchan_name);
                                              return std::string(wchan.begin(), wchan.end()) == "wait_for_partner";
                                          })
                             : stop_when(process, [&] {
                                   for (const std::string& name : dot_files(folder))
                                       if (name.starts_with(".out.bmp.")) return true;
                                   return false;
                               });
    if (!stopped) {
        const int status = wait_for_exit(process);
        GTEST_SKIP() << "the run ended (status " << status << ") before it could be stopped in its write";
    }
    EXPECT_EQ(dot_files(folder).size(), static_cast<size_t>(std::max(example.waiting_at, 1)));
    kill(process, example.signal_number);
    kill(process, SIGCONT);
    EXPECT_EQ(wait_for_exit(process), 128 + example.signal_number);
    EXPECT_TRUE(dot_files(folder).empty());
    EXPECT_EQ(read_file(folder / "out.bmp"), Bytes({'o', 'l', 'd'}));
}

INSTANTIATE_TEST_SUITE_P(
    Signals, EndingSignal,
    testing::Values(
        SignalCase{"INT_writing_the_picture", SIGINT, 0}, SignalCase{"INT_opening_the_explanation", SIGINT, 1},
        SignalCase{"INT_opening_the_table", SIGINT, 2}, SignalCase{"TERM_writing_the_picture", SIGTERM, 0},
        SignalCase{"TERM_opening_the_explanation", SIGTERM, 1}, SignalCase{"TERM_opening_the_table", SIGTERM, 2},
        SignalCase{"HUP_writing_the_picture", SIGHUP, 0}, SignalCase{"HUP_opening_the_explanation", SIGHUP, 1},
        SignalCase{"HUP_opening_the_table", SIGHUP, 2}, SignalCase{"QUIT_writing_the_picture", SIGQUIT, 0},
        SignalCase{"QUIT_opening_the_explanation", SIGQUIT, 1}, SignalCase{"QUIT_opening_the_table", SIGQUIT, 2}),
    testing::PrintToStringParamName());

// An extended attribute and an ACL (the POSIX ACL's bytes as the kernel keeps them: a version,
// then tag, permissions and id per entry) go over to the replacement unchanged, and with them
// the mode, whose group bits are the ACL's mask.
TEST_F(SafeFiles, AReplacedFileKeepsItsAttributesAndItsAcl)
{
    write_file(folder / "in.bmp", drawing(40, 90));
    const fs::path target = folder / "out.bmp";
    write_file(target, {'o', 'l', 'd'});
    if (setxattr(target.c_str(), "user.origin", "scanner", 7, 0) != 0)
        GTEST_SKIP() << "this file system takes no extended attributes: " << std::strerror(errno);
    const auto entry = [](uint16_t tag, uint16_t permissions, uint32_t id) {
        Bytes bytes(8, 0);
        put_little_endian(bytes, 0, tag, 2);
        put_little_endian(bytes, 2, permissions, 2);
        put_little_endian(bytes, 4, id, 4);
        return bytes;
    };
    Bytes acl(4, 0);
    put_little_endian(acl, 0, 2, 4);
    for (const Bytes& part : {entry(0x01, 6, 0xffffffff), entry(0x02, 6, 65534), entry(0x04, 4, 0xffffffff),
                              entry(0x10, 6, 0xffffffff), entry(0x20, 0, 0xffffffff)})
        acl.insert(acl.end(), part.begin(), part.end());
    const bool with_acl = setxattr(target.c_str(), "system.posix_acl_access", acl.data(), acl.size(), 0) == 0;
    struct stat before {};
    stat(target.c_str(), &before);

    EXPECT_EQ(run_with_names({"in.bmp", "out.bmp"}).exit_status, 0);
    EXPECT_NE(read_file(target), Bytes({'o', 'l', 'd'}));
    char origin[16] = {};
    EXPECT_EQ(getxattr(target.c_str(), "user.origin", origin, sizeof origin), 7);
    EXPECT_STREQ(origin, "scanner");
    struct stat after {};
    stat(target.c_str(), &after);
    EXPECT_EQ(after.st_mode, before.st_mode);
    if (!with_acl) GTEST_SKIP() << "this file system takes no ACL: " << std::strerror(errno);
    Bytes kept(acl.size() + 16);
    const ssize_t kept_bytes = getxattr(target.c_str(), "system.posix_acl_access", kept.data(), kept.size());
    ASSERT_GE(kept_bytes, 0);
    kept.resize(static_cast<size_t>(kept_bytes));
    EXPECT_EQ(kept, acl);
}

// A file its owner may only read is refused as an unprivileged write into it would be; root
// may write it, so the run goes as another user where the test runs as root.
TEST_F(SafeFiles, AReadOnlyTargetIsRefusedAndKept)
{
    constexpr uid_t NOBODY = 65534;
    const bool as_root = geteuid() == 0;
    if (as_root && access("/usr/bin/setpriv", X_OK) != 0) GTEST_SKIP() << "root, and no setpriv to run as another user";
    write_file(folder / "in.bmp", drawing(40, 90));
    write_file(folder / "out.bmp", {'o', 'l', 'd'});
    chmod((folder / "out.bmp").c_str(), 0444);
    chmod(folder.c_str(), 0777);
    if (as_root) {
        ASSERT_EQ(chown((folder / "out.bmp").c_str(), NOBODY, NOBODY), 0);
    }
    const std::string prefix = as_root ? "exec setpriv --reuid=65534 --regid=65534 --clear-groups " : "exec ";
    const ProgramRun result = run_in_shell(folder, prefix + "\"$0\" in.bmp out.bmp", {});
    if (as_root && result.exit_status == 127) GTEST_SKIP() << "cannot run as another user: " << result.standard_error;
    EXPECT_EQ(result.exit_status, 1) << result.standard_error;
    EXPECT_TRUE(result.standard_output.ends_with(SAVE_PROMPT + "Cannot write file...<out.bmp>\n"));
    EXPECT_EQ(read_file(folder / "out.bmp"), Bytes({'o', 'l', 'd'}));
    EXPECT_TRUE(dot_files(folder).empty());
}

// Standard output redirected to a file: /dev/stdout writes that very file (its inode stays, and
// so does a second link to it), where a rename would have put a new file in its place.
TEST_F(SafeFiles, DevStdoutIsWrittenInPlace)
{
    write_file(folder / "in.bmp", drawing(40, 90));
    write_file(folder / "console.out", {'o', 'l', 'd'});
    fs::create_hard_link(folder / "console.out", folder / "twin.out");
    const ProgramRun result = run_in_shell(folder, "exec \"$0\" in.bmp /dev/stdout >console.out", {});
    EXPECT_EQ(result.exit_status, 0) << result.standard_error;
    EXPECT_TRUE(fs::equivalent(folder / "console.out", folder / "twin.out"));
    EXPECT_GT(fs::file_size(folder / "console.out"), 40u * 40u);
    EXPECT_TRUE(dot_files(folder).empty());
}

// An output name of 4090 bytes, too long for ".NAME.XXXXXX" spelt out beside it.
TEST_F(SafeFiles, AnOutputNameNearTheLengthLimitIsWritten)
{
    write_file(folder / "in.bmp", drawing(40, 90));
    std::string folders;
    while (folders.size() + 201 + std::string("/out.bmp").size() <= 4090) folders += std::string(200, 'd') + "/";
    folders += std::string(4090 - folders.size() - std::string("/out.bmp").size(), 'e');
    const std::string name = folders + "/out.bmp";
    ASSERT_EQ(name.size(), 4090u);
    const std::string script =
        "mkdir -p \"$1\" || exit 99; \"$0\" in.bmp \"$2\" >/dev/null; status=$?; [ -s \"$2\" ] || status=98; "
        "[ -z \"$(ls -A \"$1\" | grep -v '^out.bmp$')\" ] || status=97; rm -rf ddd*; exit $status";
    const ProgramRun result = run_in_shell(folder, script, {folders, name});
    if (result.exit_status == 99) GTEST_SKIP() << "cannot make folders that deep here";
    EXPECT_EQ(result.exit_status, 0) << "98: no output, 97: a file left beside it";
}

struct ClaimCase : NamedCase {
    uint32_t width;
    uint32_t height;
    size_t file_bytes;
    std::string message;  // empty: converted
};

class Claim : public ProgramInFolder, public testing::WithParamInterface<ClaimCase> {};

TEST_P(Claim, FarMoreThanTheFileHoldsIsRefusedBeforeAnyPlane)
{
    const ClaimCase& example = GetParam();
    Bytes bytes = drawing(60, 90);
    put_little_endian(bytes, 18, example.width, 4);
    put_little_endian(bytes, 22, example.height, 4);
    bytes.resize(example.file_bytes, 0);
    write_file(folder / "in.bmp", bytes);
    ProgramStart start;
    start.arguments = {"in.bmp", "out.bmp"};
    const ProgramRun result = run_linefill(folder, start);
    if (example.message.empty()) {
        EXPECT_EQ(result.exit_status, 0);
        EXPECT_TRUE(fs::exists(folder / "out.bmp"));
    } else {
        EXPECT_EQ(result.standard_output, OPEN_PROMPT + example.message);
        EXPECT_EQ(result.exit_status, 1);
        EXPECT_FALSE(fs::exists(folder / "out.bmp"));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Headers, Claim,
    testing::Values(
        ClaimCase{"ten_thousand_square_in_5_kb", 10000, 10000, 5000,
                  "in.bmp is cut short: its header claims 10000 x 10000 pixels, the file holds 3922 of their 100000000 "
                  "bytes.\n"},
        ClaimCase{"forty_thousand_by_twenty_thousand_in_5_kb", 40000, 20000, 5000,
                  "in.bmp is cut short: its header claims 40000 x 20000 pixels, the file holds 3922 of their 800000000 "
                  "bytes.\n"},
        // 5000 x 5000 with a quarter of the rows missing: converted, the missing rows white.
        ClaimCase{"a_quarter_of_the_rows_missing", 5000, 5000, 1078 + 5000 * 3750, ""},
        // 6000 x 6000 in rows of 6000 bytes: with half held, 18000000 pixels are missing, more
        // than 2^24, yet exactly half is converted; one byte less is cut short.
        ClaimCase{"exactly_half_held", 6000, 6000, 1078 + 18000000, ""},
        ClaimCase{
            "one_byte_less_than_half_held", 6000, 6000, 1078 + 17999999,
            "in.bmp is cut short: its header claims 6000 x 6000 pixels, the file holds 17999999 of their 36000000 "
            "bytes.\n"},
        // Less than half held, but only 2^24 pixels missing: converted as before.
        ClaimCase{"small_enough_to_convert", 4096, 4097, 1078 + 4096, ""}),
    testing::PrintToStringParamName());

TEST_F(SafeFiles, AnEndlessNameEndsTheRunAtOnce)
{
    const ProgramRun result = run_in_shell(folder, "exec \"$0\" </dev/zero", {});
    EXPECT_EQ(result.standard_output, OPEN_PROMPT + "Cannot open file...<>\n");
    EXPECT_EQ(result.exit_status, 1);
}

TEST_F(SafeFiles, AFifoAsInputIsNoBitmapAndDoesNotWait)
{
    ASSERT_EQ(mkfifo((folder / "pipe.bmp").c_str(), 0600), 0);
    const ProgramRun result = run_with_names({"pipe.bmp", "out.bmp"});
    EXPECT_EQ(result.standard_output, OPEN_PROMPT + "pipe.bmp is not a bitmap file.\n");
    EXPECT_EQ(result.exit_status, 1);
    EXPECT_FALSE(fs::exists(folder / "out.bmp"));
}

// The input draws a warning between the two opens; with standard error a full pipe, the run
// stops in that write until the test has changed the file and starts to read.
void change_the_input_between_the_opens(const fs::path& folder, const std::function<void()>& change,
                                        std::string& standard_output, int& status)
{
    Bytes input = drawing(40, 90);
    put_little_endian(input, 28, 24, 2);
    write_file(folder / "in.bmp", input);
    // Written an hour ago, so that a rewrite shows in the file's times however coarse the clock.
    const timespec an_hour_ago[2] = {{time(nullptr) - 3600, 0}, {time(nullptr) - 3600, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, (folder / "in.bmp").c_str(), an_hour_ago, 0), 0);

    int errors[2];
    ASSERT_EQ(pipe2(errors, O_CLOEXEC), 0);
    fcntl(errors[1], F_SETFL, O_NONBLOCK);
    const std::vector<char> filler(4096, 'x');
    while (write(errors[1], filler.data(), filler.size()) > 0) {}
    fcntl(errors[1], F_SETFL, 0);
    const fs::path transcript = folder.parent_path() / (folder.filename().string() + ".out");
    const int output = open(transcript.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const pid_t process = start_binary(LINEFILL_BINARY, folder, {"in.bmp", "out.bmp"}, output, errors[1]);
    close(errors[1]);
    close(output);
    ASSERT_GT(process, 0);

    // The first open has happened once the process holds the file open.
    const fs::path input_path = fs::canonical(folder / "in.bmp");
    bool opened = false;
    for (int attempt = 0; attempt < 20000 && !opened; ++attempt) {
        std::error_code error;
        for (const auto& entry : fs::directory_iterator("/proc/" + std::to_string(process) + "/fd", error))
            if (fs::read_symlink(entry.path(), error) == input_path) opened = true;
        if (!opened) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_TRUE(opened);
    // Holding the file open is not yet having looked at it: the change must wait until the run
    // is stopped in its write of the warning, after the first open has taken the file's measure.
    bool writing = false;
    for (int attempt = 0; attempt < 20000 && !writing; ++attempt) {
        const Bytes waiting_in = read_file("/proc/" + std::to_string(process) + "/wchan");
        writing = std::string(waiting_in.begin(), waiting_in.end()).find("pipe_write") != std::string::npos;
        if (!writing) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_TRUE(writing);
    change();
    std::vector<char> drained(65536);
    while (read(errors[0], drained.data(), drained.size()) > 0) {}
    close(errors[0]);
    status = wait_for_exit(process);
    const Bytes printed = read_file(transcript);
    standard_output.assign(printed.begin(), printed.end());
    fs::remove(transcript);
}

TEST_F(SafeFiles, AFileReplacedCutOrRewrittenBetweenTheTwoOpensIsRefused)
{
    const std::vector<std::pair<const char*, std::function<void()>>> changes = {
        {"replaced",
         [this] {
             write_file(folder / "other.bmp", drawing(40, 120));
             fs::rename(folder / "other.bmp", folder / "in.bmp");
         }},
        {"cut", [this] { fs::resize_file(folder / "in.bmp", 2000); }},
        {"rewritten in place with the same size", [this] { write_file(folder / "in.bmp", drawing(40, 120)); }},
    };
    for (const auto& [name, change] : changes) {
        std::string standard_output;
        int status = -1;
        change_the_input_between_the_opens(folder, change, standard_output, status);
        EXPECT_EQ(standard_output, OPEN_PROMPT + "Cannot open file...<in.bmp>\n") << name;
        EXPECT_EQ(status, 1) << name;
        EXPECT_FALSE(fs::exists(folder / "out.bmp")) << name;
    }
}

struct LostOutputCase : NamedCase {
    StandardOutput standard_output;
    std::string error;
};

class LostOutput : public ProgramInFolder, public testing::WithParamInterface<LostOutputCase> {};

TEST_P(LostOutput, StillWritesThePictureThenEndsWithStatus1)
{
    write_file(folder / "in.bmp", drawing(40, 90));
    EXPECT_EQ(run_with_names({"in.bmp", "expected.bmp"}).exit_status, 0);
    ProgramStart start;
    start.arguments = {"in.bmp", "out.bmp"};
    start.standard_output = GetParam().standard_output;
    const ProgramRun result = run(start, "linefill: standard output: " + GetParam().error + "\n");
    EXPECT_EQ(result.exit_status, 1);
    EXPECT_EQ(read_file(folder / "out.bmp"), read_file(folder / "expected.bmp"));
}

INSTANTIATE_TEST_SUITE_P(Outputs, LostOutput,
                         testing::Values(LostOutputCase{"closed_pipe", StandardOutput::broken_pipe, "Broken pipe"},
                                         LostOutputCase{"full_device", StandardOutput::full_device,
                                                        "No space left on device"}),
                         testing::PrintToStringParamName());

}  // namespace

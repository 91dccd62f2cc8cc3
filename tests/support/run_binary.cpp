// Starts the program with posix_spawn on three pipes and feeds and drains them with poll until
// it has exited or the time is up; see run_binary.h.
#include "tests/support/run_binary.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <vector>

#include "common/memory.h"
#include "common/strips.h"
#include "library/pipeline.h"
#include "linefill/linefill.h"
#include "regions/zero_regions.h"

// Runs a program as a child process, either to its end with its streams captured or in the
// background for a test to wait on. A captured run makes the pipes, describes the child's
// descriptors and signals to posix_spawn, closes its own copies of the child's ends, then moves
// bytes with poll until both outputs end or the deadline passes, and last reaps the child. The
// linefill runs are thin layers that choose the binary and its arguments. A descriptor of -1 means
// closed throughout, and the order of closes decides whether either side sees the end of a stream.
extern char** environ;

namespace linefill::detail {

namespace {

// Both ends stay -1 when the pipe could not be made, the value close_if_open skips.
struct Pipe {
    int read_end = -1;
    int write_end = -1;
};

// Close-on-exec keeps the raw pipe ends out of the child, which gets only the copies dup2 makes.
// Without it the child would hold the write end of its own input and never see that input end.
Pipe open_pipe()
{
    int ends[2] = {-1, -1};
    if (pipe2(ends, O_CLOEXEC) != 0) return {};
    return {ends[0], ends[1]};
}

// Resetting to -1 makes a second call harmless, and also takes the descriptor out of the poll set
// and ends the loop in run_binary.
void close_if_open(int& descriptor)
{
    if (descriptor >= 0) close(descriptor);
    descriptor = -1;
}

// Reads what is there into text; false once the other side has closed.
bool drain(int descriptor, std::string& text)
{
    char buffer[65536];
    const ssize_t got = read(descriptor, buffer, sizeof buffer);
    if (got > 0) text.append(buffer, static_cast<size_t>(got));
    // An interrupted or not yet ready read counts as still open; a return of 0, the end of the
    // stream, or another error does not.
    return got > 0 || (got < 0 && (errno == EINTR || errno == EAGAIN));
}

// Follows the shell's convention for signals: a program killed by SIGKILL, number 9, gives 137. A
// status that is neither an exit nor a signal gives -1.
int status_of(int wait_status)
{
    if (WIFEXITED(wait_status)) return WEXITSTATUS(wait_status);
    if (WIFSIGNALED(wait_status)) return 128 + WTERMSIG(wait_status);
    return -1;
}

}  // namespace

ProgramRun run_binary(const std::string& binary, const std::filesystem::path& working_folder, const ProgramStart& start)
{
    const std::optional<std::string>& standard_input = start.standard_input;
    // A program that exits before reading all its input must not take the test down with it.
    signal(SIGPIPE, SIG_IGN);

    ProgramRun run;
    Pipe input = open_pipe();
    Pipe output = open_pipe();
    Pipe errors = open_pipe();
    int closed_after_spawn = -1;

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The copy dup2 makes does not inherit close-on-exec, so it survives into the program while
    // the original goes.
    if (standard_input) posix_spawn_file_actions_adddup2(&actions, input.read_end, STDIN_FILENO);
    else posix_spawn_file_actions_addclose(&actions, STDIN_FILENO);
    if (start.standard_output == StandardOutput::captured) {
        posix_spawn_file_actions_adddup2(&actions, output.write_end, STDOUT_FILENO);
    } else if (start.standard_output == StandardOutput::full_device) {
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/full", O_WRONLY, 0);
    } else {
        // Every write to this pipe fails: its only reader is closed before the program starts.
        Pipe abandoned = open_pipe();
        close_if_open(abandoned.read_end);
        posix_spawn_file_actions_adddup2(&actions, abandoned.write_end, STDOUT_FILENO);
        // The write end has to stay open here until the spawn has copied it.
        closed_after_spawn = abandoned.write_end;
    }
    posix_spawn_file_actions_adddup2(&actions, errors.write_end, STDERR_FILENO);
    posix_spawn_file_actions_addchdir_np(&actions, working_folder.c_str());

    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t default_signals;
    sigemptyset(&default_signals);
    // An ignored signal stays ignored across exec, so SIGPIPE is put back to its default for the
    // child. A program that writes to the broken pipe then meets the signal as it would from a
    // shell.
    sigaddset(&default_signals, SIGPIPE);
    posix_spawnattr_setsigdefault(&attributes, &default_signals);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);

    std::vector<char*> arguments{const_cast<char*>(binary.c_str())};
    for (const std::string& argument : start.arguments) arguments.push_back(const_cast<char*>(argument.c_str()));
    arguments.push_back(nullptr);
    pid_t child = -1;
    const int spawn_error = posix_spawn(&child, binary.c_str(), &actions, &attributes, arguments.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    // These copies must go before the loop: while this process holds a write end of output or
    // errors, reading that pipe never reports its end, and the loop would run until the timeout.
    close_if_open(closed_after_spawn);
    if (start.standard_output != StandardOutput::captured) close_if_open(output.read_end);
    close_if_open(input.read_end);
    close_if_open(output.write_end);
    close_if_open(errors.write_end);
    // posix_spawn returns the error number itself, not through errno. The run then keeps exit
    // status -1, and the reason stands in standard_error, where a test's comparison shows it.
    if (spawn_error != 0) {
        run.standard_error = std::string("cannot start ") + binary + ": " + std::strerror(spawn_error);
        close_if_open(input.write_end);
        close_if_open(output.read_end);
        close_if_open(errors.read_end);
        return run;
    }

    const std::string typed = standard_input.value_or("");
    size_t typed_sent = 0;
    // With nothing to type, closing at once gives the program end of input. Otherwise the write
    // must not block: a program stuck on a full output pipe would stop reading, and both sides
    // would wait for each other.
    if (typed.empty()) close_if_open(input.write_end);
    else fcntl(input.write_end, F_SETFL, O_NONBLOCK);

    const auto deadline = std::chrono::steady_clock::now() + start.timeout;
    // The loop ends when both outputs are closed, not when all input is sent; input the program
    // never read is dropped.
    while (output.read_end >= 0 || errors.read_end >= 0) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            run.timed_out = true;
            kill(child, SIGKILL);
            break;
        }
        // poll passes over an entry whose descriptor is negative and leaves its revents 0, so
        // closed pipes can keep their places in the array.
        pollfd watched[3] = {{output.read_end, POLLIN, 0}, {errors.read_end, POLLIN, 0}, {input.write_end, POLLOUT, 0}};
        // The wait is at most the time left; an interrupted one goes round again with that time
        // worked out anew.
        if (poll(watched, 3, static_cast<int>(left.count())) < 0 && errno != EINTR) break;
        // Any event leads to a read, a hang-up too, since bytes may still lie in the pipe after
        // the writer has gone. Only the read that finds none closes it.
        if (watched[0].revents != 0 && !drain(output.read_end, run.standard_output)) close_if_open(output.read_end);
        if (watched[1].revents != 0 && !drain(errors.read_end, run.standard_error)) close_if_open(errors.read_end);
        if (watched[2].revents & (POLLERR | POLLHUP)) close_if_open(input.write_end);
        else if (watched[2].revents & POLLOUT) {
            const ssize_t sent = write(input.write_end, typed.data() + typed_sent, typed.size() - typed_sent);
            // A write may take only part of the bytes, so the next one starts at typed_sent.
            // Closing once all are sent is what tells the program its input is over.
            if (sent > 0) typed_sent += static_cast<size_t>(sent);
            if (typed_sent == typed.size() || (sent < 0 && errno != EAGAIN && errno != EINTR))
                close_if_open(input.write_end);
        }
    }
    // Closed before the wait, so that a program still reading its input meets the end of it.
    close_if_open(input.write_end);
    close_if_open(output.read_end);
    close_if_open(errors.read_end);

    run.exit_status = wait_for_exit(child);
    return run;
}

// Returns -1 if the program cannot be started. Descriptors passed in stay open in this process and
// remain the caller's to close; a started process has to be reaped, for which wait_for_exit
// serves.
pid_t start_binary(const std::string& binary, const std::filesystem::path& working_folder,
                   const std::vector<std::string>& arguments, int stdout_descriptor, int stderr_descriptor,
                   int stdin_descriptor)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (stdin_descriptor >= 0) posix_spawn_file_actions_adddup2(&actions, stdin_descriptor, STDIN_FILENO);
    else posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    if (stdout_descriptor >= 0) posix_spawn_file_actions_adddup2(&actions, stdout_descriptor, STDOUT_FILENO);
    else posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    if (stderr_descriptor >= 0) posix_spawn_file_actions_adddup2(&actions, stderr_descriptor, STDERR_FILENO);
    else posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addchdir_np(&actions, working_folder.c_str());
    std::vector<char*> argument_pointers{const_cast<char*>(binary.c_str())};
    for (const std::string& argument : arguments) argument_pointers.push_back(const_cast<char*>(argument.c_str()));
    argument_pointers.push_back(nullptr);
    pid_t child = -1;
    if (posix_spawn(&child, binary.c_str(), &actions, nullptr, argument_pointers.data(), environ) != 0) child = -1;
    posix_spawn_file_actions_destroy(&actions);
    return child;
}

// Blocks until the process ends, retrying when a signal interrupts the wait. It gives -1 if there
// is no such child, for instance one already reaped.
int wait_for_exit(pid_t process)
{
    int wait_status = 0;
    while (waitpid(process, &wait_status, 0) < 0) {
        if (errno != EINTR) return -1;
    }
    return status_of(wait_status);
}

ProgramRun run_linefill(const std::filesystem::path& working_folder, const ProgramStart& start)
{
    return run_binary(LINEFILL_BINARY, working_folder, start);
}

bool largest_picture_refused()
{
#ifdef __SANITIZE_ADDRESS__
    // Asks the same memory estimate for the largest sides, with the thread count and free memory
    // of this machine, so the answer can change from one run to the next.
    return !memory_can_hold(run_memory_bytes(LARGEST_SIDE, LARGEST_SIDE, available_thread_count(),
                                             max_region_count(LARGEST_SIDE, LARGEST_SIDE), false));
#else
    return true;
#endif
}

ProgramRun run_linefill_in_16_gib(const std::filesystem::path& working_folder, const ProgramStart& start)
{
#ifdef __SANITIZE_ADDRESS__
    return run_linefill(working_folder, start);
#else
    ProgramStart limited = start;
    // prlimit sets the limit and then replaces itself with the program, so the process id, the
    // exit status and a kill at the timeout all concern linefill itself. The shift is done in 64
    // bits, as 16 << 30 = 17179869184 does not fit an int.
    limited.arguments = {"--data=" + std::to_string(uint64_t{16} << 30), LINEFILL_BINARY};
    limited.arguments.insert(limited.arguments.end(), start.arguments.begin(), start.arguments.end());
    return run_binary("/usr/bin/prlimit", working_folder, limited);
#endif
}

}  // namespace linefill::detail

// Runs one program with its standard input from a file and its standard output discarded, and
// prints the wall time in nanoseconds, the child's peak resident memory in bytes and its exit
// status: measure_run ANSWERS PROGRAM [ARGUMENTS...].
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: measure_run ANSWERS PROGRAM [ARGUMENTS...]\n");
        return 2;
    }
    const int answers = open(argv[1], O_RDONLY);
    const int discard = open("/dev/null", O_WRONLY);
    if (answers < 0 || discard < 0) {
        std::fprintf(stderr, "measure_run: cannot open %s or /dev/null\n", argv[1]);
        return 2;
    }
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = fork();
    if (child == 0) {
        dup2(answers, STDIN_FILENO);
        dup2(discard, STDOUT_FILENO);
        execv(argv[2], argv + 2);
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    if (child < 0 || wait4(child, &status, 0, &usage) != child) {
        std::fprintf(stderr, "measure_run: cannot run %s\n", argv[2]);
        return 2;
    }
    const auto elapsed = std::chrono::steady_clock::now() - start;
    const long long wall_ns = std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed).count();
    // Linux gives the peak resident set in kibibytes.
    const long long peak_bytes = static_cast<long long>(usage.ru_maxrss) * 1024;
    std::printf("%lld %lld %d\n", wall_ns, peak_bytes, WIFEXITED(status) ? WEXITSTATUS(status) : 128);
    return 0;
}

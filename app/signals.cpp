// A handler for the signals that end a run: it removes the temporary files recorded in the
// console's table, which it may do in a signal handler (unlinkat of names written beforehand),
// then gives the signal back its default action and raises it again, so the status the shell
// sees is the signal's own.
#include "app/signals.h"

#include <csignal>

#include "app/run_state.h"

namespace {

constexpr int ENDING_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

extern "C" void remove_temporary_files_and_end(int signal_number)
{
    linefill::detail::remove_temporary_files(temporary_files);
    std::signal(signal_number, SIG_DFL);
    // Blocked while this handler runs; delivered with its default action once it returns.
    std::raise(signal_number);
}

}  // namespace

void remove_temporary_files_on_signals()
{
    struct sigaction action {};
    action.sa_handler = remove_temporary_files_and_end;
    sigfillset(&action.sa_mask);
    for (const int signal_number : ENDING_SIGNALS) {
        // A signal the run was started to ignore (nohup, a background job) stays ignored.
        struct sigaction previous {};
        sigaction(signal_number, nullptr, &previous);
        if (previous.sa_handler != SIG_IGN) sigaction(signal_number, &action, nullptr);
    }
}

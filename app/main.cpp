// The console program: one start converts one picture. It takes the names from the command line
// or has the dialogue ask for them, and runs the library's conversion over its process-wide
// values: the input read, the stages run once each in the fixed order while their report lines
// go to standard output, the result written and the three files closed, then the explanation
// files asked for. Every stage that can runs in strips of rows on as many threads as the process
// may use. A failure is its message and status 1.
#include <csignal>
#include <cstdio>
#include <new>

#include "app/command_line.h"
#include "app/console.h"
#include "app/dialogue.h"
#include "app/progress.h"
#include "app/run_state.h"
#include "app/signals.h"
#include "common/errors.h"
#include "common/memory.h"
#include "common/strips.h"
#include "library/conversion.h"

int main(int argument_count, char** arguments)
{
    const CommandLine command_line = take_command_line(argument_count, arguments);
    if (command_line == CommandLine::finished) return 0;
    if (command_line == CommandLine::misused) return 2;
    // A closed pipe on standard output or a file size limit is reported like any failed write,
    // instead of ending the run before the picture is safe.
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
    linefill::detail::map_large_blocks_apart();
    remove_temporary_files_on_signals();
    start_console();
    thread_count = linefill::detail::available_thread_count();

    linefill::detail::RunFiles files{file_name,  image_width, image_height,     input_identity, probe_file,
                                     pixel_file, output_file, &temporary_files, input_header};
    linefill::detail::FileDialogue dialogue = console_dialogue();
    // The progress line is cleared however the run ends, before its last lines on standard error.
    start_progress();
    try {
        linefill::detail::convert_file(files, dialogue, thread_count, conversion_request, nullptr);
    } catch (const linefill::Error& error) {
        clear_progress();
        fail_with(error.what());
    } catch (const linefill::detail::StoppedByWarnings& stop) {
        clear_progress();
        // Nothing was written: the picture drew warnings and --strict asked for none.
        std::fprintf(stderr, "linefill: %s: not converted: %d warning%s and --strict\n", file_name.c_str(),
                     stop.warning_count, stop.warning_count == 1 ? "" : "s");
        stop_console();
        return 3;
    } catch (const std::bad_alloc&) {
        clear_progress();
        // Memory refused outside the stages (a name, a warning) ends the run as theirs does.
        fail_with(linefill::detail::not_enough_memory_message(file_name, image_width, image_height));
    }

    clear_progress();
    stop_console();
    return report_console_failure() ? 1 : 0;
}

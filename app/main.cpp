// The console program: one start converts one picture. It takes the names from the command line
// or has the dialogue ask for them, reads the input, allocates the planes, has the library run
// every image stage once in the fixed order while their report lines go to standard output,
// writes the result and closes the three files, then writes the explanation files asked for.
// Every stage that can runs in strips of rows on as many threads as the process may use. A
// failure is its message and status 1.
#include <csignal>
#include <optional>
#include <string>

#include "app/command_line.h"
#include "app/console.h"
#include "app/dialogue.h"
#include "app/pipeline.h"
#include "app/run_state.h"
#include "common/report.h"
#include "common/strips.h"
#include "explain/explanation.h"

int main(int argument_count, char** arguments)
{
    const CommandLine command_line = take_command_line(argument_count, arguments);
    if (command_line == CommandLine::finished) return 0;
    if (command_line == CommandLine::misused) return 2;
    // A closed pipe on standard output or a file size limit is reported like any failed write,
    // instead of ending the run before the picture is safe.
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
    start_console();
    thread_count = available_thread_count();

    read_bitmap_header();

    ReportLines report;
    report.take_line = write_console;
    const bool explain = explanation_asked(explanation_files);
    // The explanation is coloured from the planes, so they outlive the output picture.
    std::optional<RunPlanes> planes;
    ExplainedRun explained;
    const std::string input_name = file_name;
    run_or_fail(file_name, [&] {
        planes.emplace(image_height, image_width);
        read_bitmap_pixels(file_name, planes->source_plane.plane, image_height, image_width, thread_count);
        run_image_stages(*planes, image_height, image_width, thread_count, report, nullptr,
                         explain ? &explained : nullptr);
        write_bitmap(file_name, planes->fill_plane.plane, image_height, image_width, thread_count);
    });
    close_files();
    // file_name holds the output name by now; a memory failure names the picture.
    if (explain) run_or_fail(input_name, [&] { write_explanation_files(explained, explanation_files, thread_count); });
    planes.reset();

    stop_console();
    return report_console_failure() ? 1 : 0;
}

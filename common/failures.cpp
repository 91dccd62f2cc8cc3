// Failure messages go through formatted printing on standard output, never standard error, so a
// transcript of the console shows exactly what the user saw.
#include "common/failures.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/console.h"
#include "common/run_state.h"

namespace {

[[noreturn]] void end_run()
{
    note_console_failure();
    report_console_failure();
    std::exit(1);
}

}  // namespace

void fail_cannot_open()
{
    std::printf("Cannot open file...<%s>\n", file_name.c_str());
    end_run();
}

void fail_not_a_bitmap()
{
    if (probe_file != nullptr) std::fclose(probe_file);
    probe_file = nullptr;
    std::printf("%s is not a bitmap file.\n", file_name.c_str());
    end_run();
}

void fail_cannot_write()
{
    // A half-written replacement goes; the file it was to replace has not been touched.
    if (!output_temporary_name.empty()) {
        if (output_file != nullptr) std::fclose(output_file);
        output_file = nullptr;
        unlink(output_temporary_name.c_str());
        output_temporary_name.clear();
    }
    std::printf("Cannot write file...<%s>\n", file_name.c_str());
    end_run();
}

void fail_not_enough_memory()
{
    std::printf("Not enough memory for a picture of %d x %d pixels...<%s>\n", image_width, image_height,
                file_name.c_str());
    end_run();
}

void fail_too_many_regions()
{
    std::printf("Too many regions to number exactly in a picture of %d x %d pixels...<%s>\n", image_width,
                image_height, file_name.c_str());
    end_run();
}

void fail_cut_short(int64_t bytes_held, int64_t bytes_claimed)
{
    std::printf("%s is cut short: its header claims %d x %d pixels, the file holds %lld of their %lld bytes.\n",
                file_name.c_str(), image_width, image_height, static_cast<long long>(bytes_held),
                static_cast<long long>(bytes_claimed));
    end_run();
}

bool report_console_failure()
{
    if (console_write_error == 0) return false;
    std::fprintf(stderr, "linefill: standard output: %s\n", std::strerror(console_write_error));
    return true;
}

// Failure messages go through formatted printing on standard output, never standard error, so a
// transcript of the console shows exactly what the user saw.
#include "common/failures.h"

#include <cstdio>
#include <cstdlib>

#include "common/run_state.h"

namespace {

[[noreturn]] void end_run()
{
    std::fflush(stdout);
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
    std::fclose(probe_file);
    probe_file = nullptr;
    std::printf("%s is not a bitmap file.\n", file_name.c_str());
    end_run();
}

void fail_cannot_write()
{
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

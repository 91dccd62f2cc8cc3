// Runs every stage once on one input file, through the run's own stage table and on its planes,
// and prints each stage's nanoseconds per pixel, so that the benchmark script's per-stage
// figures come from the real stages: stage_times INPUT OUTPUT [THREADS]; the stages that work in
// strips use THREADS threads, by default as many as linefill would. Then the parts of the
// explanation, each beside the stage it follows, and the writing of its PNG and CSV next to
// OUTPUT.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench/drawings.h"
#include "common/strips.h"
#include "explain/explanation.h"
#include "library/pipeline.h"
#include "pictures/bitmap_reader.h"
#include "pictures/bitmap_writer.h"

using namespace linefill::detail;

namespace {

using Clock = std::chrono::steady_clock;

double pixel_count = 1.0;

void report(const char* stage, Clock::time_point start)
{
    const double nanoseconds = std::chrono::duration<double, std::nano>(Clock::now() - start).count();
    std::printf("%s %.3f\n", stage, nanoseconds / pixel_count);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3 && argc != 4) {
        std::fprintf(stderr, "usage: stage_times INPUT OUTPUT [THREADS]\n");
        return 2;
    }
    std::FILE* input = std::fopen(argv[1], "rb");
    int32_t image_height = 0;
    int32_t image_width = 0;
    if (input == nullptr || read_header_fields(input, image_width, image_height) != HeaderResult::dimensions_read) {
        std::fprintf(stderr, "stage_times: %s is no readable bitmap\n", argv[1]);
        return 1;
    }
    std::fclose(input);
    const int32_t thread_count = argc == 4 ? std::max(1, std::atoi(argv[3])) : available_thread_count();
    pixel_count = std::max(1.0, static_cast<double>(image_height) * image_width);

    RunPlanes planes(image_height, image_width);
    ReportLines stage_report = discarded_report();

    auto start = Clock::now();
    std::FILE* pixels = std::fopen(argv[1], "rb");
    read_pixel_rows(pixels, planes.source_plane.plane, image_height, image_width, thread_count);
    report("read_pixel_rows", start);
    std::fclose(pixels);

    // Every stage of the run's own table, the explanation's among them, timed as it ends.
    ExplainedRun explained;
    start = Clock::now();
    const int32_t max_label = run_image_stages(planes, image_height, image_width, thread_count, stage_report, nullptr,
                                               &explained, false, [&](const Stage& stage, const StageWork&) {
                                                   report(stage.name, start);
                                                   start = Clock::now();
                                               });

    start = Clock::now();
    std::FILE* output = std::fopen(argv[2], "wb");
    if (output == nullptr ||
        !write_bitmap_bytes(output, planes.fill_plane.plane, image_height, image_width, thread_count) ||
        std::fclose(output) != 0) {
        std::fprintf(stderr, "stage_times: cannot write %s\n", argv[2]);
        return 1;
    }
    report("write_bitmap_bytes", start);

    const std::string output_name = argv[2];
    // Both files are written and completed on disk; left unplaced, they go with their outputs.
    OutputFile picture_file;
    OutputFile table_file;
    start = Clock::now();
    write_explanation_files(explained, {output_name + ".png", ""}, thread_count, picture_file, table_file, nullptr);
    report("explain_png", start);
    start = Clock::now();
    write_explanation_files(explained, {"", output_name + ".csv"}, thread_count, picture_file, table_file, nullptr);
    report("explain_csv", start);

    std::printf("regions %d\n", max_label);
    return 0;
}

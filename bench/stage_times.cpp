// Runs every stage once on one input file, in the driver's order and on the driver's planes,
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
#include "bitmap/bitmap_reader.h"
#include "bitmap/bitmap_writer.h"
#include "common/constants.h"
#include "common/plane.h"
#include "common/strips.h"
#include "explain/explanation.h"
#include "fill/gap_fill.h"
#include "fill/region_fill.h"
#include "regions/contours.h"
#include "regions/region_values.h"
#include "regions/zero_regions.h"

namespace {

using Clock = std::chrono::steady_clock;

double pixel_count = 1.0;

void report(const char* stage, Clock::time_point start)
{
    const double nanoseconds = std::chrono::duration<double, std::nano>(Clock::now() - start).count();
    std::printf("%s %.3f\n", stage, nanoseconds / pixel_count);
}

Plane allocate_or_exit(int32_t image_height, int32_t image_width)
{
    Plane plane = allocate_plane(image_height, image_width);
    if (plane == nullptr) {
        std::fprintf(stderr, "stage_times: no memory for %d x %d pixels\n", image_width, image_height);
        std::exit(1);
    }
    return plane;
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

    Plane source_plane = allocate_or_exit(image_height, image_width);
    Plane provisional_labels = allocate_or_exit(image_height, image_width);
    Plane label_plane = allocate_or_exit(image_height, image_width);
    Plane fill_plane = allocate_or_exit(image_height, image_width);

    ReportLines stage_report = discarded_report();

    auto start = Clock::now();
    std::FILE* pixels = std::fopen(argv[1], "rb");
    read_pixel_rows(pixels, source_plane, image_height, image_width, thread_count);
    report("read_pixel_rows", start);
    std::fclose(pixels);

    start = Clock::now();
    label_zero_regions(source_plane, provisional_labels, label_plane, image_height, image_width, thread_count,
                       stage_report);
    clear_frame(label_plane, image_height, image_width);
    report("label_zero_regions", start);

    start = Clock::now();
    BoundaryHistogram boundary_histogram;
    const int32_t max_label = trace_contours(label_plane, source_plane, image_height, image_width, boundary_histogram,
                                             thread_count, stage_report);
    report("trace_contours", start);

    start = Clock::now();
    const int32_t entries = region_table_entries(max_label);
    auto* mf_region = static_cast<float*>(std::malloc(static_cast<size_t>(entries) * sizeof(float)));
    select_region_values(boundary_histogram, max_label, mf_region, stage_report);
    release_boundary_histogram(boundary_histogram);
    report("select_region_values", start);

    start = Clock::now();
    ExplainedRun explained;
    tally_contours(explained, label_plane, source_plane, image_height, image_width, mf_region, max_label, thread_count);
    report("explain_tally", start);

    start = Clock::now();
    fill_regions(label_plane, fill_plane, image_height, image_width, mf_region, max_label, thread_count, stage_report);
    report("fill_regions", start);

    start = Clock::now();
    merge_and_fill_gaps(source_plane, fill_plane, image_height, image_width, thread_count);
    report("merge_and_fill_gaps", start);

    start = Clock::now();
    finish_explanation(explained, source_plane, fill_plane, thread_count);
    report("explain_scan", start);

    start = Clock::now();
    std::FILE* output = std::fopen(argv[2], "wb");
    if (output == nullptr || !write_bitmap_bytes(output, fill_plane, image_height, image_width, thread_count) ||
        std::fclose(output) != 0) {
        std::fprintf(stderr, "stage_times: cannot write %s\n", argv[2]);
        return 1;
    }
    report("write_bitmap_bytes", start);

    const std::string output_name = argv[2];
    start = Clock::now();
    write_explanation_files(explained, {output_name + ".png", ""}, thread_count);
    report("explain_png", start);
    start = Clock::now();
    write_explanation_files(explained, {"", output_name + ".csv"}, thread_count);
    report("explain_csv", start);
    std::remove((output_name + ".png").c_str());
    std::remove((output_name + ".csv").c_str());

    std::printf("regions %d\n", max_label);

    release_plane(source_plane, image_height);
    release_plane(provisional_labels, image_height);
    release_plane(label_plane, image_height);
    release_plane(fill_plane, image_height);
    std::free(mf_region);
    return 0;
}

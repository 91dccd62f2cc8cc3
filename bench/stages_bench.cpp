// One Google Benchmark per stage on each benchmark picture, every stage given the planes the
// stages before it produced, as in a real run. Each reports per_pixel, its time a pixel, so that
// pictures of different sizes and shapes compare directly; the stages that work in strips run on
// 1, 4 and all threads (the argument).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/drawings.h"
#include "common/constants.h"
#include "common/plane.h"
#include "common/strips.h"
#include "fill/gap_fill.h"
#include "fill/region_fill.h"
#include "library/pipeline.h"
#include "pictures/bitmap_reader.h"
#include "pictures/bitmap_writer.h"
#include "regions/contours.h"
#include "regions/region_values.h"
#include "regions/zero_regions.h"

using namespace linefill::detail;

namespace {

// prepare does not look at what drawing_size returns, so each name here must be one that
// drawing_size and draw_named know. main walks this list in its outer loop.
const char* const PICTURES[] = {"page-1", "page-16", "spiral", "grid", "runs"};

// Everything the stages hand on for one picture. Only one picture is held at a time: the
// 16-megapixel ones take half a gigabyte each.
struct PreparedPicture {
    // The key by which prepare recognises the picture it already holds; empty while none is
    // prepared.
    std::string name;
    int32_t height = 0;
    int32_t width = 0;
    std::string input_path;
    std::string output_path;
    SamplePlane source = nullptr;          // as read from the file; never changed
    LabelPlane labels = nullptr;           // after labelling and clearing the frame
    SamplePlane painted = nullptr;         // after region fill
    LabelPlane scratch_labels = nullptr;   // labelling's output, overwritten per iteration
    SamplePlane scratch_source = nullptr;  // the planes the overlay overwrites, renewed per iteration
    SamplePlane scratch_fill = nullptr;
    BoundaryHistogram boundary_histogram;
    // Labels run from 0 to max_label, so a table indexed by label needs max_label + 1 entries.
    int32_t max_label = 0;
    // Holds region_table_entries(max_label) values. bench_select_region_values takes the size of
    // its own output table from it, and bench_fill_regions paints from it.
    std::vector<float> mf_region;
};

// Shared by every benchmark below. prepare hands out a reference to this one object, so its
// contents change as soon as another picture is asked for.
PreparedPicture prepared;

// Runs `call` with the stages' reports formatted and written to nowhere.
template <typename Call>
void with_console_discarded(Call call)
{
    // One ReportLines serves the whole call, so all iterations of a benchmark's loop share it and
    // its construction stays outside the timing.
    ReportLines report = discarded_report();
    call(report);
}

// Copies row by row through the row pointers, so the rows of either plane need not lie next to
// each other in memory.
template <typename Cell>
void copy_plane(Cell** from, Cell** to, int32_t height, int32_t width)
{
    for (int32_t row = 0; row < height; ++row) std::copy(from[row], from[row] + width, to[row]);
}

// Runs when prepare changes pictures and once more at the end of main. The struct is reset last,
// because releasing the planes needs the height they were allocated with and the files need their
// paths. The reset also empties the name, so the next prepare cannot take the released picture for
// a ready one.
void release_prepared()
{
    // The loop goes over the addresses of the members, so that the pointers in prepared themselves
    // become null and not copies of them.
    for (SamplePlane* plane : {&prepared.source, &prepared.painted, &prepared.scratch_source, &prepared.scratch_fill}) {
        release_plane(*plane, prepared.height);
        *plane = nullptr;
    }
    for (LabelPlane* plane : {&prepared.labels, &prepared.scratch_labels}) {
        release_plane(*plane, prepared.height);
        *plane = nullptr;
    }
    release_boundary_histogram(prepared.boundary_histogram);
    // Both paths are empty before the first picture, and then there is no file to remove.
    if (!prepared.input_path.empty()) std::filesystem::remove(prepared.input_path);
    if (!prepared.output_path.empty()) std::filesystem::remove(prepared.output_path);
    prepared = PreparedPicture{};
}

// Draws the picture, writes it as an input file and runs the stages once on it.
PreparedPicture& prepare(const std::string& name)
{
    // Google Benchmark may call a benchmark function several times while it settles the number of
    // iterations, and again for each thread argument. Those calls return here and reuse the
    // planes.
    if (prepared.name == name) return prepared;
    release_prepared();
    prepared.name = name;
    drawing_size(name, prepared.height, prepared.width);
    const int32_t height = prepared.height;
    const int32_t width = prepared.width;
    // The process id keeps the files of two runs at the same time apart, as in
    // linefill_bench_1234_grid.bmp.
    const std::string stem =
        (std::filesystem::temp_directory_path() / ("linefill_bench_" + std::to_string(getpid()) + "_" + name)).string();
    prepared.input_path = stem + ".bmp";
    prepared.output_path = stem + "_out.bmp";
    for (SamplePlane* plane : {&prepared.source, &prepared.painted, &prepared.scratch_source, &prepared.scratch_fill})
        *plane = allocate_plane<Sample>(height, width);
    for (LabelPlane* plane : {&prepared.labels, &prepared.scratch_labels})
        *plane = allocate_plane<Label>(height, width);
    draw_named(name, prepared.source, height, width);
    write_drawing_file(prepared.input_path, prepared.source, height, width);
    // The run's own stages hand each benchmarked stage its input, kept as each stage ends.
    RunPlanes planes(height, width);
    // The stages run on a copy, since the overlay overwrites the source plane and prepared.source
    // has to stay as drawn for the benchmarks.
    copy_plane(prepared.source, planes.source_plane.plane, height, width);
    with_console_discarded([&](ReportLines& report) {
        run_image_stages(planes, height, width, available_thread_count(), report, nullptr, nullptr, false,
                         [&](const Stage& stage, const StageWork& work) {
                             // As a std::string the name is compared by its characters; == on two
                             // char pointers would compare addresses.
                             const std::string stage_name = stage.name;
                             if (stage_name == "clear_frame") {
                                 // Taken after the frame is cleared and not straight after
                                 // labelling, because trace_contours and fill_regions work on
                                 // labels in that state.
                                 copy_plane(work.planes.label_plane.plane, prepared.labels, height, width);
                             } else if (stage_name == "trace_contours") {
                                 prepared.max_label = work.max_label;
                                 // The table can be allocated only now that max_label is known.
                                 // With max_label 3, four summaries are copied, for labels 0 to 3.
                                 allocate_boundary_histogram(prepared.boundary_histogram, work.max_label);
                                 std::copy_n(work.boundary_histogram.summaries.get(), work.max_label + 1,
                                             prepared.boundary_histogram.summaries.get());
                             } else if (stage_name == "select_region_values") {
                                 prepared.mf_region.assign(work.mf_region.get(),
                                                           work.mf_region.get() + region_table_entries(work.max_label));
                             } else if (stage_name == "fill_regions") {
                                 // Saved before the gap stage changes the plane, so that
                                 // bench_merge_and_fill_gaps can start each iteration from it.
                                 copy_plane(work.planes.fill_plane.plane, prepared.painted, height, width);
                             }
                         });
    });
    return prepared;
}

// Called after the timing loop, when the iteration count is final. The rate counter multiplies the
// pixels by the iterations and divides by the time, and kInvert turns that into time per pixel:
// 16,000,000 pixels, 10 times in 0.8 s, are 200,000,000 a second, or 5 ns each.
void count_pixels(benchmark::State& state, const PreparedPicture& picture)
{
    const double pixels = static_cast<double>(picture.height) * picture.width;
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(pixels));
    state.counters["per_pixel"] =
        benchmark::Counter(pixels, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["regions"] = picture.max_label;
}

// The argument that main registers with Arg.
int32_t threads_of(const benchmark::State& state) { return static_cast<int32_t>(state.range(0)); }

// Opening and closing the file are part of the measured time. The rows go into scratch_source, so
// that the source plane the other benchmarks read is left alone.
void bench_read_pixel_rows(benchmark::State& state, const std::string& name)
{
    PreparedPicture& picture = prepare(name);
    for (auto _ : state) {
        std::FILE* file = std::fopen(picture.input_path.c_str(), "rb");
        read_pixel_rows(file, picture.scratch_source, picture.height, picture.width, threads_of(state));
        std::fclose(file);
    }
    count_pixels(state, picture);
}

void bench_label_zero_regions(benchmark::State& state, const std::string& name)
{
    PreparedPicture& picture = prepare(name);
    with_console_discarded([&](ReportLines& report) {
        for (auto _ : state) {
            label_zero_regions(picture.source, picture.scratch_labels, picture.height, picture.width, threads_of(state),
                               report);
            // Timed together with the labelling, so this figure covers two entries of the run's
            // stage table.
            clear_frame(picture.scratch_labels, picture.height, picture.width);
        }
    });
    count_pixels(state, picture);
}

void bench_trace_contours(benchmark::State& state, const std::string& name)
{
    PreparedPicture& picture = prepare(name);
    with_console_discarded([&](ReportLines& report) {
        for (auto _ : state) {
            // Every iteration starts with an empty histogram and releases it again, so memory does
            // not pile up over the iterations; the release is timed too.
            BoundaryHistogram boundary_histogram;
            benchmark::DoNotOptimize(trace_contours(picture.labels, picture.source, MissingPixels{}, picture.height,
                                                    picture.width, TRACE_STEP_LIMIT, boundary_histogram,
                                                    threads_of(state), report));
            release_boundary_histogram(boundary_histogram);
        }
    });
    count_pixels(state, picture);
}

void bench_select_region_values(benchmark::State& state, const std::string& name)
{
    PreparedPicture& picture = prepare(name);
    // Allocated once, outside the timing. The results stay out of picture.mf_region, so
    // bench_fill_regions gets the same input whether or not this benchmark ran before it.
    std::vector<float> mf_region(picture.mf_region.size());
    with_console_discarded([&](ReportLines& report) {
        for (auto _ : state) {
            select_region_values(picture.boundary_histogram, picture.max_label, mf_region.data(), report);
            // Makes the compiler treat the table as read, so that it cannot drop the writes to it.
            benchmark::ClobberMemory();
        }
    });
    count_pixels(state, picture);
}

void bench_fill_regions(benchmark::State& state, const std::string& name)
{
    PreparedPicture& picture = prepare(name);
    with_console_discarded([&](ReportLines& report) {
        for (auto _ : state)
            fill_regions(picture.labels, picture.scratch_fill, picture.height, picture.width, picture.mf_region.data(),
                         picture.max_label, threads_of(state), report);
    });
    count_pixels(state, picture);
}

// The stage changes both planes in place. Without fresh copies, the second iteration would work on
// a picture whose gaps are already filled. The copying is done with the clock paused and is not
// counted.
void bench_merge_and_fill_gaps(benchmark::State& state, const std::string& name)
{
    PreparedPicture& picture = prepare(name);
    for (auto _ : state) {
        state.PauseTiming();
        copy_plane(picture.source, picture.scratch_source, picture.height, picture.width);
        copy_plane(picture.painted, picture.scratch_fill, picture.height, picture.width);
        state.ResumeTiming();
        merge_and_fill_gaps(picture.scratch_source, picture.scratch_fill, MissingPixels{}, picture.height,
                            picture.width, threads_of(state));
    }
    count_pixels(state, picture);
}

void bench_write_bitmap_bytes(benchmark::State& state, const std::string& name)
{
    PreparedPicture& picture = prepare(name);
    for (auto _ : state) {
        std::FILE* file = std::fopen(picture.output_path.c_str(), "wb");
        benchmark::DoNotOptimize(
            write_bitmap_bytes(file, picture.painted, picture.height, picture.width, threads_of(state)));
        // Closing flushes what is still buffered, so it belongs to the measured time. The next
        // iteration's "wb" empties the file again, and release_prepared removes it.
        std::fclose(file);
    }
    count_pixels(state, picture);
}

}  // namespace

int main(int argc, char** argv)
{
    // Inside main this hides the library's Stage, the type that prepare's callback receives.
    struct Stage {
        const char* name;
        void (*function)(benchmark::State&, const std::string&);
        // False registers the benchmark with one thread only.
        bool in_strips;
    };
    const Stage stages[] = {
        {"read_pixel_rows", bench_read_pixel_rows, true},
        {"label_zero_regions", bench_label_zero_regions, true},
        {"trace_contours", bench_trace_contours, false},
        {"select_region_values", bench_select_region_values, false},
        {"fill_regions", bench_fill_regions, true},
        {"merge_and_fill_gaps", bench_merge_and_fill_gaps, true},
        {"write_bitmap_bytes", bench_write_bitmap_bytes, true},
    };
    const int32_t all_threads = available_thread_count();
    // Grouped by picture, so that each picture is drawn and prepared once.
    for (const char* picture : PICTURES) {
        for (const Stage& stage : stages) {
            // Yields names such as fill_regions/grid/threads:4/real_time. Real time is used
            // because the main thread's processor time would leave out work done on other threads.
            auto* benchmark = benchmark::RegisterBenchmark((std::string(stage.name) + "/" + picture).c_str(),
                                                           stage.function, std::string(picture));
            benchmark->Unit(benchmark::kMillisecond)->UseRealTime()->ArgName("threads")->Arg(1);
            if (stage.in_strips) benchmark->Arg(4)->Arg(all_threads);
        }
    }
    // Takes the library's own flags out of argv; whatever is left over is reported as
    // unrecognized, before any picture has been prepared.
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // No later prepare follows the last picture, so its planes and temporary files are released
    // here.
    release_prepared();
    return 0;
}

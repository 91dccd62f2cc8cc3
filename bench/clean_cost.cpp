// The cost of the cleaning a pixel on a benchmark picture: clean_cost [PICTURE] draws the picture
// (page-16 by default), softens its lines as anti-aliasing does, and also adds JPEG-like noise to
// the soft picture; for each it prints the cleaning's nanoseconds a pixel on 1, 4 and all threads,
// medians of 5, with a fingerprint of the bytes, and the conversion's own on the cleaned picture.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "bench/drawings.h"
#include "cleanup/clean.h"
#include "common/plane.h"
#include "common/strips.h"
#include "linefill/linefill.h"

using namespace linefill::detail;

namespace {

constexpr int32_t TURNS = 5;
constexpr int32_t NOISE_BLOCK = 8;  // JPEG moves the values of a block of 8 x 8 pixels together

// Each pixel the mean of its 3 x 3 window: every line gets a fringe of blends on either side.
std::vector<uint8_t> softened_raster(SamplePlane plane, int32_t height, int32_t width)
{
    std::vector<uint8_t> samples(static_cast<size_t>(height) * width);
    for (int32_t row = 0; row < height; ++row) {
        for (int32_t column = 0; column < width; ++column) {
            int32_t sum = 0;
            for (int32_t y = std::max(row - 1, 0); y <= std::min(row + 1, height - 1); ++y)
                for (int32_t x = std::max(column - 1, 0); x <= std::min(column + 1, width - 1); ++x)
                    sum += static_cast<int32_t>(plane[y][x]);
            samples[static_cast<size_t>(row) * width + column] = static_cast<uint8_t>((sum + 4) / 9);
        }
    }
    return samples;
}

// A fixed pseudo-random number for a place, so that every run sees the same noise.
uint32_t noise_at(int32_t row, int32_t column, uint32_t salt)
{
    uint32_t bits = static_cast<uint32_t>(row) * 0x9E3779B1u ^ static_cast<uint32_t>(column) * 0x85EBCA77u ^ salt;
    bits ^= bits >> 15;
    bits *= 0x2C1B3C6Du;
    bits ^= bits >> 12;
    bits *= 0x297A2D39u;
    return bits ^ (bits >> 15);
}

// The soft picture as JPEG leaves it: the ground at 0 to 3, and every other pixel moved by up to
// 2 levels of its own and up to 2 more shared by its 8 x 8 block, so that a stretch of a line
// lies nearer another gray and the cleaning gives its lines one gray each.
std::vector<uint8_t> noisy_raster(const std::vector<uint8_t>& soft, int32_t height, int32_t width)
{
    std::vector<uint8_t> samples(soft.size());
    for (int32_t row = 0; row < height; ++row) {
        for (int32_t column = 0; column < width; ++column) {
            const size_t at = static_cast<size_t>(row) * width + column;
            if (soft[at] == 0) {
                samples[at] = static_cast<uint8_t>(noise_at(row, column, 1) % 4);
                continue;
            }
            int32_t moved = static_cast<int32_t>(noise_at(row, column, 2) % 5) - 2 +
                            static_cast<int32_t>(noise_at(row / NOISE_BLOCK, column / NOISE_BLOCK, 3) % 5) - 2;
            samples[at] = static_cast<uint8_t>(std::clamp(soft[at] + moved, 1, 255));
        }
    }
    return samples;
}

double median_seconds(const std::function<void()>& prepare, const std::function<void()>& work)
{
    std::vector<double> times;
    for (int32_t turn = 0; turn < TURNS; ++turn) {
        prepare();
        const auto start = std::chrono::steady_clock::now();
        work();
        times.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    return times[TURNS / 2];
}

void time_cleaning(const std::string& name, const char* variant, const std::vector<uint8_t>& picture, int32_t height,
                   int32_t width)
{
    const double pixels = static_cast<double>(height) * width;
    for (const int32_t threads : {1, 4, 0}) {
        std::vector<uint8_t> samples;
        CleanReport report;
        const int32_t thread_count = bounded_thread_count(threads, height);
        const double cleaning =
            median_seconds([&] { samples = picture; },
                           [&] { clean_drawing(samples.data(), width, height, width, thread_count, report); });
        linefill::FillOptions options;
        options.thread_count = thread_count;
        const linefill::GrayView cleaned{samples.data(), width, height, width};
        const double conversion = median_seconds([] {}, [&] { linefill::fill(cleaned, options); });
        std::printf(
            "%s %dx%d %s, %s threads: %.2f ns a pixel (conversion %.2f), %zu line grays, %lld changed, "
            "%lld repainted, bytes %016llx\n",
            name.c_str(), width, height, variant, threads == 0 ? "all" : std::to_string(threads).c_str(),
            cleaning * 1e9 / pixels, conversion * 1e9 / pixels, report.line_grays.size(),
            static_cast<long long>(report.changed_pixels), static_cast<long long>(report.repainted_pixels),
            static_cast<unsigned long long>(fingerprint(samples)));
    }
}

}  // namespace

int main(int argc, char** argv)
{
    const std::string name = argc > 1 ? argv[1] : "page-16";
    int32_t height = 0, width = 0;
    if (!drawing_size(name, height, width)) {
        std::fprintf(stderr, "clean_cost: unknown picture %s\n", name.c_str());
        return 2;
    }
    SamplePlane plane = allocate_plane<Sample>(height, width);
    if (plane == nullptr) {
        std::fprintf(stderr, "clean_cost: no memory for %s\n", name.c_str());
        return 1;
    }
    draw_named(name, plane, height, width);
    const std::vector<uint8_t> soft = softened_raster(plane, height, width);
    release_plane(plane, height);
    time_cleaning(name, "soft", soft, height, width);
    time_cleaning(name, "noisy", noisy_raster(soft, height, width), height, width);
    return 0;
}

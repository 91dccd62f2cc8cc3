// The cost of the cleaning a pixel on a benchmark picture: clean_cost [PICTURE] draws the picture
// (page-16 by default), softens its lines as anti-aliasing does and prints the cleaning's
// nanoseconds a pixel on 1, 4 and all threads, medians of 5, with a fingerprint of the bytes.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/drawings.h"
#include "cleanup/clean.h"
#include "common/plane.h"
#include "common/strips.h"

using namespace linefill::detail;

namespace {

constexpr int32_t TURNS = 5;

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
    const double pixels = static_cast<double>(height) * width;
    for (const int32_t threads : {1, 4, 0}) {
        std::vector<double> times;
        std::vector<uint8_t> samples;
        CleanReport report;
        for (int32_t turn = 0; turn < TURNS; ++turn) {
            samples = soft;
            const auto start = std::chrono::steady_clock::now();
            clean_drawing(samples.data(), width, height, width, bounded_thread_count(threads, height), report);
            times.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        }
        std::sort(times.begin(), times.end());
        std::printf("%s %dx%d, %s threads: %.2f ns a pixel, %zu line grays, %lld changed, bytes %016llx\n",
                    name.c_str(), width, height, threads == 0 ? "all" : std::to_string(threads).c_str(),
                    times[TURNS / 2] * 1e9 / pixels, report.line_grays.size(),
                    static_cast<long long>(report.changed_pixels),
                    static_cast<unsigned long long>(fingerprint(samples)));
    }
    return 0;
}

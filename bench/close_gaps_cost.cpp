// The cost of gap closing a pixel on a benchmark picture: close_gaps_cost [PICTURE [GAP]] draws
// the picture (page-16 by default), cuts a gap of 1 to GAP + 3 pixels into every few hundred
// line pixels and prints the closing's nanoseconds a pixel on 1, 4 and all threads.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "bench/drawings.h"
#include "cleanup/close_gaps.h"
#include "common/plane.h"

using namespace linefill::detail;

namespace {

// The line pixels of the picture as the closing takes them, with square holes cut into them.
std::vector<uint8_t> cut_raster(SamplePlane plane, int32_t height, int32_t width, int32_t max_gap)
{
    std::vector<uint8_t> samples(static_cast<size_t>(height) * width);
    for (int32_t row = 0; row < height; ++row)
        std::copy(plane[row], plane[row] + width, samples.begin() + static_cast<std::ptrdiff_t>(row) * width);
    std::mt19937 random(7);
    std::uniform_int_distribution<int32_t> side(1, max_gap + 3), one_in(0, 299);
    for (int32_t row = 0; row < height; ++row)
        for (int32_t column = 0; column < width; ++column) {
            if (samples[static_cast<size_t>(row) * width + column] == 0 || one_in(random) != 0) continue;
            const int32_t hole = side(random);
            for (int32_t y = row; y < std::min(height, row + hole); ++y)
                for (int32_t x = column; x < std::min(width, column + hole); ++x)
                    samples[static_cast<size_t>(y) * width + x] = 0;
        }
    return samples;
}

}  // namespace

int main(int argc, char** argv)
{
    const std::string name = argc > 1 ? argv[1] : "page-16";
    const int32_t max_gap = argc > 2 ? std::atoi(argv[2]) : 5;
    int32_t height = 0, width = 0;
    if (!drawing_size(name, height, width)) {
        std::fprintf(stderr, "close_gaps_cost: unknown picture %s\n", name.c_str());
        return 2;
    }
    SamplePlane plane = allocate_plane<Sample>(height, width);
    if (plane == nullptr) {
        std::fprintf(stderr, "close_gaps_cost: no memory for %s\n", name.c_str());
        return 1;
    }
    draw_named(name, plane, height, width);
    const std::vector<uint8_t> cut = cut_raster(plane, height, width, max_gap);
    release_plane(plane, height);
    const double pixels = static_cast<double>(height) * width;
    for (const int32_t threads : {1, 4, 0}) {
        std::vector<uint8_t> samples = cut;
        const auto start = std::chrono::steady_clock::now();
        const ClosingReport report = close_gaps(samples.data(), width, height, width, max_gap, threads);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        std::printf("%s %dx%d gap %d, %s threads: %.2f ns a pixel, %zu segments, %lld corner pixels, bytes %016llx\n",
                    name.c_str(), width, height, max_gap, threads == 0 ? "all" : std::to_string(threads).c_str(),
                    seconds * 1e9 / pixels, report.segments.size(), static_cast<long long>(report.corner_pixels),
                    static_cast<unsigned long long>(fingerprint(samples)));
    }
    return 0;
}

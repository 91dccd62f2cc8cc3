// linefill::fill on a picture already in memory, timed around the call alone: into the result's
// own pixels, and into rows the caller allocated once before (the form the Python module uses).
// The first call of each is not counted, since it faults the memory in for the first time.
// Prints the median, least and most seconds of the runs of each.
// Usage: library_fill PICTURE [RUNS] [THREADS]   (THREADS 0: as many as the process may use)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

#include "linefill/linefill.h"

namespace {

void print_seconds(const char* what, int32_t runs, const std::function<void()>& call)
{
    call();
    std::vector<double> seconds;
    for (int32_t run = 0; run < runs; ++run) {
        const auto start = std::chrono::steady_clock::now();
        call();
        seconds.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(seconds.begin(), seconds.end());
    const size_t middle = seconds.size() / 2;
    const double median = seconds.size() % 2 == 1 ? seconds[middle] : (seconds[middle - 1] + seconds[middle]) / 2;
    std::printf("%s %.4f %.4f %.4f\n", what, median, seconds.front(), seconds.back());
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: library_fill PICTURE [RUNS] [THREADS]\n");
        return 2;
    }
    const int32_t runs = argc > 2 ? std::atoi(argv[2]) : 5;
    linefill::FillOptions options;
    options.thread_count = argc > 3 ? std::atoi(argv[3]) : 0;
    try {
        const linefill::Picture picture = linefill::read_picture(argv[1]);
        const linefill::GrayView view{picture.pixels.data(), picture.width, picture.height, picture.width};
        print_seconds("fill", runs, [&] { linefill::fill(view, options); });
        std::vector<uint8_t> rows(picture.pixels.size());
        const linefill::MutableGrayView into{rows.data(), picture.width, picture.height, picture.width};
        print_seconds("fill_into", runs, [&] { linefill::fill(view, into, options); });
    } catch (const linefill::Error& error) {
        std::fprintf(stderr, "library_fill: %s\n", error.what());
        return 1;
    }
    return 0;
}

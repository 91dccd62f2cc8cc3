// Allocation, release and the questions selection asks of the gray sets that trace_contours
// fills and select_region_values reads.
#include "regions/boundary_histogram.h"

#include <bit>
#include <cstring>

#include "common/memory.h"

namespace linefill::detail {

namespace {

// Gray value 0 is black contact, not a bordering value.
constexpr uint64_t WITHOUT_BLACK = ~uint64_t{1};

uint64_t nonzero_grays(const GraySet& set, int32_t word)
{
    return word == 0 ? set.words[0] & WITHOUT_BLACK : set.words[word];
}

}  // namespace

int32_t nonzero_grays_counted(const BoundaryHistogram& histogram, int32_t label)
{
    const GraySet& set = histogram.gray_sets[label];
    int32_t counted = 0;
    for (int32_t word = 0; word < GRAY_SET_WORDS; ++word) counted += std::popcount(nonzero_grays(set, word));
    return counted;
}

int32_t lowest_nonzero_gray_counted(const BoundaryHistogram& histogram, int32_t label)
{
    const GraySet& set = histogram.gray_sets[label];
    for (int32_t word = 0; word < GRAY_SET_WORDS; ++word) {
        const uint64_t grays = nonzero_grays(set, word);
        if (grays != 0) return word * 64 + std::countr_zero(grays);
    }
    return 0;
}

void allocate_boundary_histogram(BoundaryHistogram& histogram, int32_t max_label)
{
    histogram.labels = max_label + 1;
    const auto entries = static_cast<size_t>(histogram.labels);
    histogram.gray_sets = allocate_table_or_fail<GraySet>(entries);
    std::memset(histogram.gray_sets.get(), 0, entries * sizeof(GraySet));
}

void release_boundary_histogram(BoundaryHistogram& histogram)
{
    histogram.gray_sets.reset();
    histogram.labels = 0;
}

}  // namespace linefill::detail

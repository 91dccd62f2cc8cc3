// The summary of a walk's gray set, and the allocation and release of the table of summaries
// that trace_contours fills and select_region_values reads.
#include "regions/boundary_histogram.h"

#include <bit>
#include <cstring>

#include "common/memory.h"

namespace linefill::detail {

BoundarySummary summary_of(const GraySet& set)
{
    // Gray value 0 is black contact, not a bordering value.
    constexpr uint64_t WITHOUT_BLACK = ~uint64_t{1};
    int32_t counted = 0;
    int32_t lowest = 0;
    for (int32_t word = GRAY_SET_WORDS - 1; word >= 0; --word) {
        const uint64_t grays = word == 0 ? set.words[0] & WITHOUT_BLACK : set.words[word];
        counted += std::popcount(grays);
        if (grays != 0) lowest = word * 64 + std::countr_zero(grays);
    }
    return {static_cast<uint8_t>(counted), static_cast<uint8_t>(lowest), static_cast<uint8_t>(holds_gray(set, 0))};
}

void allocate_boundary_histogram(BoundaryHistogram& histogram, int32_t max_label)
{
    histogram.labels = max_label + 1;
    const auto entries = static_cast<size_t>(histogram.labels);
    histogram.summaries = allocate_table_or_fail<BoundarySummary>(entries);
    std::memset(histogram.summaries.get(), 0, entries * sizeof(BoundarySummary));
}

void release_boundary_histogram(BoundaryHistogram& histogram)
{
    histogram.summaries.reset();
    histogram.labels = 0;
}

uint64_t boundary_histogram_memory_bytes(uint64_t max_label)
{
    return block_bytes((max_label + 1) * sizeof(BoundarySummary));
}

}  // namespace linefill::detail

// Every label's whole set of counted grays, for the tests that check which grays each walk
// counted: trace_contours fills it as it fills a run's histogram, and the histogram made from
// it holds the summaries a run's own would.
#pragma once

#include <cstdint>
#include <vector>

#include "regions/boundary_histogram.h"

namespace linefill::detail {

struct GraySets {
    std::vector<GraySet> sets;  // entry L for label L
};

inline void allocate_boundary_histogram(GraySets& grays, int32_t max_label)
{
    grays.sets.assign(static_cast<size_t>(max_label) + 1, GraySet{});
}

inline void record_grays(GraySets& grays, int32_t label, const GraySet& set)
{
    grays.sets[static_cast<size_t>(label)] = set;
}

inline bool gray_counted(const GraySets& grays, int32_t gray, int32_t label)
{
    return holds_gray(grays.sets[static_cast<size_t>(label)], gray);
}

// The histogram of labels 1 to max_label, as the walks that counted these grays leave it.
inline void summarise(const GraySets& grays, int32_t max_label, BoundaryHistogram& histogram)
{
    allocate_boundary_histogram(histogram, max_label);
    for (int32_t label = 1; label <= max_label; ++label)
        record_grays(histogram, label, grays.sets[static_cast<size_t>(label)]);
}

}  // namespace linefill::detail

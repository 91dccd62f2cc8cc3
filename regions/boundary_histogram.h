// The per-region tally of gray values met beside each contour: 256 gray rows by a column per
// label, gray-major (cell gray * columns + label). It has at least MAX_LABELS columns and one
// more than the highest label when there are more regions than that.
#pragma once

#include <cstdint>

#include "common/memory.h"

struct BoundaryHistogram {
    Table<float> counts;
    int32_t columns = 0;
};

inline float& histogram_cell(BoundaryHistogram& histogram, int32_t gray, int32_t label)
{
    return histogram.counts.get()[static_cast<int64_t>(gray) * histogram.columns + label];
}

inline float histogram_cell(const BoundaryHistogram& histogram, int32_t gray, int32_t label)
{
    return histogram.counts.get()[static_cast<int64_t>(gray) * histogram.columns + label];
}

// Columns for max(MAX_LABELS, max_label + 1) labels; columns 1 to max_label start at 0.
void allocate_boundary_histogram(BoundaryHistogram& histogram, int32_t max_label);
void release_boundary_histogram(BoundaryHistogram& histogram);

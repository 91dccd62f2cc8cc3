// The per-region record of the gray values met beside each contour: for every label a set of
// 256 bits, bit g set once a counted step of that label's walk counted gray value g. Selection
// needs only which grays were counted, never how often, so a label costs 32 bytes whatever its
// walk met; entries run from label 0, which is never used, to the highest label.
#pragma once

#include <cstdint>

#include "common/constants.h"
#include "common/memory.h"

namespace linefill::detail {

constexpr int32_t GRAY_SET_WORDS = GRAY_LEVELS / 64;

struct GraySet {
    uint64_t words[GRAY_SET_WORDS];
};

struct BoundaryHistogram {
    Table<GraySet> gray_sets;
    int32_t labels = 0;  // entries, one more than the highest label
};

// A counted step of the walk of label: gray is the gray value recorded last, 0 to 255.
inline void count_gray(BoundaryHistogram& histogram, int32_t gray, int32_t label)
{
    histogram.gray_sets[label].words[gray / 64] |= uint64_t{1} << (gray % 64);
}

inline bool gray_counted(const BoundaryHistogram& histogram, int32_t gray, int32_t label)
{
    return ((histogram.gray_sets[label].words[gray / 64] >> (gray % 64)) & 1) != 0;
}

// How many of the gray values 1 to 255 the walk of label counted.
int32_t nonzero_grays_counted(const BoundaryHistogram& histogram, int32_t label);

// The lowest of the gray values 1 to 255 the walk of label counted, 0 when it counted none.
int32_t lowest_nonzero_gray_counted(const BoundaryHistogram& histogram, int32_t label);

// Entries for labels 0 to max_label, all empty.
void allocate_boundary_histogram(BoundaryHistogram& histogram, int32_t max_label);
void release_boundary_histogram(BoundaryHistogram& histogram);

}  // namespace linefill::detail

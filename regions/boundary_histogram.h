// What selection needs of the gray values met beside each contour, a summary for every label:
// how many of the grays 1 to 255 its walk counted, the lowest of them and whether it counted
// black. A walk gathers the grays it counts in a set of 256 bits of its own and leaves only the
// summary, 3 bytes a label however many grays it met; entries run from label 0, which is never
// used, to the highest label.
#pragma once

#include <cstdint>

#include "common/constants.h"
#include "common/memory.h"

namespace linefill::detail {

constexpr int32_t GRAY_SET_WORDS = GRAY_LEVELS / 64;

// Bit g is set once a counted step counted gray value g.
struct GraySet {
    uint64_t words[GRAY_SET_WORDS];
};

inline void add_gray(GraySet& set, int32_t gray) { set.words[gray / 64] |= uint64_t{1} << (gray % 64); }

inline bool holds_gray(const GraySet& set, int32_t gray) { return ((set.words[gray / 64] >> (gray % 64)) & 1) != 0; }

struct BoundarySummary {
    uint8_t nonzero_grays;  // how many of the grays 1 to 255 were counted
    uint8_t lowest_gray;    // the lowest of them, 0 when none was
    uint8_t black_contact;  // 1 when black was counted, else 0
};

BoundarySummary summary_of(const GraySet& set);

struct BoundaryHistogram {
    Table<BoundarySummary> summaries;
    int32_t labels = 0;  // entries, one more than the highest label
};

// Entries for labels 0 to max_label, each as for a walk that counted nothing.
void allocate_boundary_histogram(BoundaryHistogram& histogram, int32_t max_label);
void release_boundary_histogram(BoundaryHistogram& histogram);

// The grays the walk of label counted, all of them.
inline void record_grays(BoundaryHistogram& histogram, int32_t label, const GraySet& grays)
{
    histogram.summaries[label] = summary_of(grays);
}

// What the summaries take for max_label labels.
uint64_t boundary_histogram_memory_bytes(uint64_t max_label);

}  // namespace linefill::detail

// Region value selection, the third image stage: a region takes the one nonzero gray value its
// contour walk met, or 0 when it met none or several, which leaves it to the gap fill. Writes
// the per-region report, the summary line and the chosen values.
#include "regions/region_values.h"

#include <cstdlib>

#include "common/console.h"
#include "common/constants.h"
#include "common/memory.h"

namespace {

float* allocate_label_table(int32_t max_label)
{
    float* table = allocate_table_or_fail<float>(static_cast<size_t>(max_label) + 1);
    for (int32_t label = 1; label <= max_label; ++label) table[label] = 0.0f;
    return table;
}

}  // namespace

void select_region_values(const BoundaryHistogram& boundary_histogram, int32_t max_label, float* mf_region)
{
    for (int32_t label = 1; label <= max_label; ++label) mf_region[label] = 0.0f;

    float* black_contact = allocate_label_table(max_label);
    float* boundary_value_count = allocate_label_table(max_label);

    for (int32_t label = 1; label <= max_label; ++label)
        black_contact[label] = histogram_cell(boundary_histogram, 0, label) > 0.0f ? 1.0f : 0.0f;

    for (int32_t label = 1; label <= max_label; ++label) {
        for (int32_t gray = 1; gray < GRAY_LEVELS; ++gray) {
            if (histogram_cell(boundary_histogram, gray, label) > 0.0f) boundary_value_count[label] += 1.0f;
        }
    }

    for (int32_t label = 1; label <= max_label; ++label) {
        write_text("L_NO=");
        write_integer(label);
        write_text(" ");
        write_float(boundary_value_count[label]);
        write_text(" ");
        write_float(black_contact[label]);
        end_line();
    }

    write_text("e_boundry=");
    write_text("Max_L_NO=");
    write_integer(max_label);
    end_line();

    // Black beside the contour does not stop the choice; several gray values, whatever their
    // counts, leave the region at 0.
    for (int32_t label = 1; label <= max_label; ++label) {
        if (boundary_value_count[label] == 1.0f) {
            for (int32_t gray = 1; gray < GRAY_LEVELS; ++gray) {
                if (histogram_cell(boundary_histogram, gray, label) > 0.0f) mf_region[label] = static_cast<float>(gray);
            }
        }
        write_text("mf_region[");
        write_integer(label);
        write_text("]=");
        write_float(mf_region[label]);
        end_line();
    }

    std::free(boundary_value_count);
    std::free(black_contact);
}

// Region value selection, the third image stage: a region takes the one nonzero gray value its
// contour walk met, or 0 when it met none or several, which leaves it to the gap fill. Writes
// the per-region report, the summary line and the chosen values. A label's value count and
// black contact come straight from its gray set, so no table of its own holds them.
#include "regions/region_values.h"

#include "common/console.h"

namespace {

float boundary_value_count(const BoundaryHistogram& boundary_histogram, int32_t label)
{
    return static_cast<float>(nonzero_grays_counted(boundary_histogram, label));
}

float black_contact(const BoundaryHistogram& boundary_histogram, int32_t label)
{
    return gray_counted(boundary_histogram, 0, label) ? 1.0f : 0.0f;
}

}  // namespace

void select_region_values(const BoundaryHistogram& boundary_histogram, int32_t max_label, float* mf_region)
{
    for (int32_t label = 1; label <= max_label; ++label) mf_region[label] = 0.0f;

    for (int32_t label = 1; label <= max_label; ++label) {
        write_text("L_NO=");
        write_integer(label);
        write_text(" ");
        write_float(boundary_value_count(boundary_histogram, label));
        write_text(" ");
        write_float(black_contact(boundary_histogram, label));
        end_line();
    }

    write_text("e_boundry=");
    write_text("Max_L_NO=");
    write_integer(max_label);
    end_line();

    // Black beside the contour does not stop the choice; several gray values, whatever their
    // counts, leave the region at 0.
    for (int32_t label = 1; label <= max_label; ++label) {
        if (boundary_value_count(boundary_histogram, label) == 1.0f)
            mf_region[label] = static_cast<float>(lowest_nonzero_gray_counted(boundary_histogram, label));
        write_text("mf_region[");
        write_integer(label);
        write_text("]=");
        write_float(mf_region[label]);
        end_line();
    }
}

// Region value selection, the third image stage: a region takes the one nonzero gray value its
// contour walk met, or 0 when it met none or several, which leaves it to the gap fill. Writes
// the per-region report, the summary line and the chosen values.
#include "regions/region_values.h"

#include "common/constants.h"
#include "common/memory.h"
#include "common/report.h"

namespace {

Table<float> allocate_label_table(int32_t max_label)
{
    Table<float> table = allocate_table_or_fail<float>(static_cast<size_t>(max_label) + 1);
    for (int32_t label = 1; label <= max_label; ++label) table[label] = 0.0f;
    return table;
}

}  // namespace

float black_contact_of(const BoundaryHistogram& boundary_histogram, int32_t label)
{
    return histogram_cell(boundary_histogram, 0, label) > 0.0f ? 1.0f : 0.0f;
}

float boundary_value_count_of(const BoundaryHistogram& boundary_histogram, int32_t label)
{
    float count = 0.0f;
    for (int32_t gray = 1; gray < GRAY_LEVELS; ++gray)
        if (histogram_cell(boundary_histogram, gray, label) > 0.0f) count += 1.0f;
    return count;
}

void select_region_values(const BoundaryHistogram& boundary_histogram, int32_t max_label, float* mf_region,
                          ReportLines& report)
{
    for (int32_t label = 1; label <= max_label; ++label) mf_region[label] = 0.0f;

    const Table<float> black_contact = allocate_label_table(max_label);
    const Table<float> boundary_value_count = allocate_label_table(max_label);

    for (int32_t label = 1; label <= max_label; ++label) black_contact[label] = black_contact_of(boundary_histogram, label);
    for (int32_t label = 1; label <= max_label; ++label)
        boundary_value_count[label] = boundary_value_count_of(boundary_histogram, label);

    for (int32_t label = 1; label <= max_label; ++label) {
        write_text(report, "L_NO=");
        write_integer(report, label);
        write_text(report, " ");
        write_float(report, boundary_value_count[label]);
        write_text(report, " ");
        write_float(report, black_contact[label]);
        end_line(report);
    }

    write_text(report, "e_boundry=");
    write_text(report, "Max_L_NO=");
    write_integer(report, max_label);
    end_line(report);

    // Black beside the contour does not stop the choice; several gray values, whatever their
    // counts, leave the region at 0.
    for (int32_t label = 1; label <= max_label; ++label) {
        if (boundary_value_count[label] == 1.0f) {
            for (int32_t gray = 1; gray < GRAY_LEVELS; ++gray) {
                if (histogram_cell(boundary_histogram, gray, label) > 0.0f) mf_region[label] = static_cast<float>(gray);
            }
        }
        write_text(report, "mf_region[");
        write_integer(report, label);
        write_text(report, "]=");
        write_float(report, mf_region[label]);
        end_line(report);
    }
}

// Region value selection, the third image stage: a region takes the one nonzero gray value its
// contour walk met, or 0 when it met none or several, which leaves it to the gap fill. It counts,
// reports, chooses and reports the choice, in that order. A label's value count and black contact
// come straight from its gray set, so no table of its own holds them.
#include "regions/region_values.h"

#include "common/report.h"

namespace linefill::detail {

namespace {

void write_boundary_report(const BoundaryHistogram& boundary_histogram, int32_t max_label, ReportLines& report)
{
    for (int32_t label = 1; label <= max_label; ++label) {
        write_text(report, "L_NO=");
        write_integer(report, label);
        write_text(report, " ");
        write_float(report, boundary_value_count(boundary_histogram, label));
        write_text(report, " ");
        write_float(report, black_contact(boundary_histogram, label));
        end_line(report);
    }
    write_text(report, "e_boundry=");
    write_text(report, "Max_L_NO=");
    write_integer(report, max_label);
    end_line(report);
}

// Black beside the contour does not stop the choice; several gray values, whatever their
// counts, leave the region at 0.
void choose_region_values(const BoundaryHistogram& boundary_histogram, int32_t max_label, float* mf_region)
{
    for (int32_t label = 1; label <= max_label; ++label) {
        mf_region[label] = 0.0f;
        if (boundary_value_count(boundary_histogram, label) == 1.0f)
            mf_region[label] = static_cast<float>(lowest_nonzero_gray_counted(boundary_histogram, label));
    }
}

void write_value_report(const float* mf_region, int32_t max_label, ReportLines& report)
{
    for (int32_t label = 1; label <= max_label; ++label) {
        write_text(report, "mf_region[");
        write_integer(report, label);
        write_text(report, "]=");
        write_float(report, mf_region[label]);
        end_line(report);
    }
}

}  // namespace

float boundary_value_count(const BoundaryHistogram& boundary_histogram, int32_t label)
{
    return static_cast<float>(nonzero_grays_counted(boundary_histogram, label));
}

float black_contact(const BoundaryHistogram& boundary_histogram, int32_t label)
{
    return gray_counted(boundary_histogram, 0, label) ? 1.0f : 0.0f;
}

void select_region_values(const BoundaryHistogram& boundary_histogram, int32_t max_label, float* mf_region,
                          ReportLines& report)
{
    write_boundary_report(boundary_histogram, max_label, report);
    choose_region_values(boundary_histogram, max_label, mf_region);
    write_value_report(mf_region, max_label, report);
}

}  // namespace linefill::detail

// Region value selection, the third image stage: a region takes the one nonzero gray value its
// contour walk met, or 0 when it met none or several, which leaves it to the gap fill. It counts,
// reports, chooses and reports the choice, in that order. A label's value count and black contact
// come straight from its summary, so no table of its own holds them.
#include "regions/region_values.h"

#include "common/plane.h"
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
template <typename Value>
void choose_region_values(const BoundaryHistogram& boundary_histogram, int32_t max_label, Value* mf_region)
{
    for (int32_t label = 1; label <= max_label; ++label) {
        const BoundarySummary& summary = boundary_histogram.summaries[label];
        mf_region[label] = static_cast<Value>(summary.nonzero_grays == 1 ? summary.lowest_gray : 0);
    }
}

template <typename Value>
void write_value_report(const Value* mf_region, int32_t max_label, ReportLines& report)
{
    for (int32_t label = 1; label <= max_label; ++label) {
        write_text(report, "mf_region[");
        write_integer(report, label);
        write_text(report, "]=");
        write_float(report, static_cast<float>(mf_region[label]));
        end_line(report);
    }
}

}  // namespace

float boundary_value_count(const BoundaryHistogram& boundary_histogram, int32_t label)
{
    return static_cast<float>(boundary_histogram.summaries[label].nonzero_grays);
}

float black_contact(const BoundaryHistogram& boundary_histogram, int32_t label)
{
    return static_cast<float>(boundary_histogram.summaries[label].black_contact);
}

template <typename Value>
void select_region_values(const BoundaryHistogram& boundary_histogram, int32_t max_label, Value* mf_region,
                          ReportLines& report)
{
    write_boundary_report(boundary_histogram, max_label, report);
    choose_region_values(boundary_histogram, max_label, mf_region);
    write_value_report(mf_region, max_label, report);
}

template void select_region_values(const BoundaryHistogram&, int32_t, Sample*, ReportLines&);
template void select_region_values(const BoundaryHistogram&, int32_t, float*, ReportLines&);

}  // namespace linefill::detail

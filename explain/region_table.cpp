// The region table: one CSV row per region after a header row, with the numbers of the region's
// report lines, where it lies, what its contour walk met and what became of it. No field holds a
// comma or a quote, so none is quoted; the grays met are one field of "gray:steps" pairs.
#include <string>

#include "explain/explanation.h"

namespace linefill::detail {

namespace {

constexpr const char* REGION_TABLE_HEADER =
    "label,pixels,top,left,bottom,right,start_row,start_column,grays,black_steps,"
    "boundary_value_count,black_contact,value,outcome,step_limit,unfilled_pixels,closings\n";

std::string grays_field(const std::vector<GraySteps>& grays)
{
    std::string field;
    for (const GraySteps& gray : grays) {
        if (!field.empty()) field += ' ';
        field += std::to_string(gray.gray) + ':' + std::to_string(gray.steps);
    }
    return field;
}

}  // namespace

bool write_region_rows(std::FILE* file, const std::vector<RegionRecord>& records)
{
    if (std::fputs(REGION_TABLE_HEADER, file) < 0) return false;
    for (const RegionRecord& record : records) {
        const int written =
            std::fprintf(file, "%d,%lld,%d,%d,%d,%d,%d,%d,%s,%d,%d,%d,%d,%s,%d,%lld,%d\n", record.label,
                         static_cast<long long>(record.pixel_count), record.top, record.left, record.bottom,
                         record.right, record.start_row, record.start_column, grays_field(record.grays).c_str(),
                         record.black_steps, record.boundary_value_count, record.black_contact ? 1 : 0, record.value,
                         linefill::outcome_word(record.outcome), record.step_limit ? 1 : 0,
                         static_cast<long long>(record.unfilled_pixels), record.closings);
        if (written < 0) return false;
    }
    return true;
}

}  // namespace linefill::detail

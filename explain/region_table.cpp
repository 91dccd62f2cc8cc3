// The region table: one CSV row per region after a header row, with the numbers of the region's
// report lines, where it lies, what its contour walk met and what became of it. No field holds a
// comma or a quote, so none is quoted; the grays met are one field of "gray:steps" pairs. The
// rows are put together in a buffer, number by number, and written a buffer at a time.
#include <charconv>
#include <cstring>
#include <string>

#include "explain/explanation.h"

namespace linefill::detail {

namespace {

constexpr const char* REGION_TABLE_HEADER =
    "label,pixels,top,left,bottom,right,start_row,start_column,grays,black_steps,"
    "boundary_value_count,black_contact,value,outcome,step_limit,unfilled_pixels,closings\n";

// The buffer goes to the file once it holds about this many bytes.
constexpr size_t TABLE_BUFFER_BYTES = size_t{1} << 16;

// The digits of one number, the longest a field takes.
constexpr size_t NUMBER_CHARS = 24;

void put_number(std::string& text, int64_t number)
{
    char digits[NUMBER_CHARS];
    const std::to_chars_result end = std::to_chars(digits, digits + NUMBER_CHARS, number);
    text.append(digits, end.ptr);
}

void put_field(std::string& text, int64_t number)
{
    put_number(text, number);
    text += ',';
}

void put_grays_field(std::string& text, const std::vector<GraySteps>& grays)
{
    for (size_t at = 0; at < grays.size(); ++at) {
        if (at > 0) text += ' ';
        put_number(text, grays[at].gray);
        text += ':';
        put_number(text, grays[at].steps);
    }
    text += ',';
}

void put_row(std::string& text, const RegionRecord& record)
{
    put_field(text, record.label);
    put_field(text, record.pixel_count);
    put_field(text, record.top);
    put_field(text, record.left);
    put_field(text, record.bottom);
    put_field(text, record.right);
    put_field(text, record.start_row);
    put_field(text, record.start_column);
    put_grays_field(text, record.grays);
    put_field(text, record.black_steps);
    put_field(text, record.boundary_value_count);
    put_field(text, record.black_contact ? 1 : 0);
    put_field(text, record.value);
    text += linefill::outcome_word(record.outcome);
    text += ',';
    put_field(text, record.step_limit ? 1 : 0);
    put_field(text, record.unfilled_pixels);
    put_number(text, record.closings);
    text += '\n';
}

bool write_text(std::FILE* file, const std::string& text)
{
    return std::fwrite(text.data(), 1, text.size(), file) == text.size();
}

}  // namespace

bool write_region_rows(std::FILE* file, const std::vector<RegionRecord>& records)
{
    std::string text = REGION_TABLE_HEADER;
    text.reserve(TABLE_BUFFER_BYTES + 1024);
    for (const RegionRecord& record : records) {
        put_row(text, record);
        if (text.size() < TABLE_BUFFER_BYTES) continue;
        if (!write_text(file, text)) return false;
        text.clear();
    }
    return write_text(file, text);
}

}  // namespace linefill::detail

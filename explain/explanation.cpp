// The explanation of a run, gathered beside the stages: a second walk round every contour with
// a tally of steps per gray (the stage itself keeps only which grays were met), then one scan of
// the finished planes for each region's extent and the pixels the gap fill could not reach, and
// the colouring of the picture from the planes, row by row, so that strips of rows can be
// coloured side by side and the PNG written band by band.
#include "explain/explanation.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <thread>

#include "common/constants.h"
#include "common/errors.h"
#include "common/files.h"
#include "common/memory.h"
#include "common/strips.h"
#include "pictures/png_file.h"
#include "regions/contours.h"
#include "regions/zero_regions.h"

namespace linefill::detail {

namespace {

constexpr int32_t HUE_STEP_DEGREES = 296;  // grays 1, 2, 3, 10, 20, 30, 40 or 50 apart lie 40 degrees apart or more
constexpr int32_t DEGREES_PER_SECTOR = 60;

// Each region's record and its walk's tally are a few dozen bytes; a walk meets few grays, so
// their list is counted as one small block.
constexpr uint64_t RECORD_BYTES = sizeof(linefill::RegionRecord) + sizeof(RegionLook) + 64;

linefill::Outcome outcome_of(const linefill::RegionRecord& record)
{
    if (record.value > 0) return linefill::Outcome::painted;
    if (record.unfilled_pixels == record.pixel_count) return linefill::Outcome::unfilled;
    return record.boundary_value_count >= 2 ? linefill::Outcome::several : linefill::Outcome::no_gray;
}

Colour look_colour(const linefill::RegionRecord& record)
{
    switch (record.outcome) {
    case linefill::Outcome::painted: return painted_tint(record.value);
    case linefill::Outcome::several: return SEVERAL_GRAYS_COLOUR;
    case linefill::Outcome::no_gray: return NO_GRAY_COLOUR;
    case linefill::Outcome::unfilled: return UNFILLED_COLOUR;
    }
    return UNFILLED_COLOUR;
}

inline int32_t label_at(LabelPlane label_plane, int32_t row, int32_t column)
{
    return static_cast<int32_t>(label_plane[row][column]);
}

// A region pixel with a 4-neighbour outside the region lies on its outline; region pixels are
// interior pixels, so all four neighbours exist.
bool on_outline(LabelPlane label_plane, int32_t row, int32_t column)
{
    const Label label = label_plane[row][column];
    return label_plane[row - 1][column] != label || label_plane[row + 1][column] != label ||
           label_plane[row][column - 1] != label || label_plane[row][column + 1] != label;
}

Colour pixel_colour(const ExplainedRun& run, int32_t row, int32_t column)
{
    const int32_t label = label_at(run.label_plane, row, column);
    const bool stays_zero = run.fill_plane[row][column] == 0;
    if (label > 0) {
        const RegionLook& look = run.looks[static_cast<size_t>(label)];
        if (look.start == position_of(row, column)) return START_COLOUR;
        if (look.outlined && on_outline(run.label_plane, row, column)) return STEP_LIMIT_COLOUR;
        return stays_zero ? UNFILLED_COLOUR : look.colour;
    }
    const Sample merged = run.merged_plane[row][column];
    if (merged != 0) {
        const auto gray = static_cast<uint8_t>(merged);
        return {gray, gray, gray};
    }
    if (stays_zero) return UNFILLED_COLOUR;
    return on_frame(row, column, run.image_height, run.image_width) ? EDGE_COLOUR : SPECK_COLOUR;
}

}  // namespace

Colour painted_tint(uint8_t gray)
{
    const int32_t hue = gray * HUE_STEP_DEGREES % 360;
    const int32_t rising = 255 * (hue % DEGREES_PER_SECTOR) / DEGREES_PER_SECTOR;
    const int32_t falling = 255 - rising;
    std::array<int32_t, 3> full{};
    switch (hue / DEGREES_PER_SECTOR) {
    case 0: full = {255, rising, 0}; break;
    case 1: full = {falling, 255, 0}; break;
    case 2: full = {0, 255, rising}; break;
    case 3: full = {0, falling, 255}; break;
    case 4: full = {rising, 0, 255}; break;
    default: full = {255, 0, falling}; break;
    }
    const auto tint = [](int32_t channel) { return static_cast<uint8_t>((255 + channel) / 2); };
    return {tint(full[0]), tint(full[1]), tint(full[2])};
}

void tally_contours(ExplainedRun& run, LabelPlane label_plane, SamplePlane source_plane, const MissingPixels& missing,
                    int32_t image_height, int32_t image_width, const float* mf_region, const Position* starts,
                    int32_t max_label, uint64_t step_limit, int32_t thread_count)
{
    run.label_plane = label_plane;
    run.image_height = image_height;
    run.image_width = image_width;
    run.records.assign(static_cast<size_t>(max_label), {});
    // As in contour tracing, no walk counts the gray the walk before recorded last, so strips of
    // labels walk side by side, each filling the records of its own labels.
    run_in_strips(max_label, thread_count, [&](const Strip& strip) {
        std::array<int32_t, GRAY_LEVELS> steps{};
        int32_t last_gray = 0;
        for (int32_t label = strip.first + 1; label <= strip.end; ++label) {
            linefill::RegionRecord& record = run.records[static_cast<size_t>(label - 1)];
            record.label = label;
            record.value = static_cast<uint8_t>(mf_region[label]);
            const Position start = starts[label];
            if (start == 0) continue;
            record.start_row = record.top = record.bottom = row_of(start);
            record.start_column = record.left = record.right = column_of(start);
            steps.fill(0);
            record.step_limit =
                !follow_contour(label_plane, source_plane, missing, record.start_row, record.start_column, label,
                                step_limit, last_gray, [&](int32_t gray) { ++steps[static_cast<size_t>(gray)]; });
            record.black_steps = steps[0];
            record.black_contact = steps[0] > 0;
            for (int32_t gray = 1; gray < GRAY_LEVELS; ++gray)
                if (steps[static_cast<size_t>(gray)] > 0)
                    record.grays.push_back({static_cast<uint8_t>(gray), steps[static_cast<size_t>(gray)]});
            record.boundary_value_count = static_cast<int32_t>(record.grays.size());
        }
    });
}

namespace {

template <typename Number>
void keep_smaller(Number& kept, Number value)
{
    std::atomic_ref<Number> shared(kept);
    Number known = shared.load(std::memory_order_relaxed);
    while (value < known && !shared.compare_exchange_weak(known, value, std::memory_order_relaxed)) {}
}

template <typename Number>
void keep_larger(Number& kept, Number value)
{
    std::atomic_ref<Number> shared(kept);
    Number known = shared.load(std::memory_order_relaxed);
    while (value > known && !shared.compare_exchange_weak(known, value, std::memory_order_relaxed)) {}
}

// One run of a region's pixels within a row goes into its record at once; strips of rows add
// theirs side by side, so the record's numbers are changed only atomically.
void add_run(linefill::RegionRecord& record, int32_t row, int32_t first_column, int32_t last_column,
             int64_t unfilled_pixels)
{
    std::atomic_ref<int64_t>(record.pixel_count).fetch_add(last_column - first_column + 1, std::memory_order_relaxed);
    std::atomic_ref<int64_t>(record.unfilled_pixels).fetch_add(unfilled_pixels, std::memory_order_relaxed);
    keep_larger(record.bottom, row);
    keep_smaller(record.left, first_column);
    keep_larger(record.right, last_column);
}

}  // namespace

void finish_explanation(ExplainedRun& run, SamplePlane merged_plane, SamplePlane fill_plane, int32_t thread_count)
{
    run.merged_plane = merged_plane;
    run.fill_plane = fill_plane;
    run_in_strips(run.image_height, thread_count, [&](const Strip& strip) {
        for (int32_t row = std::max(strip.first, 1); row < std::min(strip.end, run.image_height - 1); ++row) {
            const Label* labels = run.label_plane[row];
            const Sample* filled = fill_plane[row];
            for (int32_t column = 1; column < run.image_width - 1;) {
                const auto label = static_cast<int32_t>(labels[column]);
                if (label == 0) {
                    ++column;
                    continue;
                }
                const int32_t first_column = column;
                int64_t unfilled_pixels = 0;
                for (; column < run.image_width - 1 && labels[column] == labels[first_column]; ++column)
                    unfilled_pixels += filled[column] == 0 ? 1 : 0;
                add_run(run.records[static_cast<size_t>(label - 1)], row, first_column, column - 1, unfilled_pixels);
            }
        }
    });
    run.looks.assign(run.records.size() + 1, {UNFILLED_COLOUR, false, 0});
    for (linefill::RegionRecord& record : run.records) {
        record.outcome = outcome_of(record);
        run.looks[static_cast<size_t>(record.label)] = {look_colour(record), record.step_limit,
                                                        position_of(record.start_row, record.start_column)};
    }
}

namespace {

// Colours rows first_row to end_row - 1 into rgb, 3 bytes a pixel, row first_row first.
void colour_rows(const ExplainedRun& run, int32_t first_row, int32_t end_row, uint8_t* rgb)
{
    for (int32_t row = first_row; row < end_row; ++row)
        for (int32_t column = 0; column < run.image_width; ++column) {
            const Colour colour = pixel_colour(run, row, column);
            *rgb++ = colour.red;
            *rgb++ = colour.green;
            *rgb++ = colour.blue;
        }
}

// Colours rows first_row to end_row - 1 in strips on up to thread_count threads.
void colour_band(const ExplainedRun& run, int32_t first_row, int32_t end_row, int32_t thread_count, uint8_t* rgb)
{
    const auto row_bytes = static_cast<size_t>(run.image_width) * RGB_BYTES;
    run_in_strips(end_row - first_row, thread_count, [&](const Strip& strip) {
        colour_rows(run, first_row + strip.first, first_row + strip.end,
                    rgb + static_cast<size_t>(strip.first) * row_bytes);
    });
}

}  // namespace

uint64_t explanation_memory_bytes(int32_t image_height, int32_t image_width, bool held_in_memory, int32_t thread_count)
{
    const uint64_t pixels =
        static_cast<uint64_t>(std::max(image_height, 0)) * static_cast<uint64_t>(std::max(image_width, 0));
    const uint64_t records = max_region_count(image_height, image_width) * RECORD_BYTES;
    const uint64_t writer = png_writer_memory_bytes(image_width, RGB_BYTES, 1, thread_count);
    const uint64_t held = held_in_memory ? pixels * (RGB_BYTES + sizeof(int32_t)) : 0;
    return records + writer + held;
}

linefill::Explanation explanation_of(ExplainedRun& run, int32_t thread_count)
{
    linefill::Explanation explanation;
    explanation.width = run.image_width;
    explanation.height = run.image_height;
    const auto pixels = static_cast<size_t>(run.image_height) * static_cast<size_t>(run.image_width);
    explanation.rgb.resize(pixels * RGB_BYTES);
    colour_band(run, 0, run.image_height, thread_count, explanation.rgb.data());
    explanation.labels.resize(pixels);
    for (int32_t row = 0; row < run.image_height; ++row)
        std::transform(run.label_plane[row], run.label_plane[row] + run.image_width,
                       explanation.labels.begin() + static_cast<std::ptrdiff_t>(row) * run.image_width,
                       [](Label label) { return static_cast<int32_t>(label); });
    explanation.records = std::move(run.records);
    return explanation;
}

bool explanation_asked(const linefill::ExplanationFiles& files)
{
    return !files.picture.empty() || !files.table.empty();
}

void write_explanation_files(const ExplainedRun& run, const linefill::ExplanationFiles& files, int32_t thread_count,
                             OutputFile& picture_file, OutputFile& table_file, TemporaryFiles* temporary_files)
{
    if (!files.picture.empty()) create_output(files.picture, picture_file, temporary_files);
    if (!files.table.empty()) create_output(files.table, table_file, temporary_files);
    // The table's rows are written on a thread of their own while the picture is coloured and
    // deflated on the others.
    bool table_written = true;
    {
        const std::jthread beside = run_beside(files.table.empty() ? 1 : thread_count, [&] {
            if (!files.table.empty()) table_written = write_region_rows(table_file.file.get(), run.records);
        });
        if (!files.picture.empty() &&
            !write_png_to(
                picture_file.file.get(), run.image_width, run.image_height, RGB_BYTES, 1, thread_count,
                [&](int32_t first_row, int32_t end_row, uint8_t* rows) { colour_rows(run, first_row, end_row, rows); }))
            throw linefill::Error(cannot_write_message(files.picture));
    }
    if (!files.picture.empty()) complete_output(picture_file);
    if (!table_written) throw linefill::Error(cannot_write_message(files.table));
    if (!files.table.empty()) complete_output(table_file);
}

}  // namespace linefill::detail

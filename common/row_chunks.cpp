// The chunked, double-buffered passage of a file's rows: one buffer is converted while the other
// is in the file call, the file call on a thread beside the conversion when one can be had.
#include "common/row_chunks.h"

#include <algorithm>
#include <thread>
#include <vector>

#include "common/constants.h"
#include "common/memory.h"

namespace linefill::detail {

namespace {

// Runs a file's rows through two alternating buffers so that file calls and conversion can
// overlap. Reading fetches chunk 0 first, then converts each chunk while the next is fetched;
// writing converts a chunk while the previous one is written. Both join the side thread before
// reading the shared moved flag or reusing its buffer.
int32_t rows_per_chunk(size_t row_bytes, int32_t row_count)
{
    // A row longer than ROW_CHUNK_BYTES divides to 0, which the clamp raises to one row.
    return static_cast<int32_t>(std::clamp<size_t>(ROW_CHUNK_BYTES / row_bytes, 1, static_cast<size_t>(row_count)));
}

}  // namespace

bool pass_row_chunks(ChunkFlow flow, int32_t row_count, size_t row_bytes, int32_t thread_count,
                     const std::function<bool(const RowChunk& chunk)>& file_step,
                     const std::function<void(const RowChunk& chunk, const Strip& rows)>& convert_rows)
{
    if (row_bytes == 0 || row_count <= 0) return true;
    const int32_t chunk_rows = rows_per_chunk(row_bytes, row_count);
    std::vector<unsigned char> buffers[2];
    for (std::vector<unsigned char>& buffer : buffers) buffer.assign(static_cast<size_t>(chunk_rows) * row_bytes, 0);
    const auto chunk_at = [&](int32_t index) {
        const int32_t first_row = index * chunk_rows;
        return RowChunk{buffers[index % 2].data(), first_row, std::min(chunk_rows, row_count - first_row), index % 2};
    };
    const auto convert = [&](const RowChunk& chunk) {
        run_in_strips(chunk.row_count, thread_count, [&](const Strip& rows) { convert_rows(chunk, rows); });
    };
    // Rounds up: 10 rows in chunks of 4 make 3 chunks, starting at rows 0, 4 and 8, the last with
    // 2 rows.
    const int32_t chunk_count = (row_count + chunk_rows - 1) / chunk_rows;
    bool moved = true;
    // Declared after buffers and moved, so if convert throws, its destructor joins before they go.
    std::jthread beside;
    if (flow == ChunkFlow::from_file) {
        moved = file_step(chunk_at(0));
        for (int32_t index = 0; index < chunk_count && moved; ++index) {
            if (index + 1 < chunk_count)
                beside = run_beside(thread_count, [&, index] { moved = file_step(chunk_at(index + 1)); });
            convert(chunk_at(index));
            if (beside.joinable()) beside.join();
        }
        return moved;
    }
    for (int32_t index = 0; index < chunk_count; ++index) {
        const RowChunk chunk = chunk_at(index);
        convert(chunk);
        if (beside.joinable()) beside.join();
        if (!moved) return false;
        // chunk is captured by value because the write outlives this iteration.
        beside = run_beside(thread_count, [&moved, &file_step, chunk] { moved = file_step(chunk); });
    }
    if (beside.joinable()) beside.join();
    return moved;
}

// A buffer needs at most the larger of the two sizes, so their sum bounds it.
uint64_t row_chunk_memory_bytes(size_t row_bytes) { return 2 * block_bytes(ROW_CHUNK_BYTES + row_bytes); }

}  // namespace linefill::detail

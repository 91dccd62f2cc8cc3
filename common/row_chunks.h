// The rows of a picture file pass through in chunks of about ROW_CHUNK_BYTES held in two buffers:
// while the rows of one chunk are converted side by side, the other is read or written on a
// thread of its own when one can be had, so the file calls overlap the conversion. The BMP
// reader and writer both go through here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include "common/strips.h"

namespace linefill::detail {

// Rows first_row to first_row + row_count - 1 of the file's order, in buffer (0 or 1).
struct RowChunk {
    unsigned char* bytes;
    int32_t first_row;
    int32_t row_count;
    int32_t buffer;
};

enum class ChunkFlow {
    from_file,  // each chunk is read, then its rows converted
    to_file,    // each chunk's rows are made, then written
};

// Moves row_count rows of row_bytes each through the two buffers, which start zeroed (a row's pad
// bytes stay 0). file_step reads or writes one chunk; false is a failed write, which ends the
// passage with false. convert_rows handles rows [strip.first, strip.end) of a chunk, counted
// from its first row, on up to thread_count threads.
bool pass_row_chunks(ChunkFlow flow, int32_t row_count, size_t row_bytes, int32_t thread_count,
                     const std::function<bool(const RowChunk& chunk)>& file_step,
                     const std::function<void(const RowChunk& chunk, const Strip& rows)>& convert_rows);

// The two buffers' memory for rows of row_bytes.
uint64_t row_chunk_memory_bytes(size_t row_bytes);

}  // namespace linefill::detail

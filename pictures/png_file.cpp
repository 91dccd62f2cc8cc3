// PNG files through libpng and zlib, written through the safe replacement of common/files.h. libpng writes the
// signature, the header and the chunk framing; the pixel data is compressed here, in pieces of rows side by side: each
// piece is taken from the caller, filtered and deflated on its own by zlib's fastest level and ends on a byte boundary
// (a sync flush), so that the pieces laid one after another form the single zlib stream PNG wants, with one checksum
// combined from theirs. zlib's deflate is plain C, the same bytes on every machine and every core; whole-buffer
// encoders such as libdeflate end every call with a final block, so their pieces cannot be joined so.
// libpng reports failures by a long jump, so the one function that calls it holds nothing that needs destroying, and
// its errors print nothing: the caller turns a failure into the program's own write message.
#include "pictures/png_file.h"

#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <csetjmp>
#include <limits>
#include <vector>

#include "common/constants.h"
#include "common/errors.h"
#include "common/files.h"
#include "common/strips.h"

namespace linefill::detail {

namespace {

// Rows are deflated in pieces of about this many filtered bytes, each on its own and side by side.
constexpr size_t PIECE_BYTES = size_t{256} << 10;
// The pieces deflated between two writes: this many for each thread, so that the threads stay
// busy and the compressed bytes waiting for the file stay few.
constexpr int32_t PIECES_PER_THREAD = 4;

// zlib's fastest level still shrinks the flat areas of a line drawing well; the Up filter turns
// the repeated rows of an enlarged picture into zeros. Raw deflate: the stream's own two header
// bytes and checksum are written here, once for all the pieces.
constexpr int COMPRESSION_LEVEL = 1;
constexpr int RAW_DEFLATE_WINDOW_BITS = -15;
constexpr int DEFLATE_MEMORY_LEVEL = 8;
// What zlib allocates for one stream at these settings: the window and its chains, the hash heads,
// the pending output, and its state.
constexpr size_t DEFLATE_STATE_BYTES =
    (size_t{1} << (-RAW_DEFLATE_WINDOW_BITS + 2)) + (size_t{1} << (DEFLATE_MEMORY_LEVEL + 9)) + 8192;
// The room first given for a piece's deflated bytes: line drawings shrink far more than this.
constexpr size_t FIRST_SHRINKING = 8;
constexpr size_t FIRST_MARGIN_BYTES = 4096;
constexpr uint8_t UP_FILTER = 2;
constexpr uint8_t ZLIB_HEADER[2] = {0x78, 0x01};  // deflate, 32 KiB window, fastest level
constexpr png_byte IDAT[5] = "IDAT";
constexpr png_byte IEND[5] = "IEND";

[[noreturn]] void jump_back(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void ignore_warning(png_structp, png_const_charp) {}

// libpng's structures, released however the writing ends, a piece's failure included.
struct PngWriter {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, jump_back, ignore_warning);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    PngWriter() = default;
    PngWriter(const PngWriter&) = delete;
    PngWriter& operator=(const PngWriter&) = delete;
    ~PngWriter() { png_destroy_write_struct(&png, &info); }
};

struct Layout {
    int32_t width;
    int32_t height;
    int32_t channels;
    int32_t scale;
    int32_t thread_count;
    size_t row_bytes() const { return static_cast<size_t>(width) * static_cast<size_t>(channels); }
    size_t filtered_row_bytes() const { return 1 + row_bytes() * static_cast<size_t>(scale); }
    // Rows of the picture in a piece: a fixed number whatever the thread count, so that the file
    // is the same on any number of threads. A piece's rows are enlarged scale x scale times.
    int32_t piece_rows() const
    {
        const size_t enlarged_row_bytes = filtered_row_bytes() * static_cast<size_t>(scale);
        return static_cast<int32_t>(
            std::clamp<size_t>(PIECE_BYTES / enlarged_row_bytes, 1, static_cast<size_t>(height)));
    }
};

// A piece's deflated rows and the checksum and length of what went in.
struct CompressedPiece {
    std::vector<uint8_t> bytes;
    uLong adler = 0;
    size_t length = 0;
    bool compressed = false;
};

// What one thread reuses from piece to piece: the rows, the row above them first (zeros above the
// picture's first row), their filtered copy, zlib's stream, reset for every piece, and the deflated
// bytes before they are copied out at their own length.
struct CompressionScratch {
    z_stream stream{};
    bool stream_ready = false;
    std::vector<uint8_t> deflated;
    CompressionScratch() = default;
    CompressionScratch(const CompressionScratch&) = delete;
    CompressionScratch& operator=(const CompressionScratch&) = delete;
    ~CompressionScratch()
    {
        if (stream_ready) deflateEnd(&stream);
    }
};
struct PieceScratch {
    std::vector<uint8_t> rows;
    std::vector<uint8_t> filtered;
    CompressionScratch compression;
};

// The filtered rows of an enlarged piece, row_above first: the first copy of a row holds its
// difference from the row above, enlarged, and the further copies are all zeros.
void filter_rows(const Layout& layout, const uint8_t* row_above, int32_t row_count, std::vector<uint8_t>& filtered)
{
    const size_t row_bytes = layout.row_bytes();
    const auto channels = static_cast<size_t>(layout.channels);
    const auto scale = static_cast<size_t>(layout.scale);
    filtered.assign(static_cast<size_t>(row_count) * scale * layout.filtered_row_bytes(), 0);
    uint8_t* out = filtered.data();
    for (int32_t row = 0; row < row_count; ++row) {
        const uint8_t* above = row_above + static_cast<size_t>(row) * row_bytes;
        const uint8_t* current = above + row_bytes;
        *out++ = UP_FILTER;
        if (scale == 1) {
            for (size_t at = 0; at < row_bytes; ++at) out[at] = static_cast<uint8_t>(current[at] - above[at]);
            out += row_bytes;
            continue;
        }
        for (size_t pixel = 0; pixel < row_bytes; pixel += channels)
            for (size_t widened = 0; widened < scale; ++widened)
                for (size_t channel = 0; channel < channels; ++channel)
                    *out++ = static_cast<uint8_t>(current[pixel + channel] - above[pixel + channel]);
        for (size_t copy = 1; copy < scale; ++copy) {
            *out++ = UP_FILTER;
            out += row_bytes * scale;
        }
    }
}

// Deflates a piece with zlib's fastest level: a sync flush ends a piece on a byte boundary, the
// last piece ends the stream. The output grows until the whole piece is in it. A piece deflated
// from a reset stream owes nothing to the pieces before it, so every piece's bytes are the same
// whichever thread deflates it and after whichever piece.
void compress(const std::vector<uint8_t>& filtered, bool last, CompressionScratch& scratch, CompressedPiece& piece)
{
    z_stream& stream = scratch.stream;
    if (!scratch.stream_ready) {
        if (deflateInit2(&stream, COMPRESSION_LEVEL, Z_DEFLATED, RAW_DEFLATE_WINDOW_BITS, DEFLATE_MEMORY_LEVEL,
                         Z_DEFAULT_STRATEGY) != Z_OK)
            return;
        scratch.stream_ready = true;
    } else if (deflateReset(&stream) != Z_OK) {
        return;
    }
    stream.next_in = const_cast<Bytef*>(filtered.data());
    stream.avail_in = static_cast<uInt>(filtered.size());
    scratch.deflated.resize(filtered.size() / FIRST_SHRINKING + FIRST_MARGIN_BYTES);
    const int flush = last ? Z_FINISH : Z_SYNC_FLUSH;
    for (;;) {
        stream.next_out = scratch.deflated.data() + stream.total_out;
        stream.avail_out = static_cast<uInt>(scratch.deflated.size() - stream.total_out);
        const int status = deflate(&stream, flush);
        if (status == Z_STREAM_ERROR) return;
        // Done when the end is written, or when a sync flush left room in the output: zlib
        // fills the output to the last byte whenever more is owed.
        if (last ? status == Z_STREAM_END : stream.avail_in == 0 && stream.avail_out != 0) break;
        if (stream.avail_out != 0) return;
        scratch.deflated.resize(2 * scratch.deflated.size());
    }
    piece.bytes.assign(scratch.deflated.begin(),
                       scratch.deflated.begin() + static_cast<std::ptrdiff_t>(stream.total_out));
    piece.compressed = true;
    piece.adler = adler32(1, filtered.data(), static_cast<uInt>(filtered.size()));
    piece.length = filtered.size();
}

void put_big_endian(uint8_t* at, uLong value)
{
    for (int byte = 0; byte < 4; ++byte) at[byte] = static_cast<uint8_t>(value >> (8 * (3 - byte)));
}

// libpng's own writer ends a failed write with a long jump past the vectors below; this one
// notes the failure, and the encoder stops at the end of the round.
struct PngDestination {
    std::FILE* file;
    bool failed = false;
};

void write_to_destination(png_structp png, png_bytep data, size_t length)
{
    auto* destination = static_cast<PngDestination*>(png_get_io_ptr(png));
    if (!destination->failed && std::fwrite(data, 1, length, destination->file) != length) destination->failed = true;
}

void flush_nothing(png_structp) {}

// False when libpng or zlib failed. Between setjmp and the long jump only this frame and
// libpng's own lie, and nothing here changed after setjmp is read after the jump.
bool encode(png_structp png, png_infop info, std::FILE* file, const Layout& layout, const RowBand& band)
{
    PngDestination destination{file};
    if (setjmp(png_jmpbuf(png))) return false;
    png_set_write_fn(png, &destination, write_to_destination, flush_nothing);
    png_set_IHDR(png, info, static_cast<png_uint_32>(layout.width) * static_cast<png_uint_32>(layout.scale),
                 static_cast<png_uint_32>(layout.height) * static_cast<png_uint_32>(layout.scale), 8,
                 layout.channels == 1 ? PNG_COLOR_TYPE_GRAY : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    png_write_chunk(png, IDAT, ZLIB_HEADER, sizeof ZLIB_HEADER);

    // Each piece takes its own rows from band, filters and deflates them on one thread, so the
    // rows are still in that core's cache when they are deflated; the threads share out the
    // pieces of a round, and the round's pieces are written in their order before the next.
    const size_t row_bytes = layout.row_bytes();
    const int32_t piece_rows = layout.piece_rows();
    const int32_t piece_count = (layout.height + piece_rows - 1) / piece_rows;
    const int32_t thread_count = std::max(1, layout.thread_count);
    const int32_t round_pieces = thread_count * PIECES_PER_THREAD;
    std::vector<PieceScratch> scratches(static_cast<size_t>(thread_count));
    std::vector<CompressedPiece> pieces;
    uLong adler = adler32(0, nullptr, 0);
    for (int32_t first_piece = 0; first_piece < piece_count; first_piece += round_pieces) {
        const int32_t end_piece = std::min(piece_count, first_piece + round_pieces);
        pieces.assign(static_cast<size_t>(end_piece - first_piece), {});
        // Each thread takes the next piece not yet taken, so a slow piece or a thread the
        // machine holds back delays the round by one piece at most.
        std::atomic<int32_t> next_piece = first_piece;
        const int32_t worker_count = std::min(thread_count, end_piece - first_piece);
        run_in_strips(worker_count, worker_count, [&](const Strip& worker) {
            PieceScratch& scratch = scratches[static_cast<size_t>(worker.index)];
            for (int32_t piece = next_piece++; piece < end_piece; piece = next_piece++) {
                const int32_t first_row = piece * piece_rows;
                const int32_t end_row = std::min(layout.height, first_row + piece_rows);
                // The row above the piece is taken again, as the last row of the piece before.
                const int32_t above_row = std::max(first_row - 1, 0);
                scratch.rows.assign(static_cast<size_t>(end_row - above_row + (first_row == 0 ? 1 : 0)) * row_bytes, 0);
                band(above_row, end_row, scratch.rows.data() + (first_row == 0 ? row_bytes : 0));
                filter_rows(layout, scratch.rows.data(), end_row - first_row, scratch.filtered);
                compress(scratch.filtered, end_row == layout.height, scratch.compression,
                         pieces[static_cast<size_t>(piece - first_piece)]);
            }
        });
        for (const CompressedPiece& piece : pieces) {
            if (!piece.compressed) return false;
            png_write_chunk(png, IDAT, piece.bytes.data(), piece.bytes.size());
            adler = adler32_combine(adler, piece.adler, static_cast<z_off_t>(piece.length));
        }
        if (destination.failed) return false;
    }
    uint8_t checksum[4];
    put_big_endian(checksum, adler);
    png_write_chunk(png, IDAT, checksum, sizeof checksum);
    png_write_chunk(png, IEND, nullptr, 0);
    return !destination.failed;
}

}  // namespace

int32_t band_rows(int64_t width, int32_t channels)
{
    const size_t row_bytes = std::max<size_t>(1, static_cast<size_t>(width) * static_cast<size_t>(channels));
    return static_cast<int32_t>(std::clamp<size_t>(ROW_CHUNK_BYTES / row_bytes, 1, 65535));
}

uint64_t png_writer_memory_bytes(int64_t width, int32_t channels, int32_t scale, int32_t thread_count)
{
    // A piece is at least one enlarged row; a thread holds its rows, their filtered copy, the
    // deflated bytes in a buffer that doubles until they fit (twice the piece at most) and zlib's
    // stream, and a round the deflated pieces.
    const uint64_t enlarged_row_bytes =
        (1 + static_cast<uint64_t>(std::max<int64_t>(width, 0)) * static_cast<uint64_t>(std::max(channels, 0)) *
                 static_cast<uint64_t>(std::max(scale, 1))) *
        static_cast<uint64_t>(std::max(scale, 1));
    const uint64_t piece_bytes = std::max<uint64_t>(PIECE_BYTES, enlarged_row_bytes) + enlarged_row_bytes;
    const auto threads = static_cast<uint64_t>(std::max(thread_count, 1));
    return threads * (4 * piece_bytes + DEFLATE_STATE_BYTES) + threads * PIECES_PER_THREAD * piece_bytes;
}

bool write_png_to(std::FILE* file, int32_t width, int32_t height, int32_t channels, int32_t scale, int32_t thread_count,
                  const RowBand& band)
{
    if (width <= 0 || height <= 0 || scale < 1 || static_cast<int64_t>(width) * scale > PNG_UINT_31_MAX ||
        static_cast<int64_t>(height) * scale > PNG_UINT_31_MAX)
        return false;
    const Layout layout{width, height, channels, scale, thread_count};
    // One row of the picture, enlarged and filtered, is the least a piece deflates in one call,
    // and zlib takes at most 2^32 - 1 bytes a call. With width x scale below 2^31 and 3 channels
    // at most, the product stays below 2^64.
    if (layout.filtered_row_bytes() * static_cast<uint64_t>(scale) > std::numeric_limits<uInt>::max()) return false;
    const PngWriter writer;
    return writer.info != nullptr && encode(writer.png, writer.info, file, layout, band);
}

void write_png(const std::string& path, int32_t width, int32_t height, int32_t channels, int32_t scale,
               int32_t thread_count, const RowBand& band)
{
    replace_file(
        path, [&](std::FILE* file) { return write_png_to(file, width, height, channels, scale, thread_count, band); });
}

}  // namespace linefill::detail

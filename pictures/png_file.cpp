// PNG files through libpng and zlib, written through the safe replacement of common/files.h. libpng writes the
// signature, the header and the chunk framing; the pixel data is compressed here, in strips of rows side by side: each
// strip is filtered and deflated on its own and ends on a byte boundary (a sync flush), so that the strips laid one
// after another form the single zlib stream PNG wants, with one checksum combined from theirs. libpng reports failures
// by a long jump, so the one function that calls it holds nothing that needs destroying, and its errors print nothing:
// the caller turns a failure into the program's own write message.
#include "pictures/png_file.h"

#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <csetjmp>
#include <limits>
#include <vector>

#include "common/constants.h"
#include "common/errors.h"
#include "common/files.h"
#include "common/strips.h"

namespace linefill::detail {

namespace {

// Rows are deflated in pieces of about this many bytes, each on its own and side by side.
constexpr size_t PIECE_BYTES = size_t{256} << 10;

// Zlib's fastest level still shrinks the flat areas of a line drawing well; the Up filter turns
// the repeated rows of an enlarged picture into zeros.
constexpr int PNG_COMPRESSION_LEVEL = 1;
constexpr uint8_t UP_FILTER = 2;
constexpr int RAW_DEFLATE_WINDOW_BITS = -15;
constexpr int DEFLATE_MEMORY_LEVEL = 8;
constexpr uint8_t ZLIB_HEADER[2] = {0x78, 0x01};  // deflate, 32 KiB window, fastest level
constexpr png_byte IDAT[5] = "IDAT";
constexpr png_byte IEND[5] = "IEND";

[[noreturn]] void jump_back(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void ignore_warning(png_structp, png_const_charp) {}

// libpng's structures, released however the writing ends, a band's failure included.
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
};

// A strip's deflated rows and the checksum and length of what went in.
struct CompressedStrip {
    std::vector<uint8_t> bytes;
    uLong adler = 0;
    size_t length = 0;
    bool compressed = false;
};

// The filtered rows of an enlarged picture: the first copy of a row holds its difference from
// the row above, enlarged, and the further copies are all zeros.
void filter_rows(const Layout& layout, const uint8_t* rows, const uint8_t* row_above, int32_t row_count,
                 std::vector<uint8_t>& filtered)
{
    const size_t row_bytes = layout.row_bytes();
    const auto channels = static_cast<size_t>(layout.channels);
    filtered.assign(static_cast<size_t>(row_count) * static_cast<size_t>(layout.scale) * layout.filtered_row_bytes(),
                    0);
    uint8_t* out = filtered.data();
    for (int32_t row = 0; row < row_count; ++row) {
        const uint8_t* current = rows + static_cast<size_t>(row) * row_bytes;
        const uint8_t* above = row == 0 ? row_above : current - row_bytes;
        for (int32_t copy = 0; copy < layout.scale; ++copy) {
            *out++ = UP_FILTER;
            if (copy > 0) {
                out += row_bytes * static_cast<size_t>(layout.scale);
                continue;
            }
            for (size_t pixel = 0; pixel < row_bytes; pixel += channels)
                for (int32_t widened = 0; widened < layout.scale; ++widened)
                    for (size_t channel = 0; channel < channels; ++channel)
                        *out++ = static_cast<uint8_t>(current[pixel + channel] - above[pixel + channel]);
        }
    }
}

void compress(const std::vector<uint8_t>& filtered, bool last, CompressedStrip& strip)
{
    z_stream stream{};
    if (deflateInit2(&stream, PNG_COMPRESSION_LEVEL, Z_DEFLATED, RAW_DEFLATE_WINDOW_BITS, DEFLATE_MEMORY_LEVEL,
                     Z_DEFAULT_STRATEGY) != Z_OK)
        return;
    // A sync flush adds an empty stored block to what the bound allows for.
    strip.bytes.resize(deflateBound(&stream, filtered.size()) + 16);
    stream.next_in = const_cast<Bytef*>(filtered.data());
    stream.avail_in = static_cast<uInt>(filtered.size());
    stream.next_out = strip.bytes.data();
    stream.avail_out = static_cast<uInt>(strip.bytes.size());
    const int result = deflate(&stream, last ? Z_FINISH : Z_SYNC_FLUSH);
    strip.bytes.resize(stream.total_out);
    deflateEnd(&stream);
    strip.compressed = last ? result == Z_STREAM_END : result == Z_OK && stream.avail_in == 0;
    strip.adler = adler32(adler32(0, nullptr, 0), filtered.data(), static_cast<uInt>(filtered.size()));
    strip.length = filtered.size();
}

void put_big_endian(uint8_t* at, uLong value)
{
    for (int byte = 0; byte < 4; ++byte) at[byte] = static_cast<uint8_t>(value >> (8 * (3 - byte)));
}

// libpng's own writer ends a failed write with a long jump past the vectors below; this one
// notes the failure, and the encoder stops at the end of the band.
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
bool encode(png_structp png, png_infop info, std::FILE* file, const Layout& layout, int32_t rows_per_band,
            const RowBand& band, std::vector<uint8_t>& band_bytes)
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

    const size_t row_bytes = layout.row_bytes();
    std::vector<uint8_t> row_above(row_bytes, 0);
    uLong adler = adler32(0, nullptr, 0);
    for (int32_t first_row = 0; first_row < layout.height; first_row += rows_per_band) {
        const int32_t end_row = std::min(layout.height, first_row + rows_per_band);
        band(first_row, end_row, band_bytes.data());
        const int32_t band_row_count = end_row - first_row;
        // The band is cut into pieces of a fixed number of rows, whatever the thread count, so
        // that the file is the same on any number of threads; the threads share the pieces out.
        // A piece's rows are enlarged scale x scale times before they are deflated.
        const int32_t piece_rows = std::max<int32_t>(
            1, static_cast<int32_t>(PIECE_BYTES / std::max<size_t>(row_bytes * static_cast<size_t>(layout.scale) *
                                                                       static_cast<size_t>(layout.scale),
                                                                   1)));
        const int32_t piece_count = (band_row_count + piece_rows - 1) / piece_rows;
        std::vector<CompressedStrip> strips(static_cast<size_t>(piece_count));
        run_in_strips(piece_count, layout.thread_count, [&](const Strip& share) {
            for (int32_t piece = share.first; piece < share.end; ++piece) {
                const int32_t piece_first = piece * piece_rows;
                const int32_t piece_end = std::min(band_row_count, piece_first + piece_rows);
                const uint8_t* rows = band_bytes.data() + static_cast<size_t>(piece_first) * row_bytes;
                std::vector<uint8_t> filtered;
                filter_rows(layout, rows, piece_first == 0 ? row_above.data() : rows - row_bytes,
                            piece_end - piece_first, filtered);
                const bool last = end_row == layout.height && piece_end == band_row_count;
                compress(filtered, last, strips[static_cast<size_t>(piece)]);
            }
        });
        for (const CompressedStrip& strip : strips) {
            if (!strip.compressed) return false;
            png_write_chunk(png, IDAT, strip.bytes.data(), strip.bytes.size());
            adler = adler32_combine(adler, strip.adler, static_cast<z_off_t>(strip.length));
        }
        if (destination.failed) return false;
        std::copy_n(
            band_bytes.begin() + static_cast<std::ptrdiff_t>(static_cast<size_t>(band_row_count - 1) * row_bytes),
            row_bytes, row_above.begin());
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
    // A band's filtered rows are scale x scale times its own.
    const int32_t rows_per_band = std::min(height, band_rows(static_cast<int64_t>(width) * scale * scale, channels));
    std::vector<uint8_t> band_bytes(static_cast<size_t>(rows_per_band) * layout.row_bytes());
    const PngWriter writer;
    return writer.info != nullptr && encode(writer.png, writer.info, file, layout, rows_per_band, band, band_bytes);
}

void write_png(const std::string& path, int32_t width, int32_t height, int32_t channels, int32_t scale,
               int32_t thread_count, const RowBand& band)
{
    replace_file(
        path, [&](std::FILE* file) { return write_png_to(file, width, height, channels, scale, thread_count, band); });
}

}  // namespace linefill::detail

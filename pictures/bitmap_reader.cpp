// The input side of a run: opens the picture, takes the signature and the dimensions from the
// header, and later opens it again to read the pixel rows into the source plane. Only the
// signature, width and height are trusted; the pixels are always taken from byte 1078, and every
// other way the header differs from that layout becomes a warning.
#include "pictures/bitmap_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "common/constants.h"
#include "common/errors.h"
#include "common/row_chunks.h"
#include "pictures/bitmap_layout.h"
#include "pictures/layout_check.h"

namespace linefill::detail {

namespace {

constexpr int BITMAP_SIGNATURE_FIRST = 'B';
constexpr int BITMAP_SIGNATURE_SECOND = 'M';
constexpr int HEADER_BYTES_READ = BIT_COUNT_FIELD;
constexpr int DIMENSION_BYTES_END = HEIGHT_FIELD + 2;  // the height's low 16 bits end here
constexpr int64_t MAX_MISSING_PIXELS = int64_t{1} << 24;

// The pixel bytes the header claims and those the file holds of them.
struct PixelBytes {
    int64_t held;
    int64_t claimed;
};

PixelBytes pixel_bytes_of(int64_t file_bytes, int32_t image_height, int32_t image_width)
{
    const int64_t claimed = static_cast<int64_t>(padded_row_length(image_width)) * image_height;
    return {std::clamp<int64_t>(file_bytes - PIXEL_DATA_OFFSET, 0, claimed), claimed};
}

// A file holding less than half of what its header claims, with more than 2^24 pixels missing:
// a few kilobytes that would cost gigabytes and give a white page.
bool is_cut_short(const PixelBytes& pixel_bytes, int32_t image_height, int32_t image_width)
{
    if (pixel_bytes.held * 2 >= pixel_bytes.claimed) return false;
    const int64_t row_bytes = padded_row_length(image_width);
    const int64_t pixels_held =
        pixel_bytes.held / row_bytes * image_width + std::min<int64_t>(pixel_bytes.held % row_bytes, image_width);
    return static_cast<int64_t>(image_height) * image_width - pixels_held > MAX_MISSING_PIXELS;
}

}  // namespace

HeaderResult read_header_fields(std::FILE* file, int32_t& width, int32_t& height)
{
    if (std::fgetc(file) != BITMAP_SIGNATURE_FIRST) return HeaderResult::not_a_bitmap;
    if (std::fgetc(file) != BITMAP_SIGNATURE_SECOND) return HeaderResult::not_a_bitmap;

    int header[HEADER_BYTES_READ] = {BITMAP_SIGNATURE_FIRST, BITMAP_SIGNATURE_SECOND};
    for (int offset = 2; offset < HEADER_BYTES_READ; ++offset) header[offset] = std::fgetc(file);
    // Without its low 16 bits the height is unknown, and nothing later could size the planes.
    for (int offset = 2; offset < DIMENSION_BYTES_END; ++offset)
        if (header[offset] == EOF) return HeaderResult::not_a_bitmap;

    width = header[WIDTH_FIELD] + 256 * header[WIDTH_FIELD + 1];
    height = header[HEIGHT_FIELD] + 256 * header[HEIGHT_FIELD + 1];
    return HeaderResult::dimensions_read;
}

MissingPixels read_pixel_rows(std::FILE* file, SamplePlane plane, int32_t image_height, int32_t image_width,
                              int32_t thread_count)
{
    // A short read means the file has ended: from then on every byte, pad bytes included, counts
    // as missing without the file being asked again.
    unsigned char headers_and_palette[PIXEL_DATA_OFFSET];
    bool file_ended = std::fread(headers_and_palette, 1, PIXEL_DATA_OFFSET, file) != PIXEL_DATA_OFFSET;
    const auto row_length = static_cast<size_t>(padded_row_length(image_width));
    size_t bytes_read[2] = {0, 0};
    uint64_t bytes_held = 0;
    // Stored rows count from the bottom row of the picture.
    pass_row_chunks(
        ChunkFlow::from_file, image_height, row_length, thread_count,
        [&](const RowChunk& chunk) {
            const size_t wanted = static_cast<size_t>(chunk.row_count) * row_length;
            bytes_read[chunk.buffer] = file_ended ? 0 : std::fread(chunk.bytes, 1, wanted, file);
            file_ended = bytes_read[chunk.buffer] != wanted;
            bytes_held += bytes_read[chunk.buffer];
            return true;
        },
        [&](const RowChunk& chunk, const Strip& rows) {
            const size_t chunk_bytes = bytes_read[chunk.buffer];
            for (int32_t stored = rows.first; stored < rows.end; ++stored) {
                const size_t row_start = static_cast<size_t>(stored) * row_length;
                const size_t bytes_in_row = chunk_bytes > row_start ? std::min(chunk_bytes - row_start, row_length) : 0;
                const unsigned char* bytes = chunk.bytes + row_start;
                Sample* samples = plane[image_height - 1 - chunk.first_row - stored];
                const auto present = static_cast<int32_t>(std::min(bytes_in_row, static_cast<size_t>(image_width)));
                std::copy(bytes, bytes + present, samples);
                std::fill(samples + present, samples + image_width, MISSING_SAMPLE);
            }
        });
    // The bytes held end in one stored row; the rows stored after it, above it in the picture,
    // are missing altogether.
    const uint64_t full_rows = row_length > 0 ? bytes_held / row_length : static_cast<uint64_t>(image_height);
    if (full_rows >= static_cast<uint64_t>(image_height)) return {};
    const auto columns_held = static_cast<int32_t>(std::min<uint64_t>(bytes_held % row_length, image_width));
    return {image_height - 1 - static_cast<int32_t>(full_rows), columns_held};
}

namespace {

bool same_time(const timespec& one, const timespec& other)
{
    return one.tv_sec == other.tv_sec && one.tv_nsec == other.tv_nsec;
}

}  // namespace

// Opens without waiting, so that a FIFO with no writer cannot hold the run; anything but a regular
// file (a FIFO, a socket, a device, a folder) is no bitmap, since it cannot be read twice alike.
FileHandle open_input_file(const std::string& name, InputIdentity& identity)
{
    const int descriptor = open(name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0) throw linefill::Error(cannot_open_message(name));
    struct stat status {};
    if (fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) {
        close(descriptor);
        throw linefill::Error(not_a_bitmap_message(name));
    }
    fcntl(descriptor, F_SETFL, fcntl(descriptor, F_GETFL) & ~O_NONBLOCK);
    FileHandle file(fdopen(descriptor, "rb"));
    if (file == nullptr) {
        close(descriptor);
        throw linefill::Error(cannot_open_message(name));
    }
    identity = {status.st_dev, status.st_ino, static_cast<int64_t>(status.st_size), status.st_mtim, status.st_ctim};
    return file;
}

FileHandle open_bitmap(const std::string& name, InputIdentity& identity, int32_t& image_width, int32_t& image_height)
{
    FileHandle probe = open_input_file(name, identity);
    if (read_header_fields(probe.get(), image_width, image_height) == HeaderResult::not_a_bitmap)
        throw linefill::Error(not_a_bitmap_message(name));
    return probe;
}

std::vector<std::string> layout_warnings(std::FILE* probe, const InputIdentity& identity, int32_t image_width,
                                         int32_t image_height)
{
    unsigned char front[PIXEL_DATA_OFFSET];
    const ssize_t front_bytes = pread(fileno(probe), front, sizeof front, 0);
    if (front_bytes < 0) return {};
    return layout_problems(front, static_cast<size_t>(front_bytes), identity.bytes, image_width, image_height);
}

void check_bitmap_claim(const std::string& name, const InputIdentity& identity, int32_t image_height,
                        int32_t image_width)
{
    const PixelBytes pixel_bytes = pixel_bytes_of(identity.bytes, image_height, image_width);
    if (is_cut_short(pixel_bytes, image_height, image_width))
        throw linefill::Error(
            cut_short_message(name, image_width, image_height, pixel_bytes.held, pixel_bytes.claimed));
}

FileHandle reopen_bitmap(const std::string& name, const InputIdentity& identity)
{
    // The file read now must be the one whose header sized the planes, as it was then.
    InputIdentity now;
    FileHandle pixels;
    try {
        pixels = open_input_file(name, now);
    } catch (const linefill::Error&) {
        throw linefill::Error(cannot_open_message(name));
    }
    if (now.device != identity.device || now.inode != identity.inode || now.bytes != identity.bytes ||
        !same_time(now.modified, identity.modified) || !same_time(now.changed, identity.changed))
        throw linefill::Error(cannot_open_message(name));
    return pixels;
}

}  // namespace linefill::detail

// The input side of a run: asks for the picture's name, takes the signature and the dimensions
// from the header, and later reads the pixel rows into the source plane for the image stages.
// Only the signature, width and height are trusted; the pixels are always taken from byte 1078,
// and every other way the header differs from that layout is told on standard error.
#include "bitmap/bitmap_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "bitmap/layout_check.h"
#include "bitmap/name_dialogue.h"
#include "common/constants.h"
#include "common/failures.h"
#include "common/run_state.h"

namespace {

constexpr int BITMAP_SIGNATURE_FIRST = 'B';
constexpr int BITMAP_SIGNATURE_SECOND = 'M';
constexpr int HEADER_BYTES_READ = 28;
constexpr int WIDTH_OFFSET = 18;
constexpr int HEIGHT_OFFSET = 22;
constexpr int DIMENSION_BYTES_END = 24;  // the height's low 16 bits end here
constexpr float MISSING_PIXEL = -1.0f;   // the value a byte past the end of the file reads as
constexpr int64_t MAX_MISSING_PIXELS = int64_t{1} << 24;

}  // namespace

PixelBytes pixel_bytes_of(int64_t file_bytes, int32_t image_height, int32_t image_width)
{
    const int64_t claimed = static_cast<int64_t>(padded_row_length(image_width)) * image_height;
    return {std::clamp<int64_t>(file_bytes - PIXEL_DATA_OFFSET, 0, claimed), claimed};
}

bool is_cut_short(const PixelBytes& pixel_bytes, int32_t image_height, int32_t image_width)
{
    if (pixel_bytes.held * 2 >= pixel_bytes.claimed) return false;
    const int64_t row_bytes = padded_row_length(image_width);
    const int64_t pixels_held = pixel_bytes.held / row_bytes * image_width +
                                std::min<int64_t>(pixel_bytes.held % row_bytes, image_width);
    return static_cast<int64_t>(image_height) * image_width - pixels_held > MAX_MISSING_PIXELS;
}

HeaderResult read_header_fields(std::FILE* file, int32_t& width, int32_t& height)
{
    if (std::fgetc(file) != BITMAP_SIGNATURE_FIRST) return HeaderResult::not_a_bitmap;
    if (std::fgetc(file) != BITMAP_SIGNATURE_SECOND) return HeaderResult::not_a_bitmap;

    int header[HEADER_BYTES_READ] = {BITMAP_SIGNATURE_FIRST, BITMAP_SIGNATURE_SECOND};
    for (int offset = 2; offset < HEADER_BYTES_READ; ++offset) header[offset] = std::fgetc(file);
    // Without its low 16 bits the height is unknown, and nothing later could size the planes.
    for (int offset = 2; offset < DIMENSION_BYTES_END; ++offset)
        if (header[offset] == EOF) return HeaderResult::not_a_bitmap;

    width = header[WIDTH_OFFSET] + 256 * header[WIDTH_OFFSET + 1];
    height = header[HEIGHT_OFFSET] + 256 * header[HEIGHT_OFFSET + 1];
    return HeaderResult::dimensions_read;
}

void read_pixel_rows(std::FILE* file, Plane plane, int32_t image_height, int32_t image_width)
{
    // A row comes in with one read; a short read means the file has ended, and from then on
    // every byte, pad bytes included, counts as missing without the file being asked again.
    unsigned char headers_and_palette[PIXEL_DATA_OFFSET];
    bool file_ended = std::fread(headers_and_palette, 1, PIXEL_DATA_OFFSET, file) != PIXEL_DATA_OFFSET;
    std::vector<unsigned char> row_bytes(static_cast<size_t>(padded_row_length(image_width)));
    for (int32_t row = image_height - 1; row >= 0; --row) {
        size_t bytes_in_row = 0;
        // A picture without columns has rows of no bytes, and an empty buffer may have no data.
        if (!file_ended && !row_bytes.empty()) {
            bytes_in_row = std::fread(row_bytes.data(), 1, row_bytes.size(), file);
            file_ended = bytes_in_row != row_bytes.size();
        }
        for (int32_t column = 0; column < image_width; ++column)
            plane[row][column] =
                static_cast<size_t>(column) < bytes_in_row ? static_cast<float>(row_bytes[column]) : MISSING_PIXEL;
    }
}

namespace {

enum class Opening { opened, cannot_open, not_regular };

// Opens without waiting, so that a FIFO with no writer cannot hold the run; anything but a regular
// file (a FIFO, a socket, a device, a folder) is no bitmap, since it cannot be read twice alike.
Opening open_regular_file(const std::string& name, std::FILE*& file, struct stat& status)
{
    const int descriptor = open(name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0) return Opening::cannot_open;
    if (fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) {
        close(descriptor);
        return Opening::not_regular;
    }
    fcntl(descriptor, F_SETFL, fcntl(descriptor, F_GETFL) & ~O_NONBLOCK);
    file = fdopen(descriptor, "rb");
    if (file != nullptr) return Opening::opened;
    close(descriptor);
    return Opening::cannot_open;
}

void warn_about_layout(const std::string& name, int64_t file_bytes)
{
    unsigned char front[PIXEL_DATA_OFFSET];
    const ssize_t front_bytes = pread(fileno(probe_file), front, sizeof front, 0);
    if (front_bytes < 0) return;
    for (const std::string& problem :
         layout_problems(front, static_cast<size_t>(front_bytes), file_bytes, image_width, image_height))
        std::fprintf(stderr, "linefill: %s: %s (see \"Bring your own picture\" in the README)\n", name.c_str(),
                     problem.c_str());
}

}  // namespace

void read_bitmap_header()
{
    if (ask_for_name("PLEASE ENTER THE OPEN FILENAME::", file_name) == NameAnswer::unusable) fail_cannot_open();

    struct stat status {};
    const Opening opening = open_regular_file(file_name, probe_file, status);
    if (opening == Opening::cannot_open) fail_cannot_open();
    if (opening == Opening::not_regular) fail_not_a_bitmap();
    input_device = status.st_dev;
    input_inode = status.st_ino;
    input_file_bytes = static_cast<int64_t>(status.st_size);
    if (read_header_fields(probe_file, image_width, image_height) == HeaderResult::not_a_bitmap) fail_not_a_bitmap();
    warn_about_layout(file_name, input_file_bytes);
}

void read_bitmap_pixels(const std::string& name, Plane source_plane, int32_t image_height, int32_t image_width)
{
    // The file read now must be the one whose header sized the planes, as it was then.
    struct stat status {};
    if (open_regular_file(name, pixel_file, status) != Opening::opened) fail_cannot_open();
    if (status.st_dev != input_device || status.st_ino != input_inode ||
        static_cast<int64_t>(status.st_size) != input_file_bytes) {
        std::fclose(pixel_file);
        pixel_file = nullptr;
        fail_cannot_open();
    }
    padded_row_bytes = padded_row_length(image_width);
    read_pixel_rows(pixel_file, source_plane, image_height, image_width);
}

// The output side of a run: stores the finished picture as an uncompressed 8-bit BMP with a
// 256-level gray palette, so each stored byte is its gray value.
// The header and palette are always the same apart from the width, the height and the size. A
// file is replaced only once the new picture is whole on disk, so a failure never costs the old one.
#include "bitmap/bitmap_writer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <random>
#include <vector>

#include "bitmap/bitmap_layout.h"
#include "common/constants.h"
#include "common/errors.h"
#include "common/strips.h"

namespace {

void put_u16(unsigned char* at, uint16_t value)
{
    at[0] = static_cast<unsigned char>(value & 0xFF);
    at[1] = static_cast<unsigned char>(value >> 8);
}

void put_u32(unsigned char* at, uint32_t value)
{
    for (int byte = 0; byte < 4; ++byte) at[byte] = static_cast<unsigned char>((value >> (8 * byte)) & 0xFF);
}

bool write_all(std::FILE* file, const unsigned char* bytes, size_t length)
{
    // A row of no bytes may come from an empty buffer whose data pointer is null.
    return length == 0 || std::fwrite(bytes, 1, length, file) == length;
}

bool write_header_and_palette(std::FILE* file, int32_t image_height, int32_t image_width)
{
    const uint64_t file_size =
        static_cast<uint64_t>(padded_row_length(image_width)) * static_cast<uint64_t>(image_height) +
        static_cast<uint64_t>(PIXEL_DATA_OFFSET);

    // Fields not set here (reserved, compression, image size, resolutions, colour counts) are 0.
    unsigned char header[HEADER_BYTES] = {'B', 'M'};
    put_u32(header + FILE_SIZE_FIELD, static_cast<uint32_t>(file_size));
    put_u32(header + PIXEL_OFFSET_FIELD, static_cast<uint32_t>(PIXEL_DATA_OFFSET));
    put_u32(header + INFO_HEADER_SIZE_FIELD, INFO_HEADER_BYTES);
    put_u32(header + WIDTH_FIELD, static_cast<uint32_t>(image_width));
    put_u32(header + HEIGHT_FIELD, static_cast<uint32_t>(image_height));
    put_u16(header + COLOUR_PLANES_FIELD, COLOUR_PLANES);
    put_u16(header + BIT_COUNT_FIELD, BITS_PER_PIXEL);
    if (!write_all(file, header, HEADER_BYTES)) return false;

    unsigned char palette[GRAY_LEVELS * PALETTE_ENTRY_BYTES];
    for (int gray = 0; gray < GRAY_LEVELS; ++gray) {
        unsigned char* entry = palette + gray * PALETTE_ENTRY_BYTES;
        entry[0] = entry[1] = entry[2] = static_cast<unsigned char>(gray);
        entry[3] = 0;
    }
    return write_all(file, palette, sizeof palette);
}

// The rows bottom first, each made by make_row into a chunk of rows whose pad bytes stay 0, the
// rows of a chunk side by side on up to thread_count threads, then written with one call. With
// several threads, one chunk is written on a thread of its own while the next is made in the
// other buffer.
template <typename MakeRow>
bool write_rows(std::FILE* file, int32_t image_height, int32_t image_width, int32_t thread_count, MakeRow make_row)
{
    const auto row_length = static_cast<size_t>(padded_row_length(image_width));
    if (row_length == 0 || image_height <= 0) return true;
    const int32_t chunk_rows =
        static_cast<int32_t>(std::clamp<size_t>(ROW_CHUNK_BYTES / row_length, 1, static_cast<size_t>(image_height)));
    std::vector<unsigned char> chunks[2];
    for (std::vector<unsigned char>& chunk : chunks) chunk.assign(static_cast<size_t>(chunk_rows) * row_length, 0);
    std::thread writer;
    bool written = true;
    // Stored rows count from the bottom row of the picture.
    for (int32_t first_stored = 0, index = 0; first_stored < image_height; first_stored += chunk_rows, ++index) {
        const int32_t rows = std::min(chunk_rows, image_height - first_stored);
        unsigned char* chunk = chunks[index % 2].data();
        run_in_strips(rows, thread_count, [&](const Strip& strip) {
            for (int32_t stored = strip.first; stored < strip.end; ++stored)
                make_row(image_height - 1 - first_stored - stored, chunk + static_cast<size_t>(stored) * row_length);
        });
        if (writer.joinable()) writer.join();
        if (!written) return false;
        const size_t length = static_cast<size_t>(rows) * row_length;
        writer =
            run_beside(thread_count, [&written, file, chunk, length] { written = write_all(file, chunk, length); });
    }
    if (writer.joinable()) writer.join();
    return written;
}

}  // namespace

uint8_t sample_to_byte(float sample)
{
    // A sample that is not finite, or whose whole part does not fit in 32 bits, has no integer
    // to take the low byte of; it is stored as 0, black, rather than as an arbitrary byte. The
    // floats from -2^31 up to below 2^31 are exactly those whose whole part fits, and for them
    // the conversion truncates toward zero by itself.
    if (!(sample >= -2147483648.0f && sample < 2147483648.0f)) return 0;
    return static_cast<uint8_t>(static_cast<int32_t>(sample));
}

bool write_bitmap_bytes(std::FILE* file, Plane plane, int32_t image_height, int32_t image_width, int32_t thread_count)
{
    return write_header_and_palette(file, image_height, image_width) &&
           write_rows(file, image_height, image_width, thread_count, [&](int32_t row, unsigned char* bytes) {
               for (int32_t column = 0; column < image_width; ++column)
                   bytes[column] = sample_to_byte(plane[row][column]);
           });
}

bool write_gray_bytes(std::FILE* file, const uint8_t* samples, std::ptrdiff_t stride, int32_t image_height,
                      int32_t image_width)
{
    return write_header_and_palette(file, image_height, image_width) &&
           write_rows(file, image_height, image_width, 1, [&](int32_t row, unsigned char* bytes) {
               if (image_width > 0) std::memcpy(bytes, samples + row * stride, static_cast<size_t>(image_width));
           });
}

namespace {

constexpr int MAX_LINKS_FOLLOWED = 40;           // as many as the system itself follows
constexpr size_t TEMPORARY_STEM_BYTES = 200;     // leaves room for the dot and the suffix in a file name
constexpr int TEMPORARY_NAME_ATTEMPTS = 100;

// The name with every symbolic link followed, so that the link stays a link and the file it
// points to is the one replaced.
std::filesystem::path followed_links(const std::string& name)
{
    std::filesystem::path path = name;
    for (int link = 0; link < MAX_LINKS_FOLLOWED; ++link) {
        struct stat status {};
        if (lstat(path.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) break;
        std::error_code error;
        const std::filesystem::path target = std::filesystem::read_symlink(path, error);
        if (error) break;
        path = target.is_absolute() ? target : path.parent_path() / target;
    }
    return path;
}

// A new file ".NAME.XXXXXX" in the folder of the final file, created with the mode a new file
// gets; the final file is replaced by it only once it is complete.
int create_temporary_beside(const std::filesystem::path& final_path, std::string& temporary_name)
{
    static constexpr char SUFFIX_LETTERS[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::string stem(1, '.');
    stem.append(final_path.filename().string(), 0, TEMPORARY_STEM_BYTES);
    stem.push_back('.');
    std::random_device entropy;
    std::uniform_int_distribution<size_t> letter(0, sizeof SUFFIX_LETTERS - 2);
    for (int attempt = 0; attempt < TEMPORARY_NAME_ATTEMPTS; ++attempt) {
        std::string suffix(6, ' ');
        for (char& character : suffix) character = SUFFIX_LETTERS[letter(entropy)];
        temporary_name = (final_path.parent_path() / stem).string();
        temporary_name += suffix;
        const int descriptor = open(temporary_name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (descriptor >= 0 || errno != EEXIST) return descriptor;
    }
    return -1;
}

// After the rename, the folder's own entry is flushed too, so the new name survives a crash.
void sync_folder_of(const std::string& path)
{
    const std::filesystem::path folder = std::filesystem::path(path).parent_path();
    const int descriptor = open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0) return;
    fsync(descriptor);
    close(descriptor);
}

}  // namespace

OutputFile::~OutputFile()
{
    // A replacement that was not finished goes; the file it was to replace has not been touched.
    if (temporary_name.empty()) return;
    file.reset();
    unlink(temporary_name.c_str());
}

void create_output(const std::string& name, OutputFile& output)
{
    struct stat existing {};
    const bool exists = stat(name.c_str(), &existing) == 0;
    if (exists && !S_ISREG(existing.st_mode)) {
        output.file.reset(std::fopen(name.c_str(), "wb"));
    } else if (exists || errno == ENOENT) {
        const std::filesystem::path final_path = followed_links(name);
        const int descriptor = create_temporary_beside(final_path, output.temporary_name);
        if (descriptor >= 0) {
            if (exists) {
                // The replacement keeps the owner (where the run may give it away) and the permissions
                // of the file it replaces; a run without that right leaves the new file its own.
                static_cast<void>(fchown(descriptor, existing.st_uid, existing.st_gid) == 0);
                fchmod(descriptor, existing.st_mode & 07777);
            }
            output.final_name = final_path.string();
            output.file.reset(fdopen(descriptor, "wb"));
            if (output.file == nullptr) close(descriptor);
        }
    }
    if (output.file == nullptr) throw linefill::Error(cannot_write_message(name));
}

void finish_output(OutputFile& output, const std::string& name)
{
    const bool replacing = !output.temporary_name.empty();
    bool written = std::fflush(output.file.get()) == 0;
    if (replacing) written = fsync(fileno(output.file.get())) == 0 && written;
    written = std::fclose(output.file.release()) == 0 && written;
    if (written && replacing) written = std::rename(output.temporary_name.c_str(), output.final_name.c_str()) == 0;
    if (!written) throw linefill::Error(cannot_write_message(name));
    if (!replacing) return;
    output.temporary_name.clear();
    sync_folder_of(output.final_name);
}

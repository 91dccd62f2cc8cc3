// The output side of a run: asks for the name of the finished picture and stores it as an
// uncompressed 8-bit BMP with a 256-level gray palette, so each stored byte is its gray value.
// The header and palette are always the same apart from the width, the height and the size. A
// file is replaced only once the new picture is whole on disk, so a failure never costs the old one.
#include "bitmap/bitmap_writer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <filesystem>
#include <random>
#include <vector>

#include "bitmap/name_dialogue.h"
#include "common/constants.h"
#include "common/failures.h"
#include "common/run_state.h"

namespace {

constexpr size_t HEADER_BYTES = 54;
constexpr uint32_t INFO_HEADER_BYTES = 40;
constexpr uint16_t COLOUR_PLANES = 1;
constexpr uint16_t BITS_PER_PIXEL = 8;
constexpr size_t PALETTE_ENTRY_BYTES = 4;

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

}  // namespace

uint8_t sample_to_byte(float sample)
{
    // A sample that is not finite, or whose whole part does not fit in 32 bits, has no integer
    // to take the low byte of; it is stored as 0, black, rather than as an arbitrary byte.
    const double whole_part = std::trunc(static_cast<double>(sample));
    if (!(whole_part >= -2147483648.0 && whole_part <= 2147483647.0)) return 0;
    return static_cast<uint8_t>(static_cast<int32_t>(whole_part));
}

bool write_bitmap_bytes(std::FILE* file, Plane plane, int32_t image_height, int32_t image_width)
{
    const int32_t row_length = padded_row_length(image_width);
    const uint64_t file_size = static_cast<uint64_t>(row_length) * static_cast<uint64_t>(image_height) +
                               static_cast<uint64_t>(PIXEL_DATA_OFFSET);

    // Fields not set here (reserved, compression, image size, resolutions, colour counts) are 0.
    unsigned char header[HEADER_BYTES] = {'B', 'M'};
    put_u32(header + 2, static_cast<uint32_t>(file_size));
    put_u32(header + 10, static_cast<uint32_t>(PIXEL_DATA_OFFSET));
    put_u32(header + 14, INFO_HEADER_BYTES);
    put_u32(header + 18, static_cast<uint32_t>(image_width));
    put_u32(header + 22, static_cast<uint32_t>(image_height));
    put_u16(header + 26, COLOUR_PLANES);
    put_u16(header + 28, BITS_PER_PIXEL);
    if (!write_all(file, header, HEADER_BYTES)) return false;

    unsigned char palette[GRAY_LEVELS * PALETTE_ENTRY_BYTES];
    for (int gray = 0; gray < GRAY_LEVELS; ++gray) {
        unsigned char* entry = palette + gray * PALETTE_ENTRY_BYTES;
        entry[0] = entry[1] = entry[2] = static_cast<unsigned char>(gray);
        entry[3] = 0;
    }
    if (!write_all(file, palette, sizeof palette)) return false;

    // The pad bytes at the end of the row buffer stay 0 for every row.
    std::vector<unsigned char> row_bytes(static_cast<size_t>(row_length), 0);
    for (int32_t row = image_height - 1; row >= 0; --row) {
        for (int32_t column = 0; column < image_width; ++column) row_bytes[column] = sample_to_byte(plane[row][column]);
        if (!write_all(file, row_bytes.data(), row_bytes.size())) return false;
    }
    return true;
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

// A regular file, or a name that does not exist yet, is replaced whole once the picture is
// written; anything else (/dev/stdout, a FIFO, a device) is written in place, and a folder
// fails to open as before.
std::FILE* open_output(const std::string& name)
{
    struct stat existing {};
    const bool exists = stat(name.c_str(), &existing) == 0;
    if (exists && !S_ISREG(existing.st_mode)) return std::fopen(name.c_str(), "wb");
    if (!exists && errno != ENOENT) return nullptr;

    const std::filesystem::path final_path = followed_links(name);
    std::string temporary_name;
    const int descriptor = create_temporary_beside(final_path, temporary_name);
    if (descriptor < 0) return nullptr;
    if (exists) {
        // The replacement keeps the owner (where the run may give it away) and the permissions of
        // the file it replaces; a run without that right leaves the new file its own.
        static_cast<void>(fchown(descriptor, existing.st_uid, existing.st_gid) == 0);
        fchmod(descriptor, existing.st_mode & 07777);
    }
    std::FILE* file = fdopen(descriptor, "wb");
    if (file == nullptr) {
        close(descriptor);
        unlink(temporary_name.c_str());
        return nullptr;
    }
    output_temporary_name = temporary_name;
    output_final_name = final_path.string();
    return file;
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

void write_bitmap(std::string& name, Plane fill_plane, int32_t image_height, int32_t image_width)
{
    // At the end of the input no name is given: the input name that was in the buffer must not
    // be taken as the output name, or the picture the user started from would be overwritten.
    if (ask_for_name("PLEASE ENTER THE SAVE FILENAME::", name) != NameAnswer::given) fail_cannot_write();

    output_file = open_output(name);
    if (output_file == nullptr) fail_cannot_write();
    padded_row_bytes = padded_row_length(image_width);
    if (!write_bitmap_bytes(output_file, fill_plane, image_height, image_width)) fail_cannot_write();
}

void close_output_file()
{
    const bool replacing = !output_temporary_name.empty();
    bool written = std::fflush(output_file) == 0;
    if (replacing) written = fsync(fileno(output_file)) == 0 && written;
    written = std::fclose(output_file) == 0 && written;
    output_file = nullptr;
    if (written && replacing) written = std::rename(output_temporary_name.c_str(), output_final_name.c_str()) == 0;
    if (!written) fail_cannot_write();
    if (!replacing) return;
    output_temporary_name.clear();
    sync_folder_of(output_final_name);
}

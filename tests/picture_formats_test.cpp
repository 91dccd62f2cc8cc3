// The picture formats beside the BMP: pictures of every sample kind written here by libpng,
// libtiff, libjpeg and by hand decode to the grays the rules give (and Pillow gives, where it is
// installed); corrupt, truncated and oversized files fail the way the caller tells apart; the
// encoders' files read back as the rows given; the GeoTIFF tags carry over.
#include <gtest/gtest.h>

#include <png.h>
#include <tiffio.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <numeric>
#include <optional>
#include <sstream>
#include <string>
#include <vector>
// jpeglib.h takes size_t and FILE as declared before it.
#include <jpeglib.h>

#include "common/constants.h"
#include "common/files.h"
#include "common/strips.h"
#include "pictures/picture_formats.h"
#include "pictures/png_file.h"
#include "tests/support/bmp_files.h"
#include "tests/support/named_cases.h"
#include "tests/support/run_binary.h"

using namespace linefill::detail;

namespace {

// Seven 1-bit samples leave one bit of their byte over, and seven 4-bit samples take three and a
// half bytes, so a reader that miscounts the padding shifts the next row.
constexpr int32_t WIDTH = 7;  // odd, so that rows of packed bits end inside a byte
// With the two rows a strip that tiff_file sets, five rows make strips of 2, 2 and 1 rows, so the
// last strip is a short one. Both sides must stay within 16, as tiff_file writes a tiled picture
// as a single 16 x 16 tile.
constexpr int32_t HEIGHT = 5;
// The alpha of a palette's first entries; the rest are opaque.
const std::vector<png_byte> PALETTE_ALPHA = {0, 40, 255, 128};

// A picture as a file stores it: channels samples a pixel, each of bits bits, rows top first.
struct Samples {
    // One channel is gray or palette indices, two are gray and alpha, three are RGB, four are RGB
    // and alpha. expected_grays takes the last of two or four channels for alpha, so a fourth
    // channel that means something else has to be taken out first, as opaque() does.
    int32_t channels;
    int32_t bits;
    // Interleaved pixel by pixel, also for a picture that tiff_file stores as separate planes.
    // Left empty, it tells tiff_file to write a header without pixels.
    std::vector<uint32_t> values;
    bool premultiplied = false;  // the colour samples hold colour * alpha / largest
};

// Samples that sweep the whole range of their bits, with pixels whose colours differ.
Samples sweep(int32_t channels, int32_t bits)
{
    // The shift is undefined for 32 bits, so bits has to stay below that; float_tiff sweeps at 8
    // bits and raises the count afterwards for this reason.
    const uint32_t largest = (uint32_t{1} << bits) - 1;
    Samples samples{channels, bits, {}};
    // The step 7919 is odd and so shares no factor with a power of two: values repeat only after
    // all 2^bits of them have come. At 8 bits the sweep starts 13, 252, 235; at 1 bit it
    // alternates 1, 0.
    for (int32_t index = 0; index < WIDTH * HEIGHT * channels; ++index)
        samples.values.push_back(static_cast<uint32_t>((static_cast<uint64_t>(index) * 7919 + 13) % (largest + 1)));
    // Two 16-bit values of one 8-bit gray, round(v / 257) = 4.
    if (bits == 16) {
        // In a picture of one channel these two are neighbouring pixels, which must come out as
        // one gray although they differ in the file; in a colour picture they are the first
        // pixel's red and green.
        samples.values[0] = 1000;
        samples.values[1] = 1001;
    }
    // The corners are fully transparent and fully opaque where there is alpha.
    if (channels == 2 || channels == 4) {
        // With four channels these are values 3 and 7, the alphas of the first two pixels of the
        // top row. They have to be set after the sweep, which seldom reaches either end of the
        // range by itself.
        samples.values[static_cast<size_t>(channels) - 1] = 0;
        samples.values[static_cast<size_t>(channels) * 2 - 1] = largest;
    }
    return samples;
}

// The grays the rules give, worked out here in floating point: samples to 8 bits, luma, alpha
// over the ground.
std::vector<uint8_t> expected_grays(const Samples& samples, uint8_t ground)
{
    // The largest value of the sample's bits is what becomes 255: a 4-bit 7 gives 7 * 255 / 15 =
    // 119, and a 16-bit 1000 gives 3.89, rounded to 4.
    const double largest = std::pow(2.0, samples.bits) - 1;
    auto eight_bit = [&](uint32_t value) { return static_cast<int>(std::lround(value * 255.0 / largest)); };
    std::vector<uint8_t> grays;
    const bool alpha = samples.channels == 2 || samples.channels == 4;
    for (size_t pixel = 0; pixel * samples.channels < samples.values.size(); ++pixel) {
        const uint32_t* sample = samples.values.data() + pixel * samples.channels;
        // Without colours the first sample is the gray itself; a second one is alpha and is
        // handled below.
        int gray = eight_bit(sample[0]);
        // The weights add up to 65536, so white stays 255, and 0x8000 is the half that turns the
        // shift into rounding. Pure red gives (255 * 19595 + 32768) >> 16 = 76. Each primary is
        // brought to 8 bits before it is weighted, so a 16-bit picture is rounded twice, and the
        // decoder must round in the same order to agree.
        if (samples.channels >= 3)
            gray =
                (eight_bit(sample[0]) * 19595 + eight_bit(sample[1]) * 38470 + eight_bit(sample[2]) * 7471 + 0x8000) >>
                16;
        // Luma comes first and the ground is blended into the one gray. Gray 200 at opacity 128
        // gives 100 over black and (200 * 128 + 255 * 127) / 255 = 227 over white. A premultiplied
        // gray has its opacity in it already, so only the ground's share is added, and since the
        // two parts are rounded apart the sum is held to 255.
        if (alpha) {
            const int opacity = eight_bit(sample[samples.channels - 1]);
            if (samples.premultiplied)
                gray = std::min(255, gray + static_cast<int>(std::lround(ground * (255.0 - opacity) / 255.0)));
            else gray = static_cast<int>(std::lround((gray * opacity + ground * (255.0 - opacity)) / 255.0));
        }
        grays.push_back(static_cast<uint8_t>(gray));
    }
    return grays;
}

// ---- Fixtures written by the libraries themselves

struct PngFixture {
    int colour_type;
    bool interlaced = false;
    // An empty palette writes no PLTE chunk and an empty palette_alpha no tRNS chunk, as the gray
    // and RGB kinds need.
    std::vector<png_color> palette = {};
    std::vector<png_byte> palette_alpha = {};
};

// Write callback for libpng, which hands over a file in many small pieces. The io pointer is the
// Bytes object given to png_set_write_fn; it has to outlive the write struct, and each piece goes
// at its end.
void add_to_bytes(png_structp png, png_bytep data, png_size_t length)
{
    auto* bytes = static_cast<Bytes*>(png_get_io_ptr(png));
    bytes->insert(bytes->end(), data, data + length);
}

// Encodes in memory with libpng, so that the decoder under test meets files it had no part in
// making. The null handlers leave libpng its own error handling, and with no jump buffer set an
// error ends the process instead of returning a half-written fixture.
Bytes png_file(const Samples& samples, const PngFixture& fixture)
{
    Bytes bytes;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_set_write_fn(png, &bytes, add_to_bytes, nullptr);
    png_set_IHDR(png, info, WIDTH, HEIGHT, samples.bits, fixture.colour_type,
                 fixture.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    // Palette and transparency have to be set before png_write_info, which writes the chunks that
    // go ahead of the pixels. A tRNS shorter than the palette is allowed: the entries it does not
    // reach are opaque.
    if (!fixture.palette.empty())
        png_set_PLTE(png, info, fixture.palette.data(), static_cast<int>(fixture.palette.size()));
    if (!fixture.palette_alpha.empty())
        png_set_tRNS(png, info, fixture.palette_alpha.data(), static_cast<int>(fixture.palette_alpha.size()), nullptr);
    png_write_info(png, info);
    // Each row packed as PNG stores it: big-endian 16-bit samples, bits packed first at the top.
    const size_t row_samples = static_cast<size_t>(WIDTH) * samples.channels;
    // Two bytes a sample suffice for the widest depth; libpng reads from each row only what the
    // depth in the header calls for. The rows must start as zeros because samples under 8 bits are
    // put in with an OR.
    std::vector<std::vector<png_byte>> rows(HEIGHT, std::vector<png_byte>(row_samples * 2 + 8, 0));
    for (int32_t row = 0; row < HEIGHT; ++row)
        for (size_t index = 0; index < row_samples; ++index) {
            const uint32_t value = samples.values[row * row_samples + index];
            png_byte* out = rows[row].data();
            if (samples.bits == 16) {
                out[2 * index] = static_cast<png_byte>(value >> 8);
                out[2 * index + 1] = static_cast<png_byte>(value);
            } else if (samples.bits == 8) {
                out[index] = static_cast<png_byte>(value);
            } else {
                // Depths below 8 divide 8, so a sample does not cross a byte. At 4 bits, index 0
                // is shifted by 4 into the upper half of byte 0 and index 1 by 0 into the lower
                // half; at 1 bit, index 6 is shifted by 1.
                const size_t bit = index * samples.bits;
                out[bit / 8] |= static_cast<png_byte>(value << (8 - samples.bits - bit % 8));
            }
        }
    // png_write_image wants pointers to all the rows at once, since for an interlaced picture it
    // goes over them once for each Adam7 pass.
    std::vector<png_bytep> pointers;
    for (auto& row : rows) pointers.push_back(row.data());
    png_write_image(png, pointers.data());
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return bytes;
}

struct TiffFixture {
    uint16_t photometric;
    bool tiled = false;
    uint16_t compression = COMPRESSION_NONE;
    // With separate planes each channel is stored as a picture of its own, one after another,
    // instead of pixel by pixel.
    uint16_t planar = PLANARCONFIG_CONTIG;
    uint16_t extra_sample = EXTRASAMPLE_UNSPECIFIED;  // the alpha's kind, when there is one
    std::vector<uint16_t> colour_map = {};            // red, green, blue entries one after another
    uint16_t sample_format = SAMPLEFORMAT_UINT;
    // Each page is a directory of its own with the same pixels in it.
    int32_t pages = 1;
};

// Writes the picture with libtiff at path and gives back the file's bytes; the file itself stays
// there. Width and height differ from the defaults only for a file without pixels, because
// samples.values is otherwise read as width * height pixels.
Bytes tiff_file(const std::filesystem::path& path, const Samples& samples, const TiffFixture& fixture,
                uint32_t width = WIDTH, uint32_t height = HEIGHT)
{
    TIFF* tiff = TIFFOpen(path.c_str(), "w");
    // The fields are set anew for every page because libtiff starts a fresh directory, with its
    // defaults, after each TIFFWriteDirectory.
    for (int32_t page = 0; page < fixture.pages; ++page) {
        TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, width);
        TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, height);
        TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, samples.bits);
        TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, samples.channels);
        TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, fixture.photometric);
        TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, fixture.planar);
        TIFFSetField(tiff, TIFFTAG_COMPRESSION, fixture.compression);
        TIFFSetField(tiff, TIFFTAG_SAMPLEFORMAT, fixture.sample_format);
        const bool colour = fixture.photometric == PHOTOMETRIC_RGB;
        // Channels beyond the photometric's own, 3 for RGB and 1 for the others, have to be
        // declared as extra samples. RGB with four channels declares one and with five declares
        // two, both of the fixture's kind.
        if (samples.channels > (colour ? 3 : 1)) {
            std::vector<uint16_t> kinds(samples.channels - (colour ? 3 : 1), fixture.extra_sample);
            TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, static_cast<uint16_t>(kinds.size()), kinds.data());
        }
        // libtiff reads 2^bits entries from each of the three pointers, so the map must hold three
        // times that many: 48 for the 4-bit palette picture.
        if (!fixture.colour_map.empty()) {
            const size_t entries = fixture.colour_map.size() / 3;
            TIFFSetField(tiff, TIFFTAG_COLORMAP, fixture.colour_map.data(), fixture.colour_map.data() + entries,
                         fixture.colour_map.data() + 2 * entries);
        }
        if (fixture.tiled) {
            // TIFF wants tile sides that are multiples of 16. The 7 x 5 picture then lies in the
            // upper left of one tile, the rest of which is padding.
            TIFFSetField(tiff, TIFFTAG_TILEWIDTH, 16);
            TIFFSetField(tiff, TIFFTAG_TILELENGTH, 16);
        } else {
            TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, 2);
        }
        if (samples.values.empty()) {
            // A header only: a picture as large as it claims is never written.
            TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, height);
            // Makes libtiff set up its strip tables, which the directory needs, without any pixel
            // being written. One strip of all rows keeps those tables at one entry; two rows a
            // strip would make 32768 strips of 65535 rows, and the tables alone would pass the
            // 4096 bytes that Bombs allows.
            TIFFWriteCheck(tiff, 0, "fixture");
            TIFFWriteDirectory(tiff);
            continue;
        }
        // The pixels laid out as the file stores them, planes one after another when separate.
        const int32_t planes = fixture.planar == PLANARCONFIG_SEPARATE ? samples.channels : 1;
        const int32_t per_plane = samples.channels / planes;
        // Rows are padded to whole bytes: seven 1-bit samples take 1 byte, seven 4-bit samples (28
        // + 7) / 8 = 4. A tile's row is longer, as it covers 16 pixels whatever the picture's
        // width.
        const size_t row_bytes = (static_cast<size_t>(width) * per_plane * samples.bits + 7) / 8;
        const uint32_t stored_height = fixture.tiled ? 16 : height;
        const size_t stored_row_bytes = fixture.tiled ? (size_t{16} * per_plane * samples.bits + 7) / 8 : row_bytes;
        for (int32_t plane = 0; plane < planes; ++plane) {
            // Zeros matter twice here: samples under 8 bits are put in with an OR, and in a tile
            // everything right of and below the picture stays as padding. It is made afresh for
            // each plane, so no bits of the last one remain.
            std::vector<uint8_t> stored(stored_row_bytes * stored_height, 0);
            for (uint32_t row = 0; row < height; ++row)
                for (uint32_t column = 0; column < width; ++column)
                    for (int32_t channel = 0; channel < per_plane; ++channel) {
                        const size_t index = static_cast<size_t>(column) * per_plane + channel;
                        // The source is interleaved even where the file is not: with separate
                        // planes per_plane is 1 and channel 0, so the plane number picks the
                        // sample within the pixel.
                        const uint32_t value =
                            samples.values[(static_cast<size_t>(row) * width + column) * samples.channels +
                                           static_cast<size_t>(plane * per_plane + channel)];
                        uint8_t* out = stored.data() + row * stored_row_bytes;
                        // Wide samples are stored in the machine's own byte order, which is how
                        // libtiff takes them from its caller; the order in the file is libtiff's
                        // affair. This differs from png_file, where the rows are laid out
                        // big-endian by hand.
                        if (samples.bits == 32) reinterpret_cast<uint32_t*>(out)[index] = value;
                        else if (samples.bits == 16)
                            reinterpret_cast<uint16_t*>(out)[index] = static_cast<uint16_t>(value);
                        else if (samples.bits == 8) out[index] = static_cast<uint8_t>(value);
                        else
                            out[index * samples.bits / 8] |=
                                static_cast<uint8_t>(value << (8 - samples.bits - index * samples.bits % 8));
                    }
            // The one tile lies at column and row 0, and the plane goes in as the sample number.
            // Strips are written a scanline at a time from the top, the order that a compressed
            // strip requires.
            if (fixture.tiled) TIFFWriteTile(tiff, stored.data(), 0, 0, 0, static_cast<uint16_t>(plane));
            else
                for (uint32_t row = 0; row < height; ++row)
                    TIFFWriteScanline(tiff, stored.data() + row * stored_row_bytes, row, static_cast<uint16_t>(plane));
        }
        TIFFWriteDirectory(tiff);
    }
    TIFFClose(tiff);
    // The bytes may be read only after TIFFClose, which flushes what libtiff still holds.
    return read_file(path);
}

struct JpegFixture {
    bool colour;
    bool progressive;
    // Takes precedence over colour: jpeg_file asks for it first, both for the number of channels
    // and for the colour space.
    bool cmyk = false;  // stored with the Adobe marker, inverted, as libjpeg writes CMYK
};

// Encodes the 8-bit sweep in memory. The result is lossy, so the samples themselves are no measure
// for a decoder; the tests compare with jpeg_grays, which decodes the same bytes by libjpeg.
Bytes jpeg_file(const JpegFixture& fixture)
{
    const Samples samples = sweep(fixture.cmyk ? 4 : fixture.colour ? 3 : 1, 8);
    jpeg_compress_struct jpeg{};
    jpeg_error_mgr errors{};
    // The error manager has to be in place before jpeg_create_compress, which may already report
    // through it. The standard one prints a message and ends the process on a fatal error.
    jpeg.err = jpeg_std_error(&errors);
    jpeg_create_compress(&jpeg);
    // libjpeg allocates this buffer and replaces it by a larger one as the file grows, so pointer
    // and length count only after jpeg_finish_compress. Destroying the compressor does not release
    // it; the free below does.
    unsigned char* buffer = nullptr;
    unsigned long length = 0;
    jpeg_mem_dest(&jpeg, &buffer, &length);
    jpeg.image_width = WIDTH;
    jpeg.image_height = HEIGHT;
    jpeg.input_components = samples.channels;
    // Must be set before jpeg_set_defaults, which derives the stored colour space from it. Quality
    // and progression come after the defaults, which would otherwise overwrite them.
    jpeg.in_color_space = fixture.cmyk ? JCS_CMYK : fixture.colour ? JCS_RGB : JCS_GRAYSCALE;
    jpeg_set_defaults(&jpeg);
    jpeg_set_quality(&jpeg, 90, TRUE);
    if (fixture.progressive) jpeg_simple_progression(&jpeg);
    jpeg_start_compress(&jpeg, TRUE);
    std::vector<JSAMPLE> row(static_cast<size_t>(WIDTH) * samples.channels);
    // jpeg_write_scanlines moves next_scanline on by the row it took, which both ends the loop and
    // finds the next row in the samples.
    while (jpeg.next_scanline < jpeg.image_height) {
        for (size_t index = 0; index < row.size(); ++index)
            row[index] = static_cast<JSAMPLE>(samples.values[jpeg.next_scanline * row.size() + index]);
        JSAMPROW pointer = row.data();
        jpeg_write_scanlines(&jpeg, &pointer, 1);
    }
    jpeg_finish_compress(&jpeg);
    jpeg_destroy_compress(&jpeg);
    Bytes bytes(buffer, buffer + length);
    std::free(buffer);
    return bytes;
}

// The grays of a JPEG as libjpeg decodes it to RGB (or gray) and luma takes them; CMYK samples
// become RGB as ink taken off white, each colour (255 - C) * (255 - K) / 255 rounded, C and K the
// inks (255 - the samples of an inverted Adobe file).
std::vector<uint8_t> jpeg_grays(Bytes bytes)
{
    jpeg_decompress_struct jpeg{};
    jpeg_error_mgr errors{};
    jpeg.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&jpeg);
    // libjpeg reads from the vector in place, so bytes must live until decoding is finished; as a
    // parameter taken by value it does.
    jpeg_mem_src(&jpeg, bytes.data(), bytes.size());
    jpeg_read_header(&jpeg, TRUE);
    const bool cmyk = jpeg.jpeg_color_space == JCS_CMYK;
    // The output space can be chosen only between reading the header, which sets a default, and
    // starting to decompress. libjpeg does not turn CMYK into RGB, so those samples are taken as
    // they are and converted below.
    jpeg.out_color_space = jpeg.jpeg_color_space == JCS_GRAYSCALE ? JCS_GRAYSCALE : cmyk ? JCS_CMYK : JCS_RGB;
    jpeg_start_decompress(&jpeg);
    // CMYK is recorded with three channels since the loop below stores RGB; with four,
    // expected_grays would take the last for alpha.
    Samples samples{cmyk ? 3 : jpeg.output_components, 8, {}};
    std::vector<JSAMPLE> row(static_cast<size_t>(jpeg.output_width) * jpeg.output_components);
    while (jpeg.output_scanline < jpeg.output_height) {
        JSAMPROW pointer = row.data();
        jpeg_read_scanlines(&jpeg, &pointer, 1);
        if (!cmyk) {
            samples.values.insert(samples.values.end(), row.begin(), row.end());
            continue;
        }
        // The product below holds only for inverted samples, which the marker vouches for. A
        // stored 200 is ink 55 and a stored black sample of 128 is ink 127, so the colour is 200 *
        // 128 / 255 = 100.39, rounded to 100.
        EXPECT_TRUE(jpeg.saw_Adobe_marker);
        for (size_t pixel = 0; pixel < row.size(); pixel += 4)
            for (size_t primary = 0; primary < 3; ++primary)
                samples.values.push_back(static_cast<uint32_t>(
                    std::lround(row[pixel + primary] * static_cast<double>(row[pixel + 3]) / 255.0)));
    }
    jpeg_finish_decompress(&jpeg);
    jpeg_destroy_decompress(&jpeg);
    // The ground has no effect here, as there is no alpha with one or three channels.
    return expected_grays(samples, 0);
}

// The header mixes a comment, a double space and a tab before a newline, so every picture made
// here also tries the header parser. The samples are written as they are and not scaled to maxval,
// so the caller has to sweep the bits that fit it: 8 for 255, 16 for 65535.
std::string pnm_text(const char* magic, int32_t maxval, const Samples& samples, bool plain,
                     const std::string& extra = "")
{
    std::ostringstream text;
    text << magic << "\n# made by the test\n" << WIDTH << "  " << HEIGHT << "\t\n" << extra << maxval << "\n";
    for (size_t index = 0; index < samples.values.size(); ++index) {
        const uint32_t value = samples.values[index];
        // Plain samples are broken into lines of nine, which has nothing to do with the picture's
        // seven columns: line ends must mean no more than spaces. Binary samples take two bytes,
        // high byte first, once maxval is over 255.
        if (plain) text << value << (index % 9 == 8 ? "\n" : " ");
        else if (maxval > 255) text << static_cast<char>(value >> 8) << static_cast<char>(value & 0xFF);
        else text << static_cast<char>(value);
    }
    return text.str();
}

// Takes the string by its length, so zero bytes inside it are kept; a text with zeros must reach
// it as a std::string built with a length, since a bare literal would end at the first zero.
Bytes as_bytes(const std::string& text) { return Bytes(text.begin(), text.end()); }

// ---- Decoding through the two steps

struct Decoded {
    PictureHeader header;
    std::vector<uint8_t> grays;
    // What decode_picture returned. The warnings found while reading the header are kept apart, in
    // header.warnings.
    std::vector<std::string> warnings;
};

// Runs the two steps on one open file, as a caller would: the header first, then the pixels by
// that header. It also checks for every test that uses it that the rows come from the top, each
// once, and as many as the header says.
Decoded decode_file(const std::filesystem::path& path, bool white_ground = false)
{
    const FileHandle file(std::fopen(path.c_str(), "rb"));
    Decoded decoded;
    decoded.header = read_picture_header(file.get(), format_of_file(file.get()));
    int32_t next_row = 0;
    decoded.warnings =
        decode_picture(file.get(), decoded.header, {white_ground}, [&](int32_t row, const uint8_t* gray) {
            // The counter moves on with each call, so a row that is skipped, repeated or out of
            // order shows up here, and rows missing at the end show up in the check after
            // decoding.
            EXPECT_EQ(row, next_row++);
            decoded.grays.insert(decoded.grays.end(), gray, gray + decoded.header.width);
        });
    EXPECT_EQ(next_row, decoded.header.height);
    return decoded;
}

// The failure of either step, or none.
std::optional<PictureError> failure_of(const Bytes& bytes)
{
    // fmemopen takes a pointer to memory that is not const, even for reading, hence the copy.
    Bytes copy = bytes;
    std::FILE* file = fmemopen(copy.data(), copy.size(), "rb");
    std::optional<PictureError> failure;
    // Both steps stand in one try, so the failure's kind tells the tests which of them refused the
    // file. Only PictureError is caught: another exception leaves the function and fails the test.
    try {
        const PictureHeader header = read_picture_header(file, format_of_file(file));
        decode_picture(file, header, {}, [](int32_t, const uint8_t*) {});
    } catch (const PictureError& error) {
        failure = error;
    }
    std::fclose(file);
    return failure;
}

bool pillow_present()
{
    // A static local, so Python is started once in a test process however many cases ask.
    static const bool present =
        run_binary("/usr/bin/python3", std::filesystem::temp_directory_path(), {{"-c", "import PIL"}}).exit_status == 0;
    return present;
}

// Pillow's grays of the file: convert('L'), and with transparency the L of RGBA over black.
std::vector<uint8_t> pillow_grays(const std::filesystem::path& path)
{
    // Converting RGBA to L drops the alpha, so the script multiplies by it itself; adding 127
    // before dividing by 255 rounds to nearest. Gray 200 at alpha 128 gives (25600 + 127) // 255 =
    // 100. Nothing is added for the ground, so the result compares only with a decoding over
    // black.
    static const char* const SCRIPT = R"(
import sys
from PIL import Image
image = Image.open(sys.argv[1])
if 'A' in image.getbands() or 'transparency' in image.info:
    rgba = image.convert('RGBA')
    grays = [(l * a + 127) // 255 for l, a in zip(rgba.convert('L').getdata(), rgba.getchannel('A').getdata())]
else:
    grays = list(image.convert('L').getdata())
print(' '.join(map(str, grays)))
)";
    const ProgramRun run = run_binary("/usr/bin/python3", path.parent_path(), {{"-c", SCRIPT, path.string()}});
    EXPECT_EQ(run.exit_status, 0) << run.standard_error;
    std::istringstream numbers(run.standard_output);
    std::vector<uint8_t> grays;
    // Read as int, because extracting into a uint8_t would take a single character and not a
    // number.
    for (int value; numbers >> value;) grays.push_back(static_cast<uint8_t>(value));
    return grays;
}

// Gives each test a folder of its own, made before it and removed with all its files after it, so
// that tests may use the same file names.
class PictureFiles : public testing::Test {
protected:
    void SetUp() override { folder = make_temp_folder(); }
    void TearDown() override { std::filesystem::remove_all(folder); }
    std::filesystem::path folder;
};

// ---- Every format and sample kind to the grays of the rules

struct SampleCase : NamedCase {
    // The format that the header must report; the bytes alone decide it, as the tests store every
    // case under the name "picture".
    PictureFormat format;
    Samples samples;
    // How the case's file is made from its samples.
    std::function<Bytes(const std::filesystem::path& path, const Samples& samples)> make;
    // Whether the warning about colours is expected, and wide_warning the one about 16-bit
    // samples. The test compares the whole list, so a warning too many fails as well.
    bool colour_warning;
    bool wide_warning;
    // Pillow reads 16-bit samples otherwise than the rules (it clips or drops the low byte), and
    // composites no premultiplied alpha.
    bool pillow_agrees;
};

// At 4 bits the indices run from 0 to 15 and so stay inside the palette of 16 entries, also when a
// picture stores them in 8 bits.
std::vector<uint32_t> palette_indices(int32_t bits) { return sweep(1, bits).values; }

// A palette of 16 colours, some of them gray, with the alpha of some entries.
std::vector<png_color> png_palette()
{
    // Entries divisible by 3 have equal red and green, the others do not: entry 3 is (51, 51, 15)
    // and entry 4 is (68, 200 - 36 = 164, 20). The falling green stays in range, with 74 at entry
    // 14 as its least.
    std::vector<png_color> palette;
    for (int entry = 0; entry < 16; ++entry)
        palette.push_back({static_cast<png_byte>(entry * 17),
                           static_cast<png_byte>(entry % 3 == 0 ? entry * 17 : 200 - entry * 9),
                           static_cast<png_byte>(entry * 5)});
    return palette;
}

// The palette picture's samples as RGB or RGBA, for the expected grays.
Samples through_palette(const std::vector<uint32_t>& indices, const std::vector<png_byte>& alpha)
{
    const std::vector<png_color> palette = png_palette();
    // An empty alpha means a palette without transparency and gives RGB; otherwise every pixel
    // gets a fourth sample, 255 for entries past the end of alpha. With PALETTE_ALPHA, index 1
    // gets 40 and index 4 gets 255.
    Samples samples{alpha.empty() ? 3 : 4, 8, {}};
    for (uint32_t index : indices) {
        samples.values.insert(samples.values.end(), {palette[index].red, palette[index].green, palette[index].blue});
        if (!alpha.empty()) samples.values.push_back(index < alpha.size() ? alpha[index] : 255);
    }
    return samples;
}

// Samples whose fourth channel is no alpha, read as opaque whatever it holds.
Samples opaque(const Samples& samples)
{
    Samples colours{3, samples.bits, {}};
    // Keeps three samples of every four, so it fits only pictures of four channels.
    for (size_t index = 0; index < samples.values.size(); ++index)
        if (index % 4 != 3) colours.values.push_back(samples.values[index]);
    return colours;
}

// The colours of the samples times their alpha, as a premultiplied picture stores them.
Samples premultiplied(Samples samples)
{
    // The flag makes expected_grays add the ground without weighting the colours a second time.
    // The division is by 255, so only 8-bit RGBA may come in, and it rounds down, so no colour
    // exceeds its alpha: 200 at alpha 128 is stored as 100.
    samples.premultiplied = true;
    for (size_t pixel = 0; pixel < samples.values.size(); pixel += 4)
        for (size_t primary = 0; primary < 3; ++primary)
            samples.values[pixel + primary] = samples.values[pixel + primary] * samples.values[pixel + 3] / 255;
    return samples;
}

std::vector<SampleCase> sample_cases()
{
    // These three helpers return a function that makes the file later, when the test runs. The
    // fixture is captured by value because the helper's own parameter is gone by then.
    auto png = [](PngFixture fixture) {
        return [fixture](const std::filesystem::path&, const Samples& samples) { return png_file(samples, fixture); };
    };
    auto tiff = [](TiffFixture fixture) {
        return [fixture](const std::filesystem::path& path, const Samples& samples) {
            return tiff_file(path, samples, fixture);
        };
    };
    auto pnm = [](const char* magic, int32_t maxval, bool plain) {
        return [=](const std::filesystem::path&, const Samples& samples) {
            return as_bytes(pnm_text(magic, maxval, samples, plain));
        };
    };
    // A TIFF colour map holds 16-bit values, all reds first, then the greens and the blues.
    // Multiplying by 257 takes 0 to 255 onto 0 to 65535 exactly, so taking them back to 8 bits
    // gives the palette that through_palette uses.
    std::vector<uint16_t> colour_map;
    for (int primary = 0; primary < 3; ++primary)
        for (const png_color& entry : png_palette())
            colour_map.push_back(static_cast<uint16_t>(257 * (primary == 0   ? entry.red
                                                              : primary == 1 ? entry.green
                                                                             : entry.blue)));
    // The three flags that end each row are colour_warning, wide_warning and pillow_agrees. A
    // palette counts as colour although its picture has one channel. The indices of
    // png_palette_alpha come from a 4-bit sweep but are stored in bytes, so both packed and
    // whole-byte indices are tried.
    return {
        {{"png_gray_1_bit"}, PictureFormat::png, sweep(1, 1), png({PNG_COLOR_TYPE_GRAY}), false, false, true},
        {{"png_gray_4_bit"}, PictureFormat::png, sweep(1, 4), png({PNG_COLOR_TYPE_GRAY}), false, false, true},
        {{"png_gray_8_bit"}, PictureFormat::png, sweep(1, 8), png({PNG_COLOR_TYPE_GRAY}), false, false, true},
        {{"png_gray_16_bit"}, PictureFormat::png, sweep(1, 16), png({PNG_COLOR_TYPE_GRAY}), false, true, false},
        {{"png_gray_alpha"}, PictureFormat::png, sweep(2, 8), png({PNG_COLOR_TYPE_GRAY_ALPHA}), false, false, true},
        {{"png_rgb"}, PictureFormat::png, sweep(3, 8), png({PNG_COLOR_TYPE_RGB}), true, false, true},
        {{"png_rgb_16_bit"}, PictureFormat::png, sweep(3, 16), png({PNG_COLOR_TYPE_RGB}), true, true, false},
        {{"png_rgba"}, PictureFormat::png, sweep(4, 8), png({PNG_COLOR_TYPE_RGB_ALPHA}), true, false, true},
        {{"png_rgba_16_bit"}, PictureFormat::png, sweep(4, 16), png({PNG_COLOR_TYPE_RGB_ALPHA}), true, true, false},
        {{"png_gray_interlaced"},
         PictureFormat::png,
         sweep(1, 8),
         png({PNG_COLOR_TYPE_GRAY, true}),
         false,
         false,
         true},
        {{"png_rgba_interlaced"},
         PictureFormat::png,
         sweep(4, 8),
         png({PNG_COLOR_TYPE_RGB_ALPHA, true}),
         true,
         false,
         true},
        {{"png_palette"},
         PictureFormat::png,
         {1, 4, palette_indices(4)},
         png({PNG_COLOR_TYPE_PALETTE, false, png_palette()}),
         true,
         false,
         true},
        {{"png_palette_alpha"},
         PictureFormat::png,
         {1, 8, palette_indices(4)},
         png({PNG_COLOR_TYPE_PALETTE, false, png_palette(), PALETTE_ALPHA}),
         true,
         false,
         true},
        {{"tiff_gray_strips"}, PictureFormat::tiff, sweep(1, 8), tiff({PHOTOMETRIC_MINISBLACK}), false, false, true},
        {{"tiff_gray_tiles_deflate"},
         PictureFormat::tiff,
         sweep(1, 8),
         tiff({PHOTOMETRIC_MINISBLACK, true, COMPRESSION_ADOBE_DEFLATE}),
         false,
         false,
         true},
        {{"tiff_bilevel_white_is_zero"},
         PictureFormat::tiff,
         sweep(1, 1),
         tiff({PHOTOMETRIC_MINISWHITE}),
         false,
         false,
         true},
        {{"tiff_gray_16_bit_lzw"},
         PictureFormat::tiff,
         sweep(1, 16),
         tiff({PHOTOMETRIC_MINISBLACK, false, COMPRESSION_LZW}),
         false,
         true,
         false},
        {{"tiff_gray_alpha"},
         PictureFormat::tiff,
         sweep(2, 8),
         tiff({PHOTOMETRIC_MINISBLACK, false, COMPRESSION_NONE, PLANARCONFIG_CONTIG, EXTRASAMPLE_UNASSALPHA}),
         false,
         false,
         true},
        {{"tiff_rgb_tiles_lzw"},
         PictureFormat::tiff,
         sweep(3, 8),
         tiff({PHOTOMETRIC_RGB, true, COMPRESSION_LZW}),
         true,
         false,
         true},
        {{"tiff_rgb_separate_planes"},
         PictureFormat::tiff,
         sweep(3, 8),
         tiff({PHOTOMETRIC_RGB, false, COMPRESSION_NONE, PLANARCONFIG_SEPARATE}),
         true,
         false,
         true},
        {{"tiff_rgba"},
         PictureFormat::tiff,
         sweep(4, 8),
         tiff({PHOTOMETRIC_RGB, false, COMPRESSION_PACKBITS, PLANARCONFIG_CONTIG, EXTRASAMPLE_UNASSALPHA}),
         true,
         false,
         true},
        {{"tiff_rgba_premultiplied"},
         PictureFormat::tiff,
         premultiplied(sweep(4, 8)),
         tiff({PHOTOMETRIC_RGB, false, COMPRESSION_NONE, PLANARCONFIG_CONTIG, EXTRASAMPLE_ASSOCALPHA}),
         true,
         false,
         false},
        {{"tiff_rgb_and_an_unstated_extra_sample"},
         PictureFormat::tiff,
         sweep(4, 8),
         tiff({PHOTOMETRIC_RGB, false, COMPRESSION_NONE, PLANARCONFIG_CONTIG, EXTRASAMPLE_UNSPECIFIED}),
         true,
         false,
         true},
        {{"tiff_palette"},
         PictureFormat::tiff,
         {1, 4, palette_indices(4)},
         tiff({PHOTOMETRIC_PALETTE, false, COMPRESSION_NONE, PLANARCONFIG_CONTIG, EXTRASAMPLE_UNSPECIFIED, colour_map}),
         true,
         false,
         true},
        {{"pgm_plain"}, PictureFormat::pnm, sweep(1, 8), pnm("P2", 255, true), false, false, true},
        {{"pgm_binary"}, PictureFormat::pnm, sweep(1, 8), pnm("P5", 255, false), false, false, true},
        {{"pgm_binary_16_bit"}, PictureFormat::pnm, sweep(1, 16), pnm("P5", 65535, false), false, true, false},
        {{"ppm_plain"}, PictureFormat::pnm, sweep(3, 8), pnm("P3", 255, true), true, false, true},
        {{"ppm_binary"}, PictureFormat::pnm, sweep(3, 8), pnm("P6", 255, false), true, false, true},
        {{"ppm_binary_16_bit"}, PictureFormat::pnm, sweep(3, 16), pnm("P6", 65535, false), true, true, false},
    };
}

// Joins the temporary folder with a case as parameter; JpegKinds, Failures and Bombs are built
// alike.
class SampleKinds : public PictureFiles, public testing::WithParamInterface<SampleCase> {};

// The samples as the expected grays see them: palette indices through the palette, the samples
// of a white-is-zero picture turned over, an extra sample that is no alpha left out.
Samples seen_samples(const SampleCase& example)
{
    // The treatment hangs on the case's name: a palette, white-is-zero or unstated-extra case that
    // is renamed in sample_cases without a change here would be compared with its raw samples and
    // fail.
    const std::string name = example.name;
    if (name == "png_palette" || name == "tiff_palette") return through_palette(example.samples.values, {});
    if (name == "png_palette_alpha") return through_palette(example.samples.values, PALETTE_ALPHA);
    Samples samples = example.samples;
    if (name == "tiff_rgb_and_an_unstated_extra_sample") return opaque(example.samples);
    // Turning over by 1 - value is right for 1-bit samples only; a deeper white-is-zero picture
    // would need largest - value.
    if (name == "tiff_bilevel_white_is_zero")
        for (uint32_t& value : samples.values) value = 1 - value;
    return samples;
}

TEST_P(SampleKinds, DecodeToTheGraysOfTheRulesOverEitherGround)
{
    const SampleCase& example = GetParam();
    const std::filesystem::path path = folder / "picture";
    // The maker runs to its end before write_file opens the path. For TIFF it has used that very
    // path already, and the same bytes are then written over it.
    write_file(path, example.make(path, example.samples));
    // Pictures without alpha must give the same grays over both grounds; those with alpha show by
    // the difference whether the ground is blended in. The file is decoded from the start each
    // time.
    for (const bool white_ground : {false, true}) {
        const Decoded decoded = decode_file(path, white_ground);
        EXPECT_EQ(decoded.header.format, example.format);
        EXPECT_EQ(decoded.header.width, WIDTH);
        EXPECT_EQ(decoded.header.height, HEIGHT);
        EXPECT_EQ(decoded.grays, expected_grays(seen_samples(example), white_ground ? 255 : 0))
            << (white_ground ? "over white" : "over black");
        // Compared as a list, so the order counts too: the colour warning comes before the one
        // about 16 bits.
        std::vector<std::string> expected_warnings;
        if (example.colour_warning)
            expected_warnings.push_back(
                "colours taken as gray by luma: lines of different colours with one gray merge");
        if (example.wide_warning)
            expected_warnings.push_back(
                "16-bit samples taken to 8 bits: lines of different 16-bit values with one 8-bit gray merge");
        EXPECT_EQ(decoded.warnings, expected_warnings);
    }
}

// A class of its own, so that it can be instantiated with the cases Pillow agrees on while
// SampleKinds runs them all.
class PillowKinds : public SampleKinds {};

TEST_P(PillowKinds, DecodeToPillowsGrays)
{
    const SampleCase& example = GetParam();
    if (!pillow_present()) GTEST_SKIP() << "Pillow is not installed";
    const std::filesystem::path path = folder / "picture";
    write_file(path, example.make(path, example.samples));
    // Decoded over the default black ground, the one the Pillow script composites over. Unlike
    // expected_grays, this comparison needs no knowledge of the case.
    EXPECT_EQ(decode_file(path).grays, pillow_grays(path));
}

std::vector<SampleCase> pillow_cases()
{
    std::vector<SampleCase> cases;
    for (const SampleCase& example : sample_cases())
        if (example.pillow_agrees) cases.push_back(example);
    return cases;
}

// Each case's name becomes part of its test's name, so names have to be unique in a suite and made
// of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Formats, SampleKinds, testing::ValuesIn(sample_cases()), testing::PrintToStringParamName());
INSTANTIATE_TEST_SUITE_P(Formats, PillowKinds, testing::ValuesIn(pillow_cases()), testing::PrintToStringParamName());

struct JpegCase : NamedCase {
    JpegFixture fixture;
};

class JpegKinds : public PictureFiles, public testing::WithParamInterface<JpegCase> {};

TEST_P(JpegKinds, DecodeToTheLumaOfLibjpegsColours)
{
    // The same bytes go to both decoders. Decoding is compared with decoding, so the loss in the
    // encoder does not matter.
    const Bytes bytes = jpeg_file(GetParam().fixture);
    const std::filesystem::path path = folder / "picture.jpg";
    write_file(path, bytes);
    const Decoded decoded = decode_file(path);
    EXPECT_EQ(decoded.header.format, PictureFormat::jpeg);
    EXPECT_EQ(decoded.grays, jpeg_grays(bytes));
    // libjpeg must hold the coefficients of a whole progressive picture before it can give the
    // first row, while a baseline picture is decoded as it is read; the header has to announce
    // memory for the first kind alone.
    EXPECT_EQ(decoded.header.decoder_bytes > 0, GetParam().fixture.progressive);
    if (pillow_present()) {
        EXPECT_EQ(decoded.grays, pillow_grays(path));
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, JpegKinds,
                         testing::Values(JpegCase{{"gray_baseline"}, {false, false}},
                                         JpegCase{{"gray_progressive"}, {false, true}},
                                         JpegCase{{"colour_baseline"}, {true, false}},
                                         JpegCase{{"colour_progressive"}, {true, true}},
                                         JpegCase{{"cmyk"}, {true, false, true}}),
                         testing::PrintToStringParamName());

// ---- The PGM/PPM rules

struct PnmCase : NamedCase {
    // The whole file, header and samples. A text with zero bytes needs its length stated, as the
    // 65535 case does: 13 characters of header and 6 of samples make 19.
    std::string text;
    std::vector<uint8_t> grays;  // of a picture of 3 x 1 pixels
};

class PnmRules : public testing::TestWithParam<PnmCase> {};

TEST_P(PnmRules, GiveTheGrays)
{
    Bytes bytes = as_bytes(GetParam().text);
    std::FILE* file = fmemopen(bytes.data(), bytes.size(), "rb");
    const PictureHeader header = read_picture_header(file, format_of_file(file));
    // The size is asserted before decoding because the row callback copies three grays without
    // looking at the width, and keeps only the last row it is given.
    ASSERT_EQ(header.width, 3);
    ASSERT_EQ(header.height, 1);
    std::vector<uint8_t> grays;
    decode_picture(file, header, {}, [&](int32_t, const uint8_t* row) { grays.assign(row, row + 3); });
    std::fclose(file);
    EXPECT_EQ(grays, GetParam().grays);
}

// Some of the numbers: with maxval 15 a 7 gives 7 * 17 = 119; with 1000 a 2 gives 0.51, so 1, and
// 500 gives 127.5, so 128. With 65535 the limit lies between 128 / 257 = 0.498, which gives 0, and
// 129 / 257 = 0.502, which gives 1. In the binary case just one newline ends the header, so the
// second is the first pixel, gray 10.
INSTANTIATE_TEST_SUITE_P(
    Formats, PnmRules,
    testing::Values(
        PnmCase{{"comments_anywhere_in_the_header"}, "P2#c\n3#c\n1\n#c\n 255\n0 128 255", {0, 128, 255}},
        PnmCase{{"every_kind_of_whitespace"}, "P2\t3\r\n1\v\f255 \n\n 7\t\t8\r9", {7, 8, 9}},
        PnmCase{{"binary_after_one_whitespace_byte"}, "P5 3 1 255\n\n\x20\x21", {'\n', ' ', '!'}},
        PnmCase{{"maxval_1_is_black_and_white"}, "P2 3 1 1 0 1 1", {0, 255, 255}},
        PnmCase{{"maxval_15_scaled"}, "P2 3 1 15 1 7 15", {17, 119, 255}},
        // 1 * 255 / 2 = 127.5 and 3 * 255 / 6 = 127.5: halves go to the even neighbour, as Pillow has it.
        PnmCase{{"halves_to_even"}, "P2 3 1 6 1 3 5", {42, 128, 212}},
        PnmCase{{"maxval_1000_scaled"}, "P2 3 1 1000 2 500 1000", {1, 128, 255}},
        PnmCase{{"maxval_65535_over_257"}, std::string("P5 3 1 65535\n\x00\x80\x00\x81\xFF\xFF", 19), {0, 1, 255}},
        PnmCase{{"ppm_by_luma"}, "P3 3 1 255 255 0 0 0 255 0 0 0 255", {76, 150, 29}}),
    testing::PrintToStringParamName());

// ---- Failures

struct FailureCase : NamedCase {
    // Takes the test's folder because libtiff fixtures are written to a file first; the other
    // makers ignore it.
    std::function<Bytes(const std::filesystem::path& folder)> make;
    PictureFailure failure;
};

Bytes cut(Bytes bytes, size_t keep)
{
    // The smaller of the two sizes is taken, since resize would otherwise lengthen a short file
    // with zeros.
    bytes.resize(std::min(keep, bytes.size()));
    return bytes;
}

// The first IDAT chunk's data, a byte of which is changed: its checksum no longer holds.
Bytes with_bad_checksum(Bytes bytes)
{
    const auto chunk = std::search(bytes.begin(), bytes.end(), "IDAT", "IDAT" + 4);
    // Counted from the chunk's name: 0 to 3 are the name, 4 and 5 the zlib header, so this byte
    // belongs to the compressed data. Lengths and chunk names stay as they were, and the damage
    // shows only when the pixels are read.
    chunk[6] ^= 0x10;
    return bytes;
}

Bytes png_of_gray() { return png_file(sweep(1, 8), {PNG_COLOR_TYPE_GRAY}); }

Bytes tiff_of_gray(const std::filesystem::path& folder)
{
    return tiff_file(folder / "gray.tif", sweep(1, 8), {PHOTOMETRIC_MINISBLACK, false, COMPRESSION_ADOBE_DEFLATE});
}

Bytes float_tiff(const std::filesystem::path& folder)
{
    // Swept at 8 bits, then relabelled as 32, a width sweep cannot take. The values become zeros,
    // whose bits are also those of the float 0.0, so the file is a sound one that only its sample
    // format rules out.
    Samples samples = sweep(1, 8);
    samples.bits = 32;
    samples.values.assign(samples.values.size(), 0);
    return tiff_file(folder / "float.tif", samples,
                     {PHOTOMETRIC_MINISBLACK,
                      false,
                      COMPRESSION_NONE,
                      PLANARCONFIG_CONTIG,
                      EXTRASAMPLE_UNSPECIFIED,
                      {},
                      SAMPLEFORMAT_IEEEFP},
                     WIDTH, HEIGHT);
}

// The kinds follow from the step that fails: a header that cannot be read is not_a_picture, pixels
// that are missing or damaged are cut_short, and a sound file of samples without a gray meaning is
// cannot_be_gray.
std::vector<FailureCase> failure_cases()
{
    const std::string pgm = pnm_text("P5", 255, sweep(1, 8), false);
    // A PNG cut to 20 bytes ends after the signature, the first chunk's length and name, and the
    // width: the height is gone. Taking 20 bytes off the end removes the 12 of the IEND chunk and
    // 8 of the chunk before it, the checksum and four bytes of data, so the header still reads.
    return {
        {{"png_cut_in_its_header"}, [](auto&) { return cut(png_of_gray(), 20); }, PictureFailure::not_a_picture},
        {{"png_cut_in_its_pixels"},
         [](auto&) { return cut(png_of_gray(), png_of_gray().size() - 20); },
         PictureFailure::cut_short},
        {{"png_with_a_bad_checksum"},
         [](auto&) { return with_bad_checksum(png_of_gray()); },
         PictureFailure::cut_short},
        {{"jpeg_cut_in_its_header"},
         [](auto&) {
             // Thirty bytes hold the start marker, the 18 bytes of the JFIF segment and the
             // beginning of a quantization table; the frame header with the picture's size comes
             // later.
             return cut(jpeg_file({true, false}), 30);
         },
         PictureFailure::not_a_picture},
        {{"jpeg_cut_in_its_pixels"},
         [](auto&) {
             const Bytes whole = jpeg_file({true, false});
             return cut(whole, whole.size() - 40);
         },
         PictureFailure::cut_short},
        {{"progressive_jpeg_cut"},
         [](auto&) {
             const Bytes whole = jpeg_file({true, true});
             // The end of a progressive file holds the later scans, so this cut loses refinement
             // of the picture rather than its lower rows, and must count as cut short all the
             // same.
             return cut(whole, whole.size() * 3 / 4);
         },
         PictureFailure::cut_short},
        {{"tiff_cut_in_its_header"},
         [](auto& folder) { return cut(tiff_of_gray(folder), 8); },
         PictureFailure::not_a_picture},
        // libtiff writes the directory after the strips: a cut file has lost it.
        {{"tiff_cut_in_half"},
         [](auto& folder) { return cut(tiff_of_gray(folder), tiff_of_gray(folder).size() / 2); },
         PictureFailure::not_a_picture},
        {{"tiff_with_corrupt_pixels"},
         [](auto& folder) {
             Bytes bytes = tiff_of_gray(folder);
             // The strips start right after the 8 bytes of the TIFF header, so this ruins the
             // start of the first deflate stream and leaves the directory, which comes after the
             // strips, readable.
             std::fill(bytes.begin() + 8, bytes.begin() + 20, 0xFF);
             return bytes;
         },
         PictureFailure::cut_short},
        {{"tiff_of_floating_point_samples"}, float_tiff, PictureFailure::cannot_be_gray},
        {{"tiff_of_five_channels"},
         [](auto& folder) {
             // Three colours and two extra samples of no stated kind.
             return tiff_file(folder / "five.tif", sweep(5, 8),
                              {PHOTOMETRIC_RGB, false, COMPRESSION_NONE, PLANARCONFIG_CONTIG, EXTRASAMPLE_UNSPECIFIED});
         },
         PictureFailure::cannot_be_gray},
        {{"pgm_without_maxval"}, [](auto&) { return as_bytes("P5 7 5\n"); }, PictureFailure::not_a_picture},
        {{"pgm_with_maxval_0"}, [](auto&) { return as_bytes("P2 1 1 0 0"); }, PictureFailure::not_a_picture},
        {{"pgm_of_no_pixels"}, [](auto&) { return as_bytes("P2 0 1 255 "); }, PictureFailure::not_a_picture},
        {{"pgm_cut_in_its_pixels"},
         [pgm](auto&) { return cut(as_bytes(pgm), pgm.size() - 1); },
         PictureFailure::cut_short},
        {{"pgm_with_a_sample_over_maxval"},
         [](auto&) { return as_bytes("P2 2 1 10 3 11"); },
         PictureFailure::cut_short},
        {{"pgm_with_a_word_for_a_sample"}, [](auto&) { return as_bytes("P2 2 1 10 3 x"); }, PictureFailure::cut_short},
    };
}

class Failures : public PictureFiles, public testing::WithParamInterface<FailureCase> {};

TEST_P(Failures, AreTheirKindWithTheDecodersReason)
{
    const std::optional<PictureError> failure = failure_of(GetParam().make(folder));
    // Asserted, not just expected, as the lines below read the failure's members. The reason must
    // be a sentence ending in a full stop, whichever library it came from.
    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(failure->failure, GetParam().failure) << failure->reason;
    EXPECT_FALSE(failure->reason.empty());
    EXPECT_EQ(failure->reason.back(), '.') << failure->reason;
}

INSTANTIATE_TEST_SUITE_P(Formats, Failures, testing::ValuesIn(failure_cases()), testing::PrintToStringParamName());

// ---- Headers claiming huge pictures: the size comes from the header alone

Bytes png_bomb()
{
    // Declares 65535 x 65535 RGB pixels, over 12 GB once decoded, in a file of a few dozen bytes.
    // The last two chunks are written one by one, with libpng adding their lengths and checksums,
    // because its row functions would ask for the pixels.
    Bytes bytes;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_set_write_fn(png, &bytes, add_to_bytes, nullptr);
    png_set_IHDR(png, info, 65535, 65535, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    static const png_byte IDAT[5] = "IDAT";
    static const png_byte IEND[5] = "IEND";
    static const png_byte STREAM_START[2] = {0x78, 0x01};
    png_write_chunk(png, IDAT, STREAM_START, sizeof STREAM_START);
    png_write_chunk(png, IEND, nullptr, 0);
    png_destroy_write_struct(&png, &info);
    return bytes;
}

// libjpeg takes sides up to 65500 pixels.
constexpr int32_t LARGEST_JPEG_SIDE = 65500;

Bytes jpeg_bomb()
{
    // Has to be a progressive file, since the marker searched for below, 0xFF 0xC2, is that of a
    // progressive frame; a baseline file has another.
    Bytes bytes = jpeg_file({true, true});
    // The frame header after its marker: length (2 bytes), precision, height, width.
    const Bytes marker = {0xFF, 0xC2};
    const auto frame = std::search(bytes.begin(), bytes.end(), marker.begin(), marker.end());
    // From the marker's first byte, 2 and 3 are the length, 4 the precision, 5 and 6 the height, 7
    // and 8 the width, high byte first. 65500 is stored as 0xFF 0xDC.
    for (const size_t side : {5, 7}) {
        frame[side] = static_cast<uint8_t>(LARGEST_JPEG_SIDE >> 8);
        frame[side + 1] = static_cast<uint8_t>(LARGEST_JPEG_SIDE & 0xFF);
    }
    return bytes;
}

struct BombCase : NamedCase {
    std::function<Bytes(const std::filesystem::path& folder)> make;
    // The other cases write 65535 into their headers, which must equal this limit; JPEG sets its
    // own, as libjpeg stops short of it.
    int32_t side = linefill::LARGEST_SIDE;
};

class Bombs : public PictureFiles, public testing::WithParamInterface<BombCase> {};

TEST_P(Bombs, GiveTheirSizeFromTheHeaderAlone)
{
    Bytes bytes = GetParam().make(folder);
    // Sets the claimed size against the real one: a file under 4096 bytes cannot hold these
    // pixels, so a reader that wanted them before giving the size would fail. Only the first of
    // the two steps is run.
    ASSERT_LT(bytes.size(), size_t{4096});
    std::FILE* file = fmemopen(bytes.data(), bytes.size(), "rb");
    const PictureHeader header = read_picture_header(file, format_of_file(file));
    std::fclose(file);
    EXPECT_EQ(header.width, GetParam().side);
    EXPECT_EQ(header.height, GetParam().side);
}

INSTANTIATE_TEST_SUITE_P(Formats, Bombs,
                         testing::Values(BombCase{{"png"}, [](auto&) { return png_bomb(); }},
                                         BombCase{{"jpeg"}, [](auto&) { return jpeg_bomb(); }, LARGEST_JPEG_SIDE},
                                         BombCase{{"tiff"},
                                                  [](auto& folder) {
                                                      // The empty samples make tiff_file write the
                                                      // directory alone.
                                                      return tiff_file(
                                                          folder / "bomb.tif", {1, 8, {}},
                                                          {PHOTOMETRIC_MINISBLACK, false, COMPRESSION_ADOBE_DEFLATE},
                                                          65535, 65535);
                                                  }},
                                         BombCase{{"pgm"},
                                                  [](auto&) { return as_bytes("P5 65535 65535 255\n\x01\x02"); }}),
                         testing::PrintToStringParamName());

TEST(PictureSides, OverTheLargestAreRefusedByTheHeader)
{
    // One past the limit in width and in height, and a number too large for 64 bits, which must
    // not wrap round to a size that passes. No pixels follow, so a header wrongly accepted would
    // show as cut_short instead.
    for (const char* text : {"P5 65536 1 255\n", "P5 1 65536 255\n", "P2 99999999999999999999 1 255 "}) {
        const std::optional<PictureError> failure = failure_of(as_bytes(text));
        ASSERT_TRUE(failure.has_value()) << text;
        EXPECT_EQ(failure->failure, PictureFailure::not_a_picture) << text;
    }
}

// ---- Formats by content and by name

TEST(PictureFormat, IsToldByTheFirstBytes)
{
    // Signatures with zero bytes are built with their length, which would otherwise end at the
    // zero. The short entries matter as much as the long ones: two bytes are enough to tell a PGM,
    // while "B" alone and no bytes at all must give unknown.
    const std::vector<std::pair<std::string, PictureFormat>> cases = {
        {"BM\x36\x04", PictureFormat::bmp},
        {"\x89PNG\r\n\x1a\n", PictureFormat::png},
        {"\xFF\xD8\xFF\xE0", PictureFormat::jpeg},
        {std::string("II*\0", 4), PictureFormat::tiff},
        {std::string("MM\0*", 4), PictureFormat::tiff},
        {"P2 1", PictureFormat::pnm},
        {"P3", PictureFormat::pnm},
        {"P5\n", PictureFormat::pnm},
        {"P6", PictureFormat::pnm},
        {"P4", PictureFormat::unknown},
        {"P1", PictureFormat::unknown},
        {"B", PictureFormat::unknown},
        {"GIF8", PictureFormat::unknown},
        {"", PictureFormat::unknown},
        {std::string("II+\0", 4), PictureFormat::unknown},
    };
    for (const auto& [bytes, format] : cases)
        EXPECT_EQ(format_of_signature(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), format) << bytes;
    EXPECT_EQ(formats_read_sentence(), "linefill reads BMP, PNG, JPEG, TIFF and PGM/PPM (P2, P3, P5, P6) pictures.");
}

TEST(OutputFormat, IsChosenByTheNamesEnding)
{
    // The case of the letters does not matter, and only the last ending counts, so ".png.bak" is a
    // BMP. A name without a dot has no ending, so "png" is a BMP too.
    const std::vector<std::pair<std::string, OutputFormat>> cases = {
        {"out.png", OutputFormat::png},    {"OUT.PNG", OutputFormat::png}, {"a/b.tif", OutputFormat::tiff},
        {"b.TiFf", OutputFormat::tiff},    {"c.pgm", OutputFormat::pgm},   {"d.jpg", OutputFormat::refused},
        {"e.JPEG", OutputFormat::refused}, {"out", OutputFormat::bmp},     {"out.bmp", OutputFormat::bmp},
        {"result.dat", OutputFormat::bmp}, {"", OutputFormat::bmp},        {".png.bak", OutputFormat::bmp},
        {"png", OutputFormat::bmp},        {"x.ppm", OutputFormat::bmp},
    };
    for (const auto& [name, format] : cases) EXPECT_EQ(output_format_of_name(name), format) << name;
    EXPECT_EQ(refused_output_sentence("scan.jpg"),
              "scan.jpg: linefill does not write JPEG, since a lossy file would change the grays it stores; it writes "
              ".png, .tif, .tiff and .pgm, and a BMP under any other name.");
}

// ---- The encoders, read back

class Encoders : public PictureFiles {};

// Rows of every gray, in a picture wider than a band's rows are many.
std::vector<uint8_t> written_rows(int32_t width, int32_t height)
{
    std::vector<uint8_t> rows(static_cast<size_t>(width) * height);
    // 31 is odd, so any 256 pixels in sequence hold every gray once. The widths used are no
    // multiples of 256, so one row differs from the next and a misplaced row is noticed.
    for (size_t index = 0; index < rows.size(); ++index) rows[index] = static_cast<uint8_t>(index * 31 % 256);
    return rows;
}

RowBand band_of(const std::vector<uint8_t>& rows, int32_t width)
{
    // Keeps a reference to rows, which must outlive the returned function and not change size
    // meanwhile. Rows run from first_row up to but not including end_row. The width is in bytes,
    // so an RGB caller passes three times its pixels.
    return [&rows, width](int32_t first_row, int32_t end_row, uint8_t* out) {
        std::copy(rows.begin() + first_row * width, rows.begin() + end_row * width, out);
    };
}

TEST_F(Encoders, WriteFilesTheDecodersAndPillowReadAsTheRowsGiven)
{
    const bool pillow = pillow_present();
    // A single pixel, a small picture with an odd width, and one of 4.5 million pixels that is too
    // large to be written in one small piece.
    for (const auto& size : {std::pair{1, 1}, std::pair{333, 7}, std::pair{3000, 1500}}) {
        const int32_t width = size.first;
        const int32_t height = size.second;
        const std::vector<uint8_t> rows = written_rows(width, height);
        for (const char* name : {"out.png", "out.tif", "out.pgm"}) {
            const std::filesystem::path path = folder / name;
            switch (output_format_of_name(name)) {
            // The three numbers after the size are the channels, the scale and the threads. Under
            // TIFF the empty braces stand for a picture without georeference.
            case OutputFormat::png: write_png(path, width, height, 1, 1, 3, band_of(rows, width)); break;
            case OutputFormat::tiff:
                replace_file(path, [&](std::FILE* file) {
                    return write_gray_tiff(file, width, height, band_of(rows, width), {});
                });
                break;
            default:
                replace_file(
                    path, [&](std::FILE* file) { return write_gray_pgm(file, width, height, band_of(rows, width)); });
            }
            const Decoded decoded = decode_file(path);
            EXPECT_EQ(decoded.header.width, width) << name;
            EXPECT_TRUE(decoded.grays == rows) << name << " " << width << " x " << height;
            EXPECT_TRUE(decoded.warnings.empty()) << name;
            // The script prints a number for every pixel, which would be 4.5 million of them for
            // the largest picture.
            if (pillow && width < 1000) {
                EXPECT_EQ(pillow_grays(path), rows) << name;
            }
        }
    }
}

// The PNG writer takes its rows piece by piece on every thread and deflates the pieces side by
// side: gray and RGB, enlarged or not, in pictures of many pieces and of one; libpng, which
// checks every CRC and the stream's checksum, reads back the rows given, and the file is the
// same on any number of threads.
TEST_F(Encoders, PngOfManyPiecesIsTheSameOnAnyNumberOfThreads)
{
    struct Case {
        // Width and height are those of the rows given; the file's sides are scale times as large.
        // With scale 3, 301 x 90 becomes 903 x 270.
        int32_t width, height, channels, scale;
    };
    for (const Case& shape :
         {Case{1, 1, 1, 1}, Case{2999, 700, 1, 1}, Case{1500, 400, 3, 1}, Case{301, 90, 3, 3}, Case{700, 200, 1, 2}}) {
        const int32_t row_bytes = shape.width * shape.channels;
        // Flat stretches with a few steps, as in a line drawing, and a gradient that differs row by row.
        std::vector<uint8_t> rows(static_cast<size_t>(row_bytes) * static_cast<size_t>(shape.height));
        for (size_t at = 0; at < rows.size(); ++at) {
            const size_t row = at / static_cast<size_t>(row_bytes);
            rows[at] = static_cast<uint8_t>(at % 97 < 60 ? 40 * (at / 997 % 5) : (at + row * 7) % 256);
        }
        const std::string name = shape.channels == 1 ? "gray.png" : "rgb.png";
        const std::filesystem::path path = folder / name;
        Bytes first_bytes;
        // One thread comes first and sets the bytes that the others must match. Zero stands for as
        // many threads as are available, so that run differs between machines but its file must
        // not.
        for (const int32_t thread_count : {1, 2, 3, 0}) {
            write_png(path, shape.width, shape.height, shape.channels, shape.scale,
                      thread_count > 0 ? thread_count : available_thread_count(), band_of(rows, row_bytes));
            const Bytes bytes = read_file(path);
            if (first_bytes.empty()) first_bytes = bytes;
            EXPECT_EQ(bytes, first_bytes) << name << " " << shape.width << " on " << thread_count << " threads";
        }
        png_image image{};
        // The version must be set before the call, or libpng refuses the struct. The format is set
        // after it, because reading the header fills in the file's own, and the buffer's size is
        // worked out from the format last.
        image.version = PNG_IMAGE_VERSION;
        ASSERT_TRUE(png_image_begin_read_from_file(&image, path.c_str())) << image.message;
        image.format = shape.channels == 1 ? PNG_FORMAT_GRAY : PNG_FORMAT_RGB;
        std::vector<uint8_t> read(PNG_IMAGE_SIZE(image));
        ASSERT_TRUE(png_image_finish_read(&image, nullptr, read.data(), 0, nullptr)) << image.message;
        ASSERT_EQ(image.width, static_cast<uint32_t>(shape.width * shape.scale));
        ASSERT_EQ(image.height, static_cast<uint32_t>(shape.height * shape.scale));
        // Every pixel read is compared with the one it was enlarged from: with scale 3, column 7
        // of the file comes from column 7 / 3 = 2 of the rows. The differences are counted, so
        // that a broken file gives one failure and not one for each byte.
        size_t differences = 0;
        const auto read_row_bytes = static_cast<size_t>(image.width) * static_cast<size_t>(shape.channels);
        for (size_t row = 0; row < image.height; ++row)
            for (size_t column = 0; column < image.width; ++column)
                for (size_t channel = 0; channel < static_cast<size_t>(shape.channels); ++channel)
                    differences +=
                        read[row * read_row_bytes + column * static_cast<size_t>(shape.channels) + channel] !=
                        rows[row / static_cast<size_t>(shape.scale) * static_cast<size_t>(row_bytes) +
                             column / static_cast<size_t>(shape.scale) * static_cast<size_t>(shape.channels) + channel];
        EXPECT_EQ(differences, 0u) << name << " " << shape.width << " x " << shape.height;
    }
}

TEST_F(Encoders, CarryTheGeoreferenceOfATiffOver)
{
    // A GeoTIFF as GIS tools write it: the tags registered with libtiff for the handle.
    static const TIFFFieldInfo GEO_FIELDS[] = {
        {33550, -1, -1, TIFF_DOUBLE, FIELD_CUSTOM, 1, 1, const_cast<char*>("ModelPixelScaleTag")},
        {33922, -1, -1, TIFF_DOUBLE, FIELD_CUSTOM, 1, 1, const_cast<char*>("ModelTiepointTag")},
        {34735, -1, -1, TIFF_SHORT, FIELD_CUSTOM, 1, 1, const_cast<char*>("GeoKeyDirectoryTag")},
        {34736, -1, -1, TIFF_DOUBLE, FIELD_CUSTOM, 1, 1, const_cast<char*>("GeoDoubleParamsTag")},
        {34737, -1, -1, TIFF_ASCII, FIELD_CUSTOM, 1, 0, const_cast<char*>("GeoAsciiParamsTag")},
    };
    const std::vector<double> scale = {0.5, 0.25, 0.0};
    // Tiepoints come in groups of six, a raster position followed by the model position it is tied
    // to.
    const std::vector<double> tiepoints = {0, 0, 0, 440720.0, 3751320.0, 0};
    // Four numbers of header, the last of them the count of entries, and then four for each of the
    // three entries: 16 in all. An added entry has to raise that count.
    const std::vector<uint16_t> keys = {1, 1, 0, 3, 1024, 0, 1, 1, 1025, 0, 1, 1, 3072, 0, 1, 26711};
    const std::vector<double> doubles = {6378137.0, 298.257223563};
    const std::filesystem::path input = folder / "geo.tif";
    {
        TIFF* tiff = TIFFOpen(input.c_str(), "w");
        // Must come before the geo tags are set, since libtiff refuses to set a tag it does not
        // know. Four of the fields are declared to take a count ahead of their data; the ASCII one
        // is not, so its string is passed alone.
        TIFFMergeFieldInfo(tiff, GEO_FIELDS, 5);
        TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, 3);
        TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, 2);
        TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
        TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 1);
        TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
        TIFFSetField(tiff, 33550, 3, scale.data());
        TIFFSetField(tiff, 33922, 6, tiepoints.data());
        TIFFSetField(tiff, 34735, static_cast<uint32_t>(keys.size()), keys.data());
        TIFFSetField(tiff, 34736, 2, doubles.data());
        TIFFSetField(tiff, 34737, "NAD27 / UTM zone 11N|");
        uint8_t row[3] = {0, 128, 255};
        TIFFWriteScanline(tiff, row, 0, 0);
        TIFFWriteScanline(tiff, row, 1, 0);
        // With a single page no TIFFWriteDirectory is needed: TIFFClose writes the pending
        // directory.
        TIFFClose(tiff);
    }
    const Decoded decoded = decode_file(input);
    const GeoReference& georeference = decoded.header.georeference;
    EXPECT_EQ(georeference.pixel_scale, scale);
    EXPECT_EQ(georeference.tiepoints, tiepoints);
    EXPECT_EQ(georeference.key_directory, keys);
    EXPECT_EQ(georeference.double_params, doubles);
    EXPECT_EQ(georeference.ascii_params, "NAD27 / UTM zone 11N|");
    // The input has no transformation tag, so the field must stay empty and not be made up from
    // scale and tiepoint.
    EXPECT_TRUE(georeference.transformation.empty());

    const std::filesystem::path output = folder / "filled.tif";
    replace_file(output,
                 [&](std::FILE* file) { return write_gray_tiff(file, 3, 2, band_of(decoded.grays, 3), georeference); });
    EXPECT_EQ(decode_file(output).grays, decoded.grays);
    // Read back by libtiff itself, whatever linefill's reader makes of the tags.
    TIFF* tiff = TIFFOpen(output.c_str(), "r");
    uint32_t count = 0;
    const double* stored_scale = nullptr;
    // Here each geo tag gives a 32-bit count and a pointer, the ASCII one too, although it was set
    // without a count. The pointers lead into memory of the handle, so the values have to be
    // compared before TIFFClose.
    ASSERT_TRUE(TIFFGetField(tiff, 33550, &count, &stored_scale));
    EXPECT_EQ(std::vector<double>(stored_scale, stored_scale + count), scale);
    const uint16_t* stored_keys = nullptr;
    ASSERT_TRUE(TIFFGetField(tiff, 34735, &count, &stored_keys));
    EXPECT_EQ(std::vector<uint16_t>(stored_keys, stored_keys + count), keys);
    const char* stored_ascii = nullptr;
    ASSERT_TRUE(TIFFGetField(tiff, 34737, &count, &stored_ascii));
    EXPECT_STREQ(stored_ascii, "NAD27 / UTM zone 11N|");
    uint16_t compression = 0;
    TIFFGetField(tiff, TIFFTAG_COMPRESSION, &compression);
    EXPECT_EQ(compression, COMPRESSION_ADOBE_DEFLATE);
    TIFFClose(tiff);
}

TEST_F(PictureFiles, AMultiPageTiffWarnsThatOnlyItsFirstPageIsRead)
{
    const std::filesystem::path path = folder / "pages.tif";
    tiff_file(path, sweep(1, 8),
              {PHOTOMETRIC_MINISBLACK,
               false,
               COMPRESSION_NONE,
               PLANARCONFIG_CONTIG,
               EXTRASAMPLE_UNSPECIFIED,
               {},
               SAMPLEFORMAT_UINT,
               3});
    const Decoded decoded = decode_file(path);
    // This warning arises in the first step and is therefore looked for in the header, not in what
    // decode_picture returns.
    EXPECT_EQ(decoded.header.warnings, std::vector<std::string>{"the TIFF holds 3 pages; only the first is read"});
    EXPECT_EQ(decoded.grays, expected_grays(sweep(1, 8), 0));
}

TEST_F(PictureFiles, APictureChangedBetweenTheStepsIsCutShort)
{
    const std::filesystem::path path = folder / "changing.pgm";
    write_file(path, as_bytes("P2 2 1 255 1 2"));
    const FileHandle file(std::fopen(path.c_str(), "rb"));
    PictureHeader header = read_picture_header(file.get(), PictureFormat::pnm);
    // Widening the header by hand stands in for a file rewritten between the two steps: the file
    // says 2 and the caller's header 3. A caller has sized its buffers by the header, so the
    // decoder must refuse before giving out a single row.
    header.width = 3;
    try {
        decode_picture(file.get(), header, {}, [](int32_t, const uint8_t*) { FAIL() << "a row of another size"; });
        // Reached only if nothing was thrown. FAIL records the failure and returns from the test,
        // and does not pass through the catch below.
        FAIL() << "no failure";
    } catch (const PictureError& error) {
        EXPECT_EQ(error.failure, PictureFailure::cut_short);
    }
}

}  // namespace

// TIFF files through libtiff, over the caller's stream, read and written. The first page is read,
// in strips or tiles, whatever compression libtiff reads; gray, RGB and palette pictures of 1 to
// 16 bits with or without alpha are taken sample by sample, every other kind libtiff can give as
// RGBA (YCbCr, CMYK, separate planes) through its RGBA reader in bands of rows; that reader
// multiplies each colour by an unassociated alpha before the luma is taken, so a partly
// transparent pixel of those kinds may end one gray from the luma-then-alpha order of the sample
// by sample path. libtiff's errors and warnings are captured through the handle's own handlers,
// never printed, and the GeoTIFF tags, which libtiff keeps as tags it does not know, are carried
// to the TIFF written.
#include <sys/types.h>
#include <tiffio.h>

#include <algorithm>
#include <cstdarg>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "pictures/gray_samples.h"
#include "pictures/picture_decoders.h"

namespace linefill::detail {

namespace {

// The key directory's entries point by index into the double and ASCII parameter tags, so these
// three belong together and are copied with their values untouched. The last three place the
// raster on the map.
constexpr ttag_t GEO_KEY_DIRECTORY_TAG = 34735;
constexpr ttag_t GEO_DOUBLE_PARAMS_TAG = 34736;
constexpr ttag_t GEO_ASCII_PARAMS_TAG = 34737;
constexpr ttag_t MODEL_PIXEL_SCALE_TAG = 33550;
constexpr ttag_t MODEL_TIEPOINT_TAG = 33922;
constexpr ttag_t MODEL_TRANSFORMATION_TAG = 34264;
constexpr size_t STRIP_BYTES = size_t{256} << 10;  // rows of a written strip, deflated together
constexpr int32_t RGBA_BAND_ROWS = 64;             // rows the RGBA reader gives at a time

// The first error libtiff reported on the handle.
struct Capture {
    // Stays empty until something fails, which is how fail_tiff tells whether libtiff gave a
    // reason. The open handle keeps a pointer to this object, so it must be declared before the
    // handle and outlive it, closing included.
    std::string error;
};

// Formats the message at once, since the argument list is valid only during the call. Later errors
// are dropped because they tend to follow from the first one.
int capture_error(TIFF*, void* user_data, const char* module, const char* format, va_list arguments)
{
    auto* capture = static_cast<Capture*>(user_data);
    if (capture->error.empty()) {
        // A longer message is cut at 511 characters; vsnprintf still ends it with a null.
        char message[512];
        std::vsnprintf(message, sizeof message, format, arguments);
        capture->error = std::string(module != nullptr ? module : "libtiff") + ": " + message;
    }
    // A nonzero return tells libtiff that the message is dealt with, so its global handler, which
    // prints to stderr, is not called as well.
    return 1;
}

int ignore_warning(TIFF*, void*, const char*, const char*, va_list) { return 1; }

std::FILE* stream_of(thandle_t handle) { return static_cast<std::FILE*>(handle); }

// A short count at the end of the file or on an error goes back as it is; libtiff compares it with
// the length it asked for and reports the failure itself.
tmsize_t read_stream(thandle_t handle, void* bytes, tmsize_t length)
{
    return static_cast<tmsize_t>(std::fread(bytes, 1, static_cast<size_t>(length), stream_of(handle)));
}

tmsize_t write_stream(thandle_t handle, void* bytes, tmsize_t length)
{
    return static_cast<tmsize_t>(std::fwrite(bytes, 1, static_cast<size_t>(length), stream_of(handle)));
}

// Gives the new position from the start of the file, whatever whence was, or -1 turned into the
// unsigned toff_t when the seek fails.
toff_t seek_stream(thandle_t handle, toff_t offset, int whence)
{
    // The error mark of an earlier short read or write would outlast fseeko, so it is dropped
    // before the stream is used at the new position.
    std::clearerr(stream_of(handle));
    if (fseeko(stream_of(handle), static_cast<off_t>(offset), whence) != 0) return static_cast<toff_t>(-1);
    return static_cast<toff_t>(ftello(stream_of(handle)));
}

int close_stream(thandle_t) { return 0; }  // the caller owns the stream

// Measures by seeking to the end, then goes back to where the stream stood, because libtiff does
// not expect asking for the size to move it. Any failure gives 0.
toff_t stream_size(thandle_t handle)
{
    std::FILE* file = stream_of(handle);
    const off_t here = ftello(file);
    if (here < 0 || fseeko(file, 0, SEEK_END) != 0) return 0;
    const off_t size = ftello(file);
    fseeko(file, here, SEEK_SET);
    return size < 0 ? 0 : static_cast<toff_t>(size);
}

int no_mapping(thandle_t, void**, toff_t*) { return 0; }
void no_unmapping(thandle_t, void*, toff_t) {}

// TIFFClose can still write and report errors, so both the stream and the Capture must be alive
// when the handle goes. unique_ptr does not call this for a null handle.
struct CloseTiff {
    void operator()(TIFF* tiff) const { TIFFClose(tiff); }
};
using TiffHandle = std::unique_ptr<TIFF, CloseTiff>;

struct FreeOptions {
    void operator()(TIFFOpenOptions* options) const { TIFFOpenOptionsFree(options); }
};

// Gives a null handle when libtiff refuses the file, with the reason in capture. The options are
// freed on return, as the handle has taken its own copy of the handlers; only the pointer to
// capture lives on in it.
TiffHandle open_tiff(std::FILE* file, const char* mode, Capture& capture)
{
    const std::unique_ptr<TIFFOpenOptions, FreeOptions> options(TIFFOpenOptionsAlloc());
    if (options == nullptr) throw std::bad_alloc();
    TIFFOpenOptionsSetErrorHandlerExtR(options.get(), capture_error, &capture);
    TIFFOpenOptionsSetWarningHandlerExtR(options.get(), ignore_warning, nullptr);
    // The mapping procedures map nothing, so libtiff reads through the stream alone.
    return TiffHandle(TIFFClientOpenExt("picture", mode, file, read_stream, write_stream, seek_stream, close_stream,
                                        stream_size, no_mapping, no_unmapping, options.get()));
}

// Prefers libtiff's own first error, closed with a full stop, and falls back on the given sentence
// when libtiff stayed silent.
[[noreturn]] void fail_tiff(PictureFailure failure, const Capture& capture, const char* otherwise)
{
    fail_picture(failure, capture.error.empty() ? std::string(otherwise) : capture.error + ".");
}

// What the first page holds, as its tags say.
struct TiffShape {
    // The defaults from here on are those of the TIFF format for absent tags, so a file that gives
    // only its sides is taken as a 1-bit gray picture with one sample a pixel.
    uint32_t width = 0;
    uint32_t height = 0;
    uint16_t bits = 1;
    uint16_t samples = 1;
    uint16_t sample_format = SAMPLEFORMAT_UINT;
    uint16_t photometric = PHOTOMETRIC_MINISBLACK;
    uint16_t planar = PLANARCONFIG_CONTIG;
    bool premultiplied = false;
    int32_t extra_samples = 0;
    bool extra_is_alpha = false;  // an extra sample of no stated kind is no alpha
    bool tiled = false;
    uint32_t tile_width = 0;
    uint32_t tile_height = 0;
};

// Only the width and height are demanded; the other tags fall back on defaults. Nothing is judged
// here: check_gray_possible and colour_channels decide what can be done with the result.
TiffShape shape_of(TIFF* tiff, const Capture& capture)
{
    TiffShape shape;
    if (!TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &shape.width) ||
        !TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &shape.height))
        fail_tiff(PictureFailure::not_a_picture, capture, "the TIFF gives no width or height.");
    TIFFGetFieldDefaulted(tiff, TIFFTAG_BITSPERSAMPLE, &shape.bits);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &shape.samples);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLEFORMAT, &shape.sample_format);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_PLANARCONFIG, &shape.planar);
    // Without a photometric tag the kind is guessed from the sample count: 3 or more samples are
    // RGB, fewer are gray with zero as black.
    if (!TIFFGetField(tiff, TIFFTAG_PHOTOMETRIC, &shape.photometric))
        shape.photometric = shape.samples >= 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK;
    uint16_t extra_count = 0;
    // libtiff owns this array, so what is needed is taken from it here and the pointer is not
    // kept. Only the first extra sample is looked at.
    uint16_t* extra_kinds = nullptr;
    if (TIFFGetField(tiff, TIFFTAG_EXTRASAMPLES, &extra_count, &extra_kinds)) {
        shape.extra_samples = extra_count;
        shape.premultiplied = extra_count > 0 && extra_kinds[0] == EXTRASAMPLE_ASSOCALPHA;
        shape.extra_is_alpha = extra_count > 0 && extra_kinds[0] != EXTRASAMPLE_UNSPECIFIED;
    }
    shape.tiled = TIFFIsTiled(tiff) != 0;
    if (shape.tiled) {
        TIFFGetField(tiff, TIFFTAG_TILEWIDTH, &shape.tile_width);
        TIFFGetField(tiff, TIFFTAG_TILELENGTH, &shape.tile_height);
    }
    return shape;
}

// Stops pictures that neither decoding path should take. Both the header reading and the decoding
// call it, so a picture is refused before any of its pixels are read.
void check_gray_possible(const TiffShape& shape)
{
    if (shape.sample_format == SAMPLEFORMAT_IEEEFP || shape.sample_format == SAMPLEFORMAT_COMPLEXIEEEFP)
        fail_picture(PictureFailure::cannot_be_gray,
                     "its samples are floating-point numbers, which have no 8-bit gray to be taken as.");
    if (shape.samples > 4)
        fail_picture(PictureFailure::cannot_be_gray, "its pixels have " + std::to_string(shape.samples) +
                                                         " channels; a gray picture comes from 4 at most.");
}

// The channels that make the colour: 1 for gray and palette pictures, 3 for RGB ones; 0 when
// the samples are taken by the RGBA reader instead.
int32_t colour_channels(const TiffShape& shape)
{
    // Only these depths divide a byte or fill whole bytes, which the shift in RowUnpacker::unpack
    // relies on: no sample straddles two bytes.
    const bool bits_taken =
        shape.bits == 1 || shape.bits == 2 || shape.bits == 4 || shape.bits == 8 || shape.bits == 16;
    if (shape.planar != PLANARCONFIG_CONTIG || shape.sample_format != SAMPLEFORMAT_UINT || !bits_taken) return 0;
    int32_t channels = 0;
    switch (shape.photometric) {
    case PHOTOMETRIC_MINISBLACK:
    case PHOTOMETRIC_MINISWHITE: channels = 1; break;
    case PHOTOMETRIC_PALETTE: channels = shape.bits <= 8 ? 1 : 0; break;
    case PHOTOMETRIC_RGB: channels = 3; break;
    default: return 0;
    }
    // At most one extra sample fits the sample path. RGB with alpha has 3 + 1 = 4 samples and
    // gives 3; gray with two extras has 3 samples against 1 + 1, so it gives 0 and goes to the
    // RGBA reader.
    const int32_t alpha = shape.extra_samples > 0 ? 1 : 0;
    return channels + alpha == shape.samples ? channels : 0;
}

// Copies the values out, since the array libtiff hands back belongs to the handle. A tag that is
// absent or of another type leaves the vector empty and is no failure.
template <typename Value>
void read_anonymous_tag(TIFF* tiff, ttag_t tag, TIFFDataType type, std::vector<Value>& values)
{
    // The stored type must match before the array is read as Value, or its elements would be read
    // at the wrong size. The pass-count check makes sure that TIFFGetField fills in a count before
    // the pointer.
    const TIFFField* field = TIFFFieldWithTag(tiff, tag);
    if (field == nullptr || TIFFFieldDataType(field) != type || !TIFFFieldPassCount(field)) return;
    uint32_t count = 0;
    const Value* data = nullptr;
    if (TIFFGetField(tiff, tag, &count, &data) && data != nullptr) values.assign(data, data + count);
}

GeoReference georeference_of(TIFF* tiff)
{
    GeoReference georeference;
    read_anonymous_tag(tiff, GEO_KEY_DIRECTORY_TAG, TIFF_SHORT, georeference.key_directory);
    read_anonymous_tag(tiff, GEO_DOUBLE_PARAMS_TAG, TIFF_DOUBLE, georeference.double_params);
    read_anonymous_tag(tiff, MODEL_PIXEL_SCALE_TAG, TIFF_DOUBLE, georeference.pixel_scale);
    read_anonymous_tag(tiff, MODEL_TIEPOINT_TAG, TIFF_DOUBLE, georeference.tiepoints);
    read_anonymous_tag(tiff, MODEL_TRANSFORMATION_TAG, TIFF_DOUBLE, georeference.transformation);
    std::vector<char> ascii;
    read_anonymous_tag(tiff, GEO_ASCII_PARAMS_TAG, TIFF_ASCII, ascii);
    // The count of an ASCII tag takes in its closing null, so the text is kept only up to the
    // first null; an absent tag gives an empty string.
    georeference.ascii_params.assign(ascii.data(), std::find(ascii.begin(), ascii.end(), '\0') - ascii.begin());
    return georeference;
}

TiffHandle open_for_reading(std::FILE* file, Capture& capture)
{
    // The header reading and the decoding may both use the same stream, so it is put back to the
    // start wherever the earlier use left it.
    if (std::fseek(file, 0, SEEK_SET) != 0) fail_picture(PictureFailure::not_a_picture, "the file cannot be read.");
    // The "m" turns off memory mapping, in keeping with the mapping procedures that map nothing.
    TiffHandle tiff = open_tiff(file, "rm", capture);
    if (tiff == nullptr) fail_tiff(PictureFailure::not_a_picture, capture, "libtiff cannot read its first page.");
    return tiff;
}

// The samples of one row, unpacked to one byte or one 16-bit value each; palette indices become
// their RGB colours and the gray of a white-is-zero picture is turned over.
struct RowUnpacker {
    // Held by reference, so the shape must outlive the unpacker. The palette pointers are set only
    // for palette pictures and belong to the TIFF handle.
    const TiffShape& shape;
    const uint16_t* palette[3];

    size_t samples_in_row() const { return static_cast<size_t>(shape.width) * shape.samples; }
    // 8-bit samples that the gray rules take as they are stored.
    bool passes_through() const
    {
        // An extra sample of no stated kind rules this out, because the gray rules would take it
        // as alpha; it has to go through unpack to be made opaque.
        return shape.bits == 8 && shape.photometric != PHOTOMETRIC_PALETTE &&
               shape.photometric != PHOTOMETRIC_MINISWHITE && (shape.extra_samples == 0 || shape.extra_is_alpha);
    }
    bool opaque_extra(int32_t channel) const
    {
        // The extra sample is the last of the pixel, as colour_channels lets through one at most.
        return shape.extra_samples > 0 && !shape.extra_is_alpha && channel == shape.samples - 1;
    }

    // Fills wide for 16-bit samples and narrow for all others; the caller must have sized the one
    // in use for a whole row and pick the same one afterwards.
    void unpack(const uint8_t* packed, std::vector<uint8_t>& narrow, std::vector<uint16_t>& wide) const
    {
        const size_t count = samples_in_row();
        if (shape.bits == 16) {
            // libtiff has already put 16-bit samples in the machine's byte order, so they can be
            // read as they lie.
            const auto* values = reinterpret_cast<const uint16_t*>(packed);
            for (size_t index = 0; index < count; ++index) {
                const size_t channel = index % shape.samples;
                wide[index] = values[index];
                // Only channel 0 is turned over; an alpha beside it keeps its meaning.
                if (shape.photometric == PHOTOMETRIC_MINISWHITE && channel == 0)
                    wide[index] = static_cast<uint16_t>(65535 - values[index]);
                if (opaque_extra(static_cast<int32_t>(channel))) wide[index] = 65535;
            }
            return;
        }
        const uint32_t largest = (1u << shape.bits) - 1;
        const bool palette_picture = shape.photometric == PHOTOMETRIC_PALETTE;
        // A palette index widens to three colours while an extra sample stays one: an index with
        // alpha has 2 samples stored and 4 channels out.
        const int32_t out_channels = palette_picture ? 3 + (shape.samples - 1) : shape.samples;
        for (size_t pixel = 0; pixel < shape.width; ++pixel)
            for (int32_t channel = 0; channel < shape.samples; ++channel) {
                const size_t index = pixel * shape.samples + static_cast<size_t>(channel);
                // Samples are packed from the high bit down, and each row starts on a fresh byte.
                // With 4 bits, sample 3 starts at bit 12: byte 1, shifted by 8 - 4 - 4 = 0, which
                // is its low half.
                const size_t bit = index * shape.bits;
                uint32_t value =
                    shape.bits == 8 ? packed[index] : (packed[bit / 8] >> (8 - shape.bits - bit % 8)) & largest;
                uint8_t* out = narrow.data() + pixel * static_cast<size_t>(out_channels);
                // The index must be looked up as stored, before the scaling to 255 below. It has
                // at most shape.bits bits, so it stays within the palette's 2^bits entries.
                if (palette_picture && channel == 0) {
                    for (int32_t primary = 0; primary < 3; ++primary)
                        out[primary] = static_cast<uint8_t>((palette[primary][value] + 128u) / 257u);
                    continue;
                }
                // The division is exact, as 255 is a multiple of 1, 3 and 15: a 2-bit value of 2
                // becomes 2 * 255 / 3 = 170. Scaling comes before the turning over, which counts
                // down from 255.
                if (shape.bits < 8) value = value * 255 / largest;
                if (shape.photometric == PHOTOMETRIC_MINISWHITE && channel == 0) value = 255 - value;
                if (opaque_extra(channel)) value = 255;
                out[palette_picture ? 3 : channel] = static_cast<uint8_t>(value);
            }
    }
};

// Each row's packed samples in turn, from strips row by row or from a row of tiles at a time.
void read_packed_rows(TIFF* tiff, const TiffShape& shape, const Capture& capture,
                      const std::function<void(int32_t row, const uint8_t* packed)>& take_row)
{
    // Rows go out strictly from top to bottom, and the pointer given to take_row holds good only
    // during that call, as the buffer is used again. Sample 0 is asked for throughout, since
    // separate planes never come this way.
    const auto row_bytes = static_cast<size_t>(TIFFScanlineSize64(tiff));
    if (!shape.tiled) {
        std::vector<uint8_t> packed(row_bytes);
        for (uint32_t row = 0; row < shape.height; ++row) {
            if (TIFFReadScanline(tiff, packed.data(), row, 0) < 0)
                fail_tiff(PictureFailure::cut_short, capture, "a strip cannot be read.");
            take_row(static_cast<int32_t>(row), packed.data());
        }
        return;
    }
    if (shape.tile_width == 0 || shape.tile_height == 0)
        fail_picture(PictureFailure::cut_short, "the TIFF's tiles have no size.");
    const auto tile_bytes = static_cast<size_t>(TIFFTileSize64(tiff));
    const auto tile_row_bytes = static_cast<size_t>(TIFFTileRowSize64(tiff));
    std::vector<uint8_t> tile(tile_bytes);
    // One full row of tiles, side by side, so that whole picture rows can be handed over from it.
    std::vector<uint8_t> band(row_bytes * shape.tile_height);
    for (uint32_t top = 0; top < shape.height; top += shape.tile_height) {
        size_t offset = 0;
        for (uint32_t left = 0; left < shape.width; left += shape.tile_width) {
            if (TIFFReadTile(tiff, tile.data(), left, top, 0, 0) < 0)
                fail_tiff(PictureFailure::cut_short, capture, "a tile cannot be read.");
            // The last tile reaches past the right edge and only its part inside is copied. An
            // 8-bit gray picture 100 wide with tiles 64 wide copies 64 bytes, then min(64, 100 -
            // 64) = 36. This also keeps offset from passing row_bytes.
            const size_t copied = std::min(tile_row_bytes, row_bytes - offset);
            for (uint32_t line = 0; line < shape.tile_height; ++line)
                std::memcpy(band.data() + line * row_bytes + offset, tile.data() + line * tile_row_bytes, copied);
            offset += copied;
        }
        // Tiles of the last row are padded below the picture: with 100 rows and tiles 64 high, the
        // second round starts at 64 and hands over 36.
        const uint32_t rows = std::min(shape.tile_height, shape.height - top);
        for (uint32_t line = 0; line < rows; ++line)
            take_row(static_cast<int32_t>(top + line), band.data() + line * row_bytes);
    }
}

// Takes each packed row, unpacks it if its samples cannot be used as stored, turns it to gray and
// passes it to sink. The colour given must be the nonzero result of colour_channels for this
// shape.
std::vector<std::string> decode_samples(TIFF* tiff, const TiffShape& shape, int32_t colour, const Capture& capture,
                                        const GrayOptions& options, const GrayRowSink& sink)
{
    RowUnpacker unpacker{shape, {nullptr, nullptr, nullptr}};
    const bool palette_picture = shape.photometric == PHOTOMETRIC_PALETTE;
    if (palette_picture &&
        !TIFFGetField(tiff, TIFFTAG_COLORMAP, &unpacker.palette[0], &unpacker.palette[1], &unpacker.palette[2]))
        fail_tiff(PictureFailure::cut_short, capture, "the palette picture has no palette.");
    // Channels after unpacking: RGB with alpha gives 3 + (4 - 3) = 4, a palette with alpha 3 + (2
    // - 1) = 4, plain gray 1 + 0 = 1.
    const int32_t channels = (palette_picture ? 3 : colour) + (shape.samples - colour);
    GrayConversion conversion =
        gray_conversion({channels, shape.premultiplied && shape.extra_samples > 0}, options.white_ground);
    std::vector<uint8_t> narrow(static_cast<size_t>(shape.width) * static_cast<size_t>(channels));
    // Needed for 16-bit samples alone. These are never palette pictures, so the stored sample
    // count is also the channel count.
    std::vector<uint16_t> wide(shape.bits == 16 ? unpacker.samples_in_row() : 0);
    std::vector<uint8_t> gray(shape.width);
    const auto width = static_cast<int32_t>(shape.width);
    read_packed_rows(tiff, shape, capture, [&](int32_t row, const uint8_t* packed) {
        if (unpacker.passes_through()) {
            gray_row(conversion, packed, width, gray.data());
            sink(row, gray.data());
            return;
        }
        unpacker.unpack(packed, narrow, wide);
        if (shape.bits == 16) gray_row(conversion, wide.data(), width, gray.data());
        else gray_row(conversion, narrow.data(), width, gray.data());
        sink(row, gray.data());
    });
    return gray_warnings(conversion);
}

struct EndRgbaImage {
    void operator()(TIFFRGBAImage* image) const { TIFFRGBAImageEnd(image); }
};

std::vector<std::string> decode_through_rgba(TIFF* tiff, const TiffShape& shape, const Capture& capture,
                                             const GrayOptions& options, const GrayRowSink& sink)
{
    // libtiff writes its reason here without being told the size; 1024 bytes is what its interface
    // asks for.
    char reason[1024] = "";
    if (!TIFFRGBAImageOK(tiff, reason))
        fail_picture(PictureFailure::cannot_be_gray, std::string("libtiff gives no colours for it: ") + reason + ".");
    TIFFRGBAImage image{};
    // The 1 makes libtiff stop at the first unreadable strip or tile, so that damage is reported
    // and not passed over as blank pixels.
    if (!TIFFRGBAImageBegin(&image, tiff, 1, reason))
        fail_picture(PictureFailure::cut_short, std::string(reason) + ".");
    // Set up only after the begin succeeded, so that an image is ended exactly when it was begun,
    // also when sink or a failure throws.
    const std::unique_ptr<TIFFRGBAImage, EndRgbaImage> ending(&image);
    // libtiff otherwise fills the raster from the bottom row up, which would turn each band upside
    // down.
    image.req_orientation = ORIENTATION_TOPLEFT;
    const auto width = static_cast<int32_t>(shape.width);
    std::vector<uint32_t> raster(static_cast<size_t>(shape.width) * RGBA_BAND_ROWS);
    std::vector<uint8_t> samples(static_cast<size_t>(shape.width) * 4);
    std::vector<uint8_t> gray(shape.width);
    // libtiff gives alpha premultiplied, whatever the file held.
    GrayConversion conversion = gray_conversion({4, true}, options.white_ground);
    for (uint32_t top = 0; top < shape.height; top += RGBA_BAND_ROWS) {
        const uint32_t rows = std::min<uint32_t>(RGBA_BAND_ROWS, shape.height - top);
        // Moves the reader to the band's first row. A picture of 100 rows is read as 64 from row
        // 0, then 36 from row 64.
        image.row_offset = static_cast<int>(top);
        image.col_offset = 0;
        if (!TIFFRGBAImageGet(&image, raster.data(), shape.width, rows))
            fail_tiff(PictureFailure::cut_short, capture, "the pixels cannot be read.");
        for (uint32_t line = 0; line < rows; ++line) {
            const uint32_t* pixels = raster.data() + static_cast<size_t>(line) * shape.width;
            for (uint32_t column = 0; column < shape.width; ++column) {
                uint8_t* sample = samples.data() + 4 * static_cast<size_t>(column);
                // The macros take the channels out of the packed 32-bit pixel by shifts, so the
                // order R, G, B, A holds whatever the machine's byte order.
                sample[0] = static_cast<uint8_t>(TIFFGetR(pixels[column]));
                sample[1] = static_cast<uint8_t>(TIFFGetG(pixels[column]));
                sample[2] = static_cast<uint8_t>(TIFFGetB(pixels[column]));
                sample[3] = static_cast<uint8_t>(TIFFGetA(pixels[column]));
            }
            gray_row(conversion, samples.data(), width, gray.data());
            sink(static_cast<int32_t>(top + line), gray.data());
        }
    }
    return gray_warnings(conversion);
}

// An empty vector counts as success and writes no tag, so a georeference may hold any part of the
// six.
template <typename Value>
bool set_tag(TIFF* tiff, ttag_t tag, const std::vector<Value>& values)
{
    return values.empty() || TIFFSetField(tiff, tag, static_cast<uint32_t>(values.size()), values.data()) != 0;
}

// The GeoTIFF tags are unknown to libtiff: they are made known to the handle being written only.
bool set_georeference(TIFF* tiff, const GeoReference& georeference)
{
    // The counts of -1 mean a variable length. The 1 before the name says that a count is passed
    // ahead of the array, as set_tag does; the ASCII tag has 0 there and takes a null-ended string
    // alone.
    static const TIFFFieldInfo GEO_FIELDS[] = {
        {GEO_KEY_DIRECTORY_TAG, -1, -1, TIFF_SHORT, FIELD_CUSTOM, 1, 1, const_cast<char*>("GeoKeyDirectoryTag")},
        {GEO_DOUBLE_PARAMS_TAG, -1, -1, TIFF_DOUBLE, FIELD_CUSTOM, 1, 1, const_cast<char*>("GeoDoubleParamsTag")},
        {GEO_ASCII_PARAMS_TAG, -1, -1, TIFF_ASCII, FIELD_CUSTOM, 1, 0, const_cast<char*>("GeoAsciiParamsTag")},
        {MODEL_PIXEL_SCALE_TAG, -1, -1, TIFF_DOUBLE, FIELD_CUSTOM, 1, 1, const_cast<char*>("ModelPixelScaleTag")},
        {MODEL_TIEPOINT_TAG, -1, -1, TIFF_DOUBLE, FIELD_CUSTOM, 1, 1, const_cast<char*>("ModelTiepointTag")},
        {MODEL_TRANSFORMATION_TAG, -1, -1, TIFF_DOUBLE, FIELD_CUSTOM, 1, 1,
         const_cast<char*>("ModelTransformationTag")},
    };
    if (georeference.empty()) return true;
    // Returns 0 for success, the other way round from TIFFSetField. It must come before the tags
    // are set, because libtiff refuses a tag it does not know.
    if (TIFFMergeFieldInfo(tiff, GEO_FIELDS, sizeof GEO_FIELDS / sizeof GEO_FIELDS[0]) != 0) return false;
    return set_tag(tiff, GEO_KEY_DIRECTORY_TAG, georeference.key_directory) &&
           set_tag(tiff, GEO_DOUBLE_PARAMS_TAG, georeference.double_params) &&
           set_tag(tiff, MODEL_PIXEL_SCALE_TAG, georeference.pixel_scale) &&
           set_tag(tiff, MODEL_TIEPOINT_TAG, georeference.tiepoints) &&
           set_tag(tiff, MODEL_TRANSFORMATION_TAG, georeference.transformation) &&
           (georeference.ascii_params.empty() ||
            TIFFSetField(tiff, GEO_ASCII_PARAMS_TAG, georeference.ascii_params.c_str()) != 0);
}

}  // namespace

// Reads tags only, no pixels. The sides are checked before they are narrowed to int32_t and before
// the memory figures are worked out from them.
PictureHeader read_tiff_header(std::FILE* file)
{
    Capture capture;
    const TiffHandle tiff = open_for_reading(file, capture);
    const TiffShape shape = shape_of(tiff.get(), capture);
    check_sides(shape.width, shape.height);
    check_gray_possible(shape);
    PictureHeader header;
    header.format = PictureFormat::tiff;
    header.width = static_cast<int32_t>(shape.width);
    header.height = static_cast<int32_t>(shape.height);
    const uint64_t row_bytes = TIFFScanlineSize64(tiff.get());
    // The RGBA path counts twice its raster of 4 bytes a pixel: a picture 1000 wide gives 1000 *
    // 64 * 4 * 2 = 512000 bytes. The other paths count a row of tiles plus one tile, or one strip.
    if (colour_channels(shape) == 0) header.decoder_bytes = uint64_t{shape.width} * RGBA_BAND_ROWS * 4 * 2;
    else if (shape.tiled) header.decoder_bytes = row_bytes * shape.tile_height + TIFFTileSize64(tiff.get());
    else header.decoder_bytes = TIFFStripSize64(tiff.get());
    const tdir_t pages = TIFFNumberOfDirectories(tiff.get());
    if (pages > 1)
        header.warnings.push_back("the TIFF holds " + std::to_string(pages) + " pages; only the first is read");
    header.georeference = georeference_of(tiff.get());
    return header;
}

// Opens the file afresh and works out the shape again, then compares it with the header read
// before, so that a caller's buffers sized from that header still fit the rows handed to sink.
std::vector<std::string> decode_tiff(std::FILE* file, const PictureHeader& header, const GrayOptions& options,
                                     const GrayRowSink& sink)
{
    Capture capture;
    const TiffHandle tiff = open_for_reading(file, capture);
    const TiffShape shape = shape_of(tiff.get(), capture);
    check_same_size(header, shape.width, shape.height);
    check_gray_possible(shape);
    const int32_t colour = colour_channels(shape);
    if (colour == 0) return decode_through_rgba(tiff.get(), shape, capture, options, sink);
    return decode_samples(tiff.get(), shape, colour, capture, options, sink);
}

// Sets all tags first, then pulls rows from band in order and lets libtiff gather them into
// strips. Gives false on any libtiff or stream failure; the stream stays open, as it is the
// caller's.
bool write_gray_tiff(std::FILE* file, int32_t width, int32_t height, const RowBand& band,
                     const GeoReference& georeference)
{
    Capture capture;
    // "w8" would write BigTIFF; a classic TIFF holds up to 4 GiB, which covers every picture
    // linefill writes once deflated, and every reader takes it.
    const TiffHandle tiff = open_tiff(file, "w", capture);
    if (tiff == nullptr) return false;
    // As many rows as fit in 256 KiB, within 1 and the height: a width of 1000 gives 262144 / 1000
    // = 262 rows, and one of 300000 gives 0, raised to 1.
    const auto rows_per_strip = static_cast<uint32_t>(
        std::clamp<size_t>(STRIP_BYTES / static_cast<size_t>(std::max(width, 1)), 1, static_cast<size_t>(height)));
    TIFF* out = tiff.get();
    // The order matters for the predictor: libtiff knows that tag only once the deflate
    // compression has been set.
    if (!TIFFSetField(out, TIFFTAG_IMAGEWIDTH, static_cast<uint32_t>(width)) ||
        !TIFFSetField(out, TIFFTAG_IMAGELENGTH, static_cast<uint32_t>(height)) ||
        !TIFFSetField(out, TIFFTAG_BITSPERSAMPLE, 8) || !TIFFSetField(out, TIFFTAG_SAMPLESPERPIXEL, 1) ||
        !TIFFSetField(out, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK) ||
        !TIFFSetField(out, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG) ||
        !TIFFSetField(out, TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE) ||
        !TIFFSetField(out, TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL) ||
        !TIFFSetField(out, TIFFTAG_ROWSPERSTRIP, rows_per_strip) || !set_georeference(out, georeference))
        return false;
    // Bands are sized for the caller's work and strips for the compression; they need not line up,
    // since rows are written one at a time.
    const int32_t rows_per_band = std::max<int32_t>(1, std::min(height, band_rows(width, 1)));
    std::vector<uint8_t> rows(static_cast<size_t>(rows_per_band) * static_cast<size_t>(width));
    for (int32_t first_row = 0; first_row < height; first_row += rows_per_band) {
        const int32_t end_row = std::min(height, first_row + rows_per_band);
        band(first_row, end_row, rows.data());
        for (int32_t row = first_row; row < end_row; ++row)
            if (TIFFWriteScanline(out, rows.data() + static_cast<size_t>(row - first_row) * static_cast<size_t>(width),
                                  static_cast<uint32_t>(row), 0) < 0)
                return false;
    }
    // The directory is written after the pixels, when the strips' places and sizes are known.
    // Flushing the stream too brings out a failed write, such as on a full disk, while it can
    // still be returned as false.
    return TIFFWriteDirectory(out) != 0 && TIFFFlush(out) != 0 && std::fflush(file) == 0;
}

}  // namespace linefill::detail

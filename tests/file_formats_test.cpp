// The program on pictures in every format it reads and writes: the same transcript and result as
// the BMP of the same grays, each output ending holding the result, ink drawings, transparency's
// ground, the options that go with the formats (--ink, --strict, --utf8, --option=VALUE), and the
// library's read_picture, write_picture and fill_file over them.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "common/files.h"
#include "linefill/linefill.h"
#include "pictures/picture_formats.h"
#include "tests/support/bmp_files.h"
#include "tests/support/program_in_folder.h"
#include "tests/support/run_binary.h"
#include "tests/support/soft_drawings.h"

using namespace linefill::detail;

namespace {

namespace fs = std::filesystem;

// The drawing's corners run to row 45 and column 58, so neither size can shrink below them. A
// width of 61 is no multiple of 4, so an 8-bit BMP row carries 3 bytes of padding up to 64. The
// message expected for a cut PNG spells out 61 x 48 and must change with these two.
constexpr int32_t HEIGHT = 48;
constexpr int32_t WIDTH = 61;

// Boxes of a few grays over black, some nested, some touching, and a few specks: areas of every
// outcome.
std::vector<uint8_t> boxes_drawing()
{
    // Black ground, row after row: the pixel at (row, column) lies at row * WIDTH + column, 2928
    // samples in all.
    std::vector<uint8_t> samples(static_cast<size_t>(HEIGHT * WIDTH), 0);
    // Draws a one-pixel outline with both corners included and leaves the inside as it was.
    // Nothing is clipped, so corners must lie inside the picture. A later box overwrites an
    // earlier one where their lines cross.
    const auto box = [&](int32_t top, int32_t left, int32_t bottom, int32_t right, uint8_t gray) {
        for (int32_t row = top; row <= bottom; ++row)
            for (int32_t column = left; column <= right; ++column)
                if (row == top || row == bottom || column == left || column == right)
                    samples[static_cast<size_t>(row * WIDTH + column)] = gray;
    };
    box(2, 2, 20, 25, 90);
    box(6, 6, 14, 15, 200);
    box(5, 30, 40, 58, 40);
    box(22, 2, 45, 27, 160);
    // Laid over the two boxes before it: its top edge replaces the 160 line in columns 20 to 27 of
    // row 22 and breaks through the 40 line at column 30, so lines of different grays meet.
    box(22, 20, 30, 40, 255);
    // The seed is fixed and the standard prescribes this generator's sequence, so taking the
    // remainder directly puts the specks on the same pixels with any standard library. A
    // distribution class would not promise that.
    std::mt19937 generator(7);
    // No box has gray 120, and the test of closed gaps relies on this to find the specks and
    // remove them. Draws may coincide or hit a line, so 15 is an upper limit.
    for (int speck = 0; speck < 15; ++speck) samples[generator() % samples.size()] = 120;
    return samples;
}

// The view only points into the samples, so the vector must outlive it. Width goes before height,
// and the compiler would not notice a swap; the last value is the width again because the rows
// follow one another without padding.
linefill::GrayView view_of(const std::vector<uint8_t>& samples) { return {samples.data(), WIDTH, HEIGHT, WIDTH}; }

// Works on its own copy, so the caller's samples stay. Inverting twice gives the start back: 90
// becomes 165 and then 90 again.
std::vector<uint8_t> inverted(std::vector<uint8_t> samples)
{
    for (uint8_t& sample : samples) sample = static_cast<uint8_t>(255 - sample);
    return samples;
}

class FileFormats : public ProgramInFolder {
protected:
    // The conversion of the drawing from a BMP, the reference every format is held to.
    ProgramRun reference_run()
    {
        // Leaves both reference.bmp and reference_out.bmp in the folder. Tests use the first as
        // input and the second as the expected result, so they must make this run before naming
        // either file.
        linefill::write_bitmap((folder / "reference.bmp").string(), view_of(drawing));
        return run_with_names({"reference.bmp", "reference_out.bmp"});
    }

    // Compares pictures by their grays, whatever format holds them; tests that need identical
    // files compare the bytes with read_file instead.
    std::vector<uint8_t> pixels_of(const std::string& name)
    {
        return linefill::read_picture((folder / name).string()).pixels;
    }

    // Built anew for each test but always the same, since boxes_drawing has no outside input.
    const std::vector<uint8_t> drawing = boxes_drawing();
};

TEST_F(FileFormats, EveryFormatReadIsConvertedAsTheBmpOfItsGrays)
{
    const ProgramRun reference = reference_run();
    // Stops here if the reference failed, for every comparison below would then be against a
    // useless result.
    ASSERT_EQ(reference.exit_status, 0);
    // JPEG cannot join this list, because write_picture throws for it. Each turn overwrites
    // out.bmp, so the comparison has to stay inside the loop.
    for (const char* name : {"in.png", "in.tif", "in.pgm", "in.bmp"}) {
        linefill::write_picture((folder / name).string(), view_of(drawing));
        const ProgramRun converted = run_with_names({name, "out.bmp"});
        EXPECT_EQ(converted.exit_status, 0) << name;
        EXPECT_EQ(converted.standard_output, reference.standard_output) << name;
        EXPECT_EQ(read_file(folder / "out.bmp"), read_file(folder / "reference_out.bmp")) << name;
    }
}

TEST_F(FileFormats, EveryOutputEndingHoldsTheResult)
{
    ASSERT_EQ(reference_run().exit_status, 0);
    const std::vector<uint8_t> result = pixels_of("reference_out.bmp");
    // Covers upper case, both TIFF endings, a name without an ending and an unknown ending; the
    // last two fall back to BMP.
    const struct {
        const char* name;
        const char* format;
    } outputs[] = {{"out.png", "PNG"},     {"out.PNG", "PNG"}, {"out.tif", "TIFF"}, {"out.tiff", "TIFF"},
                   {"out.pgm", "PGM/PPM"}, {"out", "BMP"},     {"out.dat", "BMP"}};
    for (const auto& [name, format] : outputs) {
        EXPECT_EQ(run_with_names({"reference.bmp", name}).exit_status, 0) << name;
        // Read back straight after its own run: where file names ignore case, out.png and out.PNG
        // are one file, and the second run replaces the first.
        const linefill::Picture written = linefill::read_picture((folder / name).string());
        EXPECT_EQ(written.format, format) << name;
        EXPECT_EQ(written.pixels, result) << name;
    }
    // Any name that asks for no other format keeps today's bytes.
    EXPECT_EQ(read_file(folder / "out.dat"), read_file(folder / "reference_out.bmp"));
}

TEST_F(FileFormats, AnInkDrawingIsTheConversionOfItsInversionWrittenBackInverted)
{
    ASSERT_EQ(reference_run().exit_status, 0);
    // Dark lines on a white ground: the ground 0 is stored as 255 and a line of 90 as 165. With
    // --ink the program works on 0 and 90 again, and an area it fills with 90 is written as 165.
    const std::vector<uint8_t> ink = inverted(drawing);
    for (const char* name : {"ink.png", "ink.bmp"}) {
        linefill::write_picture((folder / name).string(), view_of(ink));
        EXPECT_EQ(run_with_names({"--ink", name, "out.png"}).exit_status, 0) << name;
        EXPECT_EQ(pixels_of("out.png"), inverted(pixels_of("reference_out.bmp"))) << name;
    }
    linefill::FileOptions options;
    options.ink = true;
    linefill::fill_file((folder / "ink.png").string(), (folder / "library.png").string(), options);
    // out.png is what the loop's last turn left, made from ink.bmp, while the library reads
    // ink.png; both must give the same grays.
    EXPECT_EQ(pixels_of("library.png"), pixels_of("out.png"));
    linefill::ReadOptions reading;
    reading.ink = true;
    // Reading with ink already turns the picture round, so the caller gets light lines on black,
    // equal to the drawing before inversion.
    EXPECT_EQ(linefill::read_picture((folder / "ink.png").string(), reading).pixels, drawing);
}

TEST_F(FileFormats, AJpegOutputIsRefusedBeforeAnythingIsRead)
{
    linefill::write_bitmap((folder / "in.bmp").string(), view_of(drawing));
    // Taken once the input exists, so that any file a refused run creates or leaves behind shows
    // up as a difference.
    const FolderEntries before = folder_entries(folder);
    for (const char* name : {"out.jpg", "out.JPEG"}) {
        ProgramStart start;
        start.arguments = {"in.bmp", name};
        const ProgramRun refused = run_linefill(folder, start);
        EXPECT_EQ(refused.exit_status, 2) << name;
        // Not even the opening prompt appears, which places the refusal ahead of the reading; a
        // picture stopped by --strict does get that prompt.
        EXPECT_EQ(refused.standard_output, "") << name;
        EXPECT_NE(refused.standard_error.find("does not write JPEG"), std::string::npos) << refused.standard_error;
        EXPECT_EQ(folder_entries(folder), before) << name;
    }
    EXPECT_THROW(linefill::fill_file((folder / "in.bmp").string(), (folder / "out.jpg").string()), linefill::Error);
    EXPECT_THROW(linefill::write_picture((folder / "out.jpg").string(), view_of(drawing)), linefill::Error);
    // Repeated after the two library calls, which must leave the folder untouched as well.
    EXPECT_EQ(folder_entries(folder), before);
}

TEST_F(FileFormats, StrictEndsAWarnedPictureWithStatus3BeforeAnythingIsWritten)
{
    Bytes warned = bmp_bytes(ByteGrid(4, std::vector<uint8_t>(5, 0)));
    // Byte 28 of a BMP is its bit count: 14 bytes of file header, then 14 into the info header.
    // Changing that field alone is enough to draw exactly one warning, the number the expected
    // message names.
    put_little_endian(warned, 28, 24, 2);  // 24 bits a pixel: a layout warning
    write_file(folder / "warned.bmp", warned);
    linefill::write_bitmap((folder / "plain.bmp").string(), view_of(drawing));
    ProgramStart start;
    start.arguments = {"--strict", "warned.bmp", "out.bmp"};
    const ProgramRun stopped = run_linefill(folder, start);
    EXPECT_EQ(stopped.exit_status, 3);
    // The opening prompt without the saving one shows that the run ended between reading and
    // writing.
    EXPECT_EQ(stopped.standard_output, OPEN_PROMPT);
    // Searched for rather than compared whole, since the warning itself goes to standard error
    // too.
    EXPECT_NE(stopped.standard_error.find("linefill: warned.bmp: not converted: 1 warning and --strict\n"),
              std::string::npos)
        << stopped.standard_error;
    EXPECT_FALSE(fs::exists(folder / "out.bmp"));
    // The counterpart: a picture without warnings passes under --strict, so the option alone does
    // not cause status 3.
    EXPECT_EQ(run_with_names({"--strict", "plain.bmp", "out.bmp"}).exit_status, 0);
    linefill::FileOptions strict;
    strict.strict = true;
    EXPECT_THROW(linefill::fill_file((folder / "warned.bmp").string(), (folder / "library.bmp").string(), strict),
                 linefill::Error);
    EXPECT_FALSE(fs::exists(folder / "library.bmp"));
}

TEST_F(FileFormats, Utf8ChangesTheTwoHeadingsAndNothingElse)
{
    const ProgramRun big5 = reference_run();
    const ProgramRun utf8 = run_with_names({"--utf8", "reference.bmp", "utf8.bmp"});
    std::string expected = big5.standard_output;
    // Edits the Big5 transcript in place, so whatever is not replaced must match byte for byte. A
    // failed ASSERT leaves only this lambda, not the test, but it keeps npos from reaching
    // std::string::replace, which would throw.
    const auto replace = [&](const std::string& from, const std::string& to) {
        const size_t at = expected.find(from);
        ASSERT_NE(at, std::string::npos);
        expected.replace(at, from.size(), to);
    };
    replace(LABELLING_HEADING,
            "(2).\xE8\xBC\xB8\xE5\x87\xBA\xE5\x90\x84\xE5\x8D\x80\xE5\x9F\x9F(\xE7\xB7\xA8\xE8\x99\x9F "
            "\xE5\x8F\x8A \xE9\x9D\xA2\xE7\xA9\x8D)");
    // Written as byte escapes, so the source file's encoding has no say. A hex escape swallows
    // every hex digit after it: the space before "Contour" is what keeps its C out of the last
    // byte.
    replace(CONTOUR_HEADING,
            "(3).\xE5\x9C\x88\xE9\x81\xB8\xE7\x89\xA9\xE9\xAB\x94 "
            "\xE4\xB8\xA6\xE8\xA8\x88\xE9\x8C\x84\xE5\x91\xA8\xE9\x95\xB7 Contour");
    EXPECT_EQ(utf8.standard_output, expected);
    EXPECT_EQ(read_file(folder / "utf8.bmp"), read_file(folder / "reference_out.bmp"));
}

TEST_F(FileFormats, AnOptionsValueMayFollowAnEqualsSignAndNoOptionComesTwice)
{
    linefill::write_bitmap((folder / "in.bmp").string(), view_of(drawing));
    // The two runs swap which option is joined by an equals sign and which takes the next
    // argument, so each option is tried in both spellings.
    EXPECT_EQ(run_with_names({"--explain=one.png", "--regions", "one.csv", "in.bmp", "one.bmp"}).exit_status, 0);
    EXPECT_EQ(run_with_names({"--explain", "two.png", "--regions=two.csv", "in.bmp", "two.bmp"}).exit_status, 0);
    EXPECT_EQ(read_file(folder / "one.png"), read_file(folder / "two.png"));
    EXPECT_EQ(read_file(folder / "one.csv"), read_file(folder / "two.csv"));
    const FolderEntries before = folder_entries(folder);
    // The second case mixes the spellings of --explain, which still count as one option given
    // twice; the last shows that an empty value counts as none.
    const struct {
        std::vector<std::string> arguments;
        std::string reason;
    } misuses[] = {
        {{"--ink", "--ink", "in.bmp", "out.bmp"}, "option '--ink' given twice"},
        {{"--explain=a.png", "--explain", "b.png", "in.bmp", "out.bmp"}, "option '--explain' given twice"},
        {{"--strict=yes", "in.bmp", "out.bmp"}, "option '--strict' takes no value"},
        {{"--regions=", "in.bmp", "out.bmp"}, "option '--regions' needs a FILE"},
    };
    for (const auto& [arguments, reason] : misuses) {
        ProgramStart start;
        start.arguments = arguments;
        const ProgramRun misused = run_linefill(folder, start);
        EXPECT_EQ(misused.exit_status, 2) << reason;
        // Only the first line is fixed here; more text may follow it.
        EXPECT_TRUE(misused.standard_error.starts_with("linefill: " + reason + "\n")) << misused.standard_error;
    }
    EXPECT_EQ(folder_entries(folder), before);
}

TEST_F(FileFormats, AFileOfNoFormatReadSaysWhichFormatsAreRead)
{
    write_file(folder / "notes.txt", {'n', 'o', 't', 'e', 's'});
    const std::string formats = "linefill reads BMP, PNG, JPEG, TIFF and PGM/PPM (P2, P3, P5, P6) pictures.";
    // The two streams say different things: standard output keeps the short sentence of the
    // transcript, and standard error lists the formats.
    const ProgramRun refused = run_with_names({"notes.txt", "out.png"}, "linefill: notes.txt: " + formats + "\n");
    EXPECT_EQ(refused.exit_status, 1);
    EXPECT_EQ(refused.standard_output, OPEN_PROMPT + "notes.txt is not a bitmap file.\n");
    // Caught by hand instead of with EXPECT_THROW, because both texts of the error are checked.
    // Without the failure after the call, a read that threw nothing would pass unnoticed.
    try {
        linefill::read_picture((folder / "notes.txt").string());
        ADD_FAILURE() << "no error";
    } catch (const linefill::Error& error) {
        // The library names the file by the path it was given, here the full one, while the
        // program printed the bare name from its arguments.
        EXPECT_EQ(error.what(), (folder / "notes.txt").string() + " is not a bitmap file.");
        EXPECT_EQ(error.reason(), formats);
    }
}

TEST_F(FileFormats, ACutShortPngIsItsOwnMessageAndLeavesNothing)
{
    linefill::write_picture((folder / "in.png").string(), view_of(drawing));
    Bytes cut = read_file(folder / "in.png");
    // A PNG's size stands in its first 33 bytes, the signature and the header chunk. The first
    // half of the file therefore still tells 61 x 48, and only the row data is missing.
    cut.resize(cut.size() / 2);
    write_file(folder / "cut.png", cut);
    ProgramStart start;
    start.arguments = {"cut.png", "out.png"};
    const ProgramRun refused = run_linefill(folder, start);
    EXPECT_EQ(refused.exit_status, 1);
    EXPECT_EQ(refused.standard_output,
              OPEN_PROMPT +
                  "cut.png is cut short: its header claims 61 x 48 pixels, and its PNG data is corrupt or "
                  "ends before the last row.\n");
    EXPECT_TRUE(refused.standard_error.starts_with("linefill: cut.png: ")) << refused.standard_error;
    EXPECT_FALSE(fs::exists(folder / "out.png"));
}

// Anti-aliased letters: their areas meet the faint grays beside every line and stay unpainted,
// unless --clean puts those pixels back first; the program and the library clean alike.
TEST_F(FileFormats, CleanPaintsTheAreasOfASoftDrawing)
{
    const Drawing letters = draw_letters(320, 200, 3);
    const GrayPicture soft = anti_aliased(letters);
    const linefill::GrayView view{soft.samples.data(), soft.width, soft.height, soft.width};
    linefill::write_picture((folder / "soft.png").string(), view);
    // Counts the regions that received a gray; a value of 0 means the area was left unpainted.
    const auto painted_regions = [](const linefill::Report& report) {
        return std::count_if(report.regions.begin(), report.regions.end(),
                             [](const linefill::RegionReport& region) { return region.value > 0; });
    };
    const linefill::Filled plain = linefill::fill(view);
    linefill::FillOptions cleaning;
    cleaning.clean = true;
    const linefill::Filled cleaned = linefill::fill(view, cleaning);
    // The same letters with hard edges, the measure for how many areas ought to be painted.
    const linefill::Filled truth = linefill::fill(
        {letters.aliased.samples.data(), letters.aliased.width, letters.aliased.height, letters.aliased.width});
    // Integer division and a strict comparison: if the hard-edged letters had 9 painted areas, the
    // soft ones may have at most 3. With fewer than 2 the check could not pass at all.
    EXPECT_LT(painted_regions(plain.report), painted_regions(truth.report) / 2);
    EXPECT_EQ(painted_regions(cleaned.report), painted_regions(truth.report));

    const ProgramRun program = run_with_names({"--clean", "soft.png", "out.png"});
    EXPECT_EQ(program.exit_status, 0);
    EXPECT_EQ(program.standard_output, OPEN_PROMPT + cleaned.report.transcript + SAVE_PROMPT);
    EXPECT_EQ(pixels_of("out.png"), cleaned.pixels);
    linefill::FileOptions options;
    options.clean = true;
    linefill::fill_file((folder / "soft.png").string(), (folder / "library.png").string(), options);
    EXPECT_EQ(pixels_of("library.png"), cleaned.pixels);
}

// A box nested in another whose line stops 3 pixels short lets its black run into the ring
// around it, which then meets two grays, and neither is painted; --close-gaps 4 closes the gap in
// the inner box's gray, so both are painted as in the closed drawing, and a width out of range is
// a usage error.
TEST_F(FileFormats, CloseGapsPaintsAnAreaWhoseLineStopsShort)
{
    std::vector<uint8_t> closed = drawing;
    std::replace(closed.begin(), closed.end(), uint8_t{120}, uint8_t{0});  // no specks
    std::vector<uint8_t> cut = closed;
    // Row 14 is the bottom edge of the box of gray 200, and columns 9 to 11 are the 3 pixels
    // removed from it.
    for (int32_t column = 9; column < 12; ++column) cut[static_cast<size_t>(14 * WIDTH + column)] = 0;
    const auto value_at = [](const linefill::Filled& filled, int32_t row, int32_t column) {
        return filled.pixels[static_cast<size_t>(row * WIDTH + column)];
    };
    const linefill::Filled truth = linefill::fill(view_of(closed));
    const linefill::Filled open = linefill::fill(view_of(cut));
    linefill::FillOptions closing;
    closing.close_gaps = 4;
    const linefill::Filled mended = linefill::fill(view_of(cut), closing);
    // Point (10, 10) lies inside the inner box and (17, 10) in the ring between it and the outer
    // box, whose bottom edge is row 20. Both must be painted in the closed drawing, or the checks
    // that follow would prove nothing.
    ASSERT_EQ(value_at(truth, 10, 10), 200);
    ASSERT_EQ(value_at(truth, 17, 10), 90);
    EXPECT_NE(value_at(open, 10, 10), 200);
    EXPECT_NE(open.report.regions.size(), truth.report.regions.size());
    EXPECT_EQ(value_at(mended, 10, 10), 200);
    EXPECT_EQ(value_at(mended, 17, 10), 90);
    EXPECT_EQ(mended.report.regions.size(), truth.report.regions.size());

    linefill::write_picture((folder / "cut.png").string(), view_of(cut));
    const ProgramRun program = run_with_names({"--close-gaps=4", "cut.png", "out.png"});
    EXPECT_EQ(program.exit_status, 0);
    EXPECT_EQ(program.standard_output, OPEN_PROMPT + mended.report.transcript + SAVE_PROMPT);
    EXPECT_EQ(pixels_of("out.png"), mended.pixels);
    // 0 and 17 lie just outside the range, "x" is no number, "4.5" is no whole one, and the empty
    // text is an argument of its own, unlike a missing value.
    for (const char* width : {"0", "17", "x", "4.5", ""}) {
        ProgramStart start;
        start.arguments = {"--close-gaps", width, "cut.png", "refused.png"};
        const ProgramRun misused = run_linefill(folder, start);
        EXPECT_EQ(misused.exit_status, 2) << width;
        EXPECT_TRUE(
            misused.standard_error.starts_with("linefill: option '--close-gaps' needs a width of 1 to 16 pixels\n"))
            << misused.standard_error;
    }
    EXPECT_FALSE(fs::exists(folder / "refused.png"));
    // The library holds to the same upper limit by throwing, where the program ends with status 2.
    closing.close_gaps = 17;
    EXPECT_THROW(linefill::fill(view_of(cut), closing), linefill::Error);
}

// The README's sample with three gaps cut in it (4, 3 and 2 pixels, examples/drawing-gaps.bmp):
// without the option the cut lines let black areas run together and the result differs; with
// --close-gaps 4 the result and the transcript are byte for byte the whole sample's, and with
// --close-gaps 3 the 4-pixel gap stays open. Both shipped samples are what make_example draws.
TEST_F(FileFormats, TheSampleWithGapsClosedComesOutAsTheWholeSample)
{
    const fs::path examples = fs::path(LINEFILL_SOURCE_DIR) / "examples";
    // The program works on copies in the test's folder, so the shipped samples stay as they are.
    fs::copy_file(examples / "drawing.bmp", folder / "drawing.bmp");
    fs::copy_file(examples / "drawing-gaps.bmp", folder / "gaps.bmp");
    const ProgramRun whole = run_with_names({"drawing.bmp", "whole.bmp"});
    const ProgramRun closed = run_with_names({"--close-gaps", "4", "gaps.bmp", "closed.bmp"});
    const ProgramRun narrower = run_with_names({"--close-gaps", "3", "gaps.bmp", "narrower.bmp"});
    const ProgramRun open = run_with_names({"gaps.bmp", "open.bmp"});
    // Goes over pointers because a braced list of the runs themselves would copy each one.
    for (const ProgramRun* run : {&whole, &closed, &narrower, &open}) ASSERT_EQ(run->exit_status, 0);
    EXPECT_EQ(read_file(folder / "closed.bmp"), read_file(folder / "whole.bmp"));
    EXPECT_EQ(closed.standard_output, whole.standard_output);
    EXPECT_NE(read_file(folder / "narrower.bmp"), read_file(folder / "whole.bmp"));
    EXPECT_NE(read_file(folder / "open.bmp"), read_file(folder / "whole.bmp"));
    EXPECT_NE(read_file(folder / "gaps.bmp"), read_file(folder / "drawing.bmp"));

    // Both turns write drawn.bmp, so each is compared before the next replaces it. The comparison
    // is by bytes: a change to what make_example draws needs both shipped samples made again.
    for (const auto& [arguments, shipped] :
         {std::pair{std::vector<std::string>{"drawn.bmp"}, "drawing.bmp"},
          std::pair{std::vector<std::string>{"--gaps", "drawn.bmp"}, "drawing-gaps.bmp"}}) {
        ProgramStart start;
        start.arguments = arguments;
        ASSERT_EQ(run_binary(LINEFILL_MAKE_EXAMPLE, folder, start).exit_status, 0) << shipped;
        EXPECT_EQ(read_file(folder / "drawn.bmp"), read_file(examples / shipped)) << shipped;
    }
}

TEST_F(FileFormats, ATiffKeepsItsGeoreferenceIntoATiff)
{
    GeoReference georeference;
    // A GeoTIFF key directory: four numbers of header, the last of them counting the keys, then
    // four numbers for each key. There is one key here; adding another means raising that count
    // too.
    georeference.key_directory = {1, 1, 0, 1, 1024, 0, 1, 2};
    georeference.pixel_scale = {0.5, 0.5, 0.0};
    // Ties a raster point, the first three numbers, to a map position, the last three: pixel (0,
    // 0) sits at 440720, 3751320.
    georeference.tiepoints = {0, 0, 0, 440720.0, 3751320.0, 0};
    const std::vector<uint8_t> samples = drawing;
    replace_file((folder / "geo.tif").string(), [&](std::FILE* file) {
        // The writer asks for the rows in bands, and the callback fills each from first_row up to
        // but not including end_row. Rows 0 to 8, for instance, would copy 8 * 61 = 488 bytes.
        return write_gray_tiff(
            file, WIDTH, HEIGHT,
            [&](int32_t first_row, int32_t end_row, uint8_t* rows) {
                std::copy(samples.begin() + first_row * WIDTH, samples.begin() + end_row * WIDTH, rows);
            },
            georeference);
    });
    ASSERT_EQ(run_with_names({"geo.tif", "out.tif"}).exit_status, 0);
    FileHandle written(std::fopen((folder / "out.tif").c_str(), "rb"));
    // Has to end the test on failure, since the header is read through this handle next.
    ASSERT_NE(written, nullptr);
    const PictureHeader header = read_picture_header(written.get(), PictureFormat::tiff);
    // Exact equality is right even for the fractions: TIFF stores these values as 64-bit doubles,
    // so nothing is rounded on the way.
    EXPECT_EQ(header.georeference.key_directory, georeference.key_directory);
    EXPECT_EQ(header.georeference.pixel_scale, georeference.pixel_scale);
    EXPECT_EQ(header.georeference.tiepoints, georeference.tiepoints);
}

}  // namespace

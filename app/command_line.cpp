// Options come before "--"; every other argument, and every argument after "--", is a name. The
// names must be exactly two, INPUT and OUTPUT, and answer the two prompts in turn. An option
// that takes a value takes it as the next argument or after "=" (--explain=FILE); no option may
// be given twice, nor --progress with --quiet. --explain and --regions only go with the two
// names; no two of the four may be one file, though OUTPUT may be INPUT, and OUTPUT may not end
// in .jpg or .jpeg.
#include "app/command_line.h"

#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "app/run_state.h"
#include "cleanup/close_gaps.h"
#include "explain/explanation.h"
#include "library/conversion.h"
#include "pictures/picture_formats.h"

#ifndef LINEFILL_VERSION
#error "LINEFILL_VERSION names the release; the build sets it"
#endif
#ifndef LINEFILL_README
#error "LINEFILL_README names the installed README; the build sets it"
#endif

namespace {

// misused prints this on standard error and --help on standard output. It has no line end of its
// own, so both formats add one.
constexpr const char* USAGE =
    "Usage: linefill [--clean] [--close-gaps N] [--ink] [--strict] [--whole-borders] [--utf8] [--progress | --quiet] "
    "[--explain "
    "FILE.png] [--regions FILE.csv] [INPUT OUTPUT]";
// Printed right after USAGE and ends in its own line end. The range 1 to 16 is plain text here,
// while the refusal of a bad width takes its upper bound from LARGEST_CLOSED_GAP, so a change of
// that constant has to be carried over by hand.
constexpr const char* HELP =
    "Fills the black areas of a gray line drawing: reads INPUT (BMP, PNG, JPEG, TIFF or PGM/PPM,\n"
    "told by its content) and writes the filled picture to OUTPUT, as PNG, TIFF or PGM by the\n"
    "name's ending (.png, .tif, .tiff, .pgm) and as an 8-bit BMP otherwise. Without names it asks\n"
    "for them on standard input.\n"
    "\n"
    "  --clean         soft or noisy drawings (anti-aliased lines, JPEG, scans): every pixel is put\n"
    "                  back to the ground or to the gray of its line before the fill\n"
    "  --close-gaps N  close every gap of up to N pixels (1 to 16) between a line's end and a\n"
    "                  line, in the gray of the line it continues, before the areas are found\n"
    "  --ink           dark lines on light paper: the drawing is inverted on the way in and the\n"
    "                  result on the way out, so the output keeps the input's look\n"
    "  --strict        a picture that draws any warning is not converted: status 3\n"
    "  --whole-borders judge every area by the grays beside its whole outer border, not only by\n"
    "                  the first 9000 steps of its walk round it\n"
    "  --utf8          print the two report headings in UTF-8 instead of Big5\n"
    "  --progress      draw the progress line on standard error from the start, even when it is\n"
    "                  not a terminal (on a terminal it shows once a run lasts over a second)\n"
    "  --quiet         never draw the progress line\n"
    "  --explain FILE  also write a PNG that colours every black area by what became of it\n"
    "                  (the legend is \"See why\" in " LINEFILL_README
    ")\n"
    "  --regions FILE  also write a CSV table with a row for every region\n"
    "  -h, --help      show this text and exit\n"
    "  --version       show the version and exit\n"
    "  --              end of options: names after it may begin with '-'\n";

// The width --close-gaps names, 1 to LARGEST_CLOSED_GAP written in decimal digits; 0 for any
// other text.
int32_t gap_width(const std::string& text)
{
    // At most two characters, all digits, reach std::stoi, so it can neither throw nor overflow.
    // Signs and spaces are refused, and "007" is refused for its length although "07" gives 7.
    if (text.empty() || text.size() > 2 || text.find_first_not_of("0123456789") != std::string::npos) return 0;
    const int32_t width = std::stoi(text);
    // Zero needs no test of its own, since "0" and "00" already give the value that means refusal.
    // With the limit of 16 that the help names, "16" gives 16 and "17" gives 0.
    return width <= linefill::detail::LARGEST_CLOSED_GAP ? width : 0;
}

// Returns the outcome as well as printing it, so that a failed check can leave take_command_line
// in a single return statement. main turns that outcome into status 2.
CommandLine misused(const std::string& reason)
{
    std::fprintf(stderr, "linefill: %s\n%s  (linefill --help tells more)\n", reason.c_str(), USAGE);
    return CommandLine::misused;
}

}  // namespace

// Goes through the arguments once, storing options in the process-wide values as it meets them,
// then checks what depends on the whole line. A misused line may therefore leave some options set,
// which does no harm as main ends the run on that outcome. The two name values are set last, after
// the checks have passed.
CommandLine take_command_line(int argument_count, char** arguments)
{
    std::vector<std::string> names;
    std::set<std::string> options_given;
    linefill::ExplanationFiles& explanation_files = conversion_request.explanation_files;
    bool options_ended = false;
    for (int index = 1; index < argument_count; ++index) {
        const std::string argument = arguments[index];
        // A lone "-" and an empty argument are too short to be options and count as names.
        const bool is_option = !options_ended && argument.size() > 1 && argument[0] == '-';
        if (!is_option) {
            names.push_back(argument);
            continue;
        }
        // Tested before the split at "=" and the list of known options, which would refuse it as
        // unknown. A second "--" does not get here: with options_ended set it is a name.
        if (argument == "--") {
            options_ended = true;
            continue;
        }
        // Only long options are split, at the first "=": "--explain=a=b.png" gives the option
        // "--explain" and the value "a=b.png". Without "=" the position is npos and substr takes
        // the whole argument, so "-h=x" stays in one piece and is unknown.
        const size_t equals = argument.starts_with("--") ? argument.find('=') : std::string::npos;
        const std::string option = argument.substr(0, equals);
        // Acts as soon as it is reached: a mistake earlier on the line is reported instead, and
        // what follows is not looked at.
        if (option == "-h" || option == "--help") {
            std::printf("%s\n%s", USAGE, HELP);
            return CommandLine::finished;
        }
        if (option == "--version") {
            std::printf("linefill %s\n", LINEFILL_VERSION);
            return CommandLine::finished;
        }
        const bool takes_file = option == "--explain" || option == "--regions";
        const bool takes_value = takes_file || option == "--close-gaps";
        // The list of flags without a value. A new one needs an entry here and a branch in the
        // choice of flag below, where whatever is left over sets headings_in_utf8.
        if (!takes_value && option != "--ink" && option != "--strict" && option != "--utf8" && option != "--clean" &&
            option != "--progress" && option != "--quiet" && option != "--whole-borders")
            return misused("unknown option '" + option + "'");
        // The set holds the option without its value, so "--explain=a.png --explain b.png" is
        // caught as a repeat.
        if (!options_given.insert(option).second) return misused("option '" + option + "' given twice");
        if (!takes_value) {
            // The position of "=" is tested, not the text after it, so "--ink=" is refused too.
            if (equals != std::string::npos) return misused("option '" + option + "' takes no value");
            if (option == "--progress" || option == "--quiet") {
                progress_asked = option == "--progress" ? ProgressAsked::always : ProgressAsked::never;
                continue;
            }
            // The last branch stands for --utf8 alone, because unknown options and the two
            // progress options have left the loop body by now.
            bool& flag = option == "--ink"             ? conversion_request.ink
                         : option == "--strict"        ? conversion_request.strict
                         : option == "--clean"         ? conversion_request.preparation.clean
                         : option == "--whole-borders" ? conversion_request.whole_borders
                                                       : headings_in_utf8;
            flag = true;
            continue;
        }
        // Stays empty when the option is the last argument; the checks below then refuse it, as
        // gap_width gives 0 for empty text.
        std::string value;
        // The increment uses up the next argument, whatever it begins with, so the loop does not
        // read it again as an option or a name.
        if (equals != std::string::npos) value = argument.substr(equals + 1);
        else if (index + 1 < argument_count) value = arguments[++index];
        if (!takes_file) {
            const int32_t width = gap_width(value);
            if (width == 0)
                return misused("option '--close-gaps' needs a width of 1 to " +
                               std::to_string(linefill::detail::LARGEST_CLOSED_GAP) + " pixels");
            conversion_request.preparation.close_gaps = width;
            continue;
        }
        if (value.empty()) return misused("option '" + option + "' needs a FILE");
        (option == "--explain" ? explanation_files.picture : explanation_files.table) = value;
    }
    // Checked after the loop, so the order of the two does not matter.
    if (options_given.contains("--progress") && options_given.contains("--quiet"))
        return misused("--progress and --quiet ask for opposite things; give one");
    if (names.size() == 1) return misused("one name given; give both INPUT and OUTPUT");
    if (names.size() > 2) return misused(std::to_string(names.size()) + " names given; give only INPUT and OUTPUT");
    // Only zero or two names are left at this point, so an empty list means that the prompts would
    // supply them.
    if (linefill::detail::explanation_asked(explanation_files) && names.empty())
        return misused("--explain and --regions need INPUT and OUTPUT");
    if (!names.empty()) {
        // Indexed by the numeric values of the two members of the clash, so the order here has to
        // match theirs.
        static constexpr const char* ROLES[] = {"INPUT", "OUTPUT", "--explain", "--regions"};
        if (const auto clash = linefill::detail::name_clash(names[0], names[1], explanation_files))
            return misused(std::string(ROLES[static_cast<int>(clash->first)]) + " and " +
                           ROLES[static_cast<int>(clash->second)] + " name the same file");
        if (linefill::detail::output_format_of_name(names[1]) == linefill::detail::OutputFormat::refused)
            return misused(linefill::detail::refused_output_sentence(names[1]));
    }
    // The prompts take the names from the front of the list, so INPUT has to stay before OUTPUT.
    names_on_command_line = !names.empty();
    command_line_names = names;
    return CommandLine::convert;
}

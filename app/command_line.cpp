// Options come before "--"; every other argument, and every argument after "--", is a name. The
// names must be exactly two, INPUT and OUTPUT, and answer the two prompts in turn. --explain and
// --regions take the next argument as their file, and only go with the two names; no two of
// the four may be one file, though OUTPUT may be INPUT.
#include "app/command_line.h"

#include <cstdio>
#include <string>
#include <vector>

#include "app/run_state.h"
#include "explain/explanation.h"
#include "library/conversion.h"

#ifndef LINEFILL_VERSION
#error "LINEFILL_VERSION names the release; the build sets it"
#endif
#ifndef LINEFILL_README
#error "LINEFILL_README names the installed README; the build sets it"
#endif

namespace {

constexpr const char* USAGE = "Usage: linefill [--explain FILE.png] [--regions FILE.csv] [INPUT OUTPUT]";
constexpr const char* HELP =
    "Fills the black areas of a gray line drawing: reads the 8-bit BMP INPUT and writes the\n"
    "filled picture to OUTPUT. Without names it asks for them on standard input.\n"
    "\n"
    "  --explain FILE  also write a PNG that colours every black area by what became of it\n"
    "                  (the legend is \"See why\" in " LINEFILL_README
    ")\n"
    "  --regions FILE  also write a CSV table with a row for every region\n"
    "  -h, --help      show this text and exit\n"
    "  --version       show the version and exit\n"
    "  --              end of options: names after it may begin with '-'\n";

CommandLine misused(const std::string& reason)
{
    std::fprintf(stderr, "linefill: %s\n%s  (linefill --help tells more)\n", reason.c_str(), USAGE);
    return CommandLine::misused;
}

}  // namespace

CommandLine take_command_line(int argument_count, char** arguments)
{
    std::vector<std::string> names;
    bool options_ended = false;
    for (int index = 1; index < argument_count; ++index) {
        const std::string argument = arguments[index];
        const bool option = !options_ended && argument.size() > 1 && argument[0] == '-';
        if (!option) {
            names.push_back(argument);
        } else if (argument == "--") {
            options_ended = true;
        } else if (argument == "-h" || argument == "--help") {
            std::printf("%s\n%s", USAGE, HELP);
            return CommandLine::finished;
        } else if (argument == "--explain" || argument == "--regions") {
            if (index + 1 == argument_count || arguments[index + 1][0] == '\0')
                return misused("option '" + argument + "' needs a FILE");
            (argument == "--explain" ? explanation_files.picture : explanation_files.table) = arguments[++index];
        } else if (argument == "--version") {
            std::printf("linefill %s\n", LINEFILL_VERSION);
            return CommandLine::finished;
        } else {
            return misused("unknown option '" + argument + "'");
        }
    }
    if (names.size() == 1) return misused("one name given; give both INPUT and OUTPUT");
    if (names.size() > 2) return misused(std::to_string(names.size()) + " names given; give only INPUT and OUTPUT");
    if (linefill::detail::explanation_asked(explanation_files) && names.empty())
        return misused("--explain and --regions need INPUT and OUTPUT");
    if (!names.empty()) {
        static constexpr const char* ROLES[] = {"INPUT", "OUTPUT", "--explain", "--regions"};
        if (const auto clash = linefill::detail::name_clash(names[0], names[1], explanation_files))
            return misused(std::string(ROLES[static_cast<int>(clash->first)]) + " and " +
                           ROLES[static_cast<int>(clash->second)] + " name the same file");
    }
    names_on_command_line = !names.empty();
    command_line_names = names;
    return CommandLine::convert;
}

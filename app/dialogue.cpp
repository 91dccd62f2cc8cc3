// Names typed at the prompts are read straight from standard input's buffer, one byte at a time,
// with the same word breaks as formatted input, so that reading can stop at the length limit.
#include "app/dialogue.h"

#include <cstdio>
#include <iostream>
#include <string>

#include "app/console.h"
#include "app/progress.h"
#include "app/run_state.h"
#include "common/constants.h"
#include "common/errors.h"

using linefill::detail::cannot_open_message;
using linefill::detail::cannot_write_message;
using linefill::detail::MAX_NAME_BYTES;

namespace {

enum class NameAnswer {
    given,     // name holds the answer
    none,      // standard input ended before a word; name is empty
    unusable,  // longer than MAX_NAME_BYTES or holding a zero byte; name holds what was read
};

bool breaks_word(int byte)
{
    return byte == ' ' || byte == '\t' || byte == '\n' || byte == '\v' || byte == '\f' || byte == '\r';
}

NameAnswer judge(const std::string& name)
{
    if (name.size() > MAX_NAME_BYTES || name.find('\0') != std::string::npos) return NameAnswer::unusable;
    return NameAnswer::given;
}

// A word as the prompts read it: blanks, tabs and line ends before it are skipped and it ends
// before the next one. Reading stops after MAX_NAME_BYTES bytes, so an endless word costs nothing.
NameAnswer read_name_word(std::string& name)
{
    name.clear();
    std::streambuf* input = std::cin.rdbuf();
    constexpr int END = std::char_traits<char>::eof();
    int byte = input->sgetc();
    while (byte != END && breaks_word(byte)) byte = input->snextc();
    while (byte != END && !breaks_word(byte)) {
        if (name.size() == MAX_NAME_BYTES) return NameAnswer::unusable;
        name.push_back(static_cast<char>(byte));
        byte = input->snextc();
    }
    if (name.empty()) return NameAnswer::none;
    return judge(name);
}

NameAnswer ask_for_name(const char* prompt, std::string& name)
{
    write_console(std::string(prompt) + "\n");
    flush_console();
    if (!names_on_command_line) return read_name_word(name);
    name = command_line_names.front();
    command_line_names.erase(command_line_names.begin());
    const NameAnswer answer = judge(name);
    if (answer == NameAnswer::unusable && name.size() > MAX_NAME_BYTES) name.resize(MAX_NAME_BYTES);
    return answer;
}

}  // namespace

linefill::detail::FileDialogue console_dialogue()
{
    linefill::detail::FileDialogue dialogue;
    dialogue.ask_input_name = [](std::string& name) {
        if (ask_for_name("PLEASE ENTER THE OPEN FILENAME::", name) == NameAnswer::unusable)
            throw linefill::Error(cannot_open_message(name));
    };
    // At the end of the input no name is given: the input name that was in the buffer must not
    // be taken as the output name, or the picture the user started from would be overwritten.
    dialogue.ask_output_name = [](std::string& name) {
        if (ask_for_name("PLEASE ENTER THE SAVE FILENAME::", name) != NameAnswer::given)
            throw linefill::Error(cannot_write_message(name));
    };
    // A warning that says where to look already gets no second pointer.
    dialogue.warn = [](const std::string& warning) {
        clear_progress();
        const bool points_on = warning.find("(see ") != std::string::npos;
        std::fprintf(stderr, "linefill: %s: %s%s\n", file_name.c_str(), warning.c_str(),
                     points_on ? "" : " (see \"Bring your own picture\" in " LINEFILL_README " or man linefill)");
    };
    dialogue.tell = [](const std::string& reason) {
        clear_progress();
        std::fprintf(stderr, "linefill: %s: %s\n", file_name.c_str(), reason.c_str());
    };
    dialogue.report.take_line = [](const std::string& line) {
        write_console(headings_in_utf8 ? linefill::detail::with_utf8_heading(line) : line);
    };
    dialogue.progress = show_progress;
    return dialogue;
}

// Names typed at the prompts are read straight from standard input's buffer, one byte at a time,
// with the same word breaks as formatted input, so that reading can stop at the length limit.
#include "bitmap/name_dialogue.h"

#include <iostream>

#include "common/console.h"
#include "common/constants.h"
#include "common/run_state.h"

namespace {

bool breaks_word(int byte)
{
    return byte == ' ' || byte == '\t' || byte == '\n' || byte == '\v' || byte == '\f' || byte == '\r';
}

NameAnswer judge(const std::string& name)
{
    if (name.size() > MAX_NAME_BYTES || name.find('\0') != std::string::npos) return NameAnswer::unusable;
    return NameAnswer::given;
}

}  // namespace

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
    write_text(prompt);
    end_line();
    if (!names_on_command_line) return read_name_word(name);
    name = command_line_names.front();
    command_line_names.erase(command_line_names.begin());
    const NameAnswer answer = judge(name);
    if (answer == NameAnswer::unusable && name.size() > MAX_NAME_BYTES) name.resize(MAX_NAME_BYTES);
    return answer;
}

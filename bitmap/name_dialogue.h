// The dialogue for the two file names: a prompt on standard output, answered by the next word
// typed on standard input or, when the program was started with names, by the next of those, so
// that both ways print the same transcript.
#pragma once

#include <string>

enum class NameAnswer {
    given,     // name holds the answer
    none,      // standard input ended before a word; name is empty
    unusable,  // longer than MAX_NAME_BYTES or holding a zero byte; name holds what was read
};

NameAnswer ask_for_name(const char* prompt, std::string& name);

// A word as the prompts read it: blanks, tabs and line ends before it are skipped and it ends
// before the next one. Reading stops after MAX_NAME_BYTES bytes, so an endless word costs nothing.
NameAnswer read_name_word(std::string& name);

// The console dialogue around the conversion: each prompt on standard output, answered by the
// next word typed on standard input or, when the program was started with names, by the next of
// those, so that both ways print the same transcript; the layout warnings on standard error.
#pragma once

#include <string>

#include "library/conversion.h"

enum class NameAnswer {
    given,     // name holds the answer
    none,      // standard input ended before a word; name is empty
    unusable,  // longer than MAX_NAME_BYTES or holding a zero byte; name holds what was read
};

// A word as the prompts read it: blanks, tabs and line ends before it are skipped and it ends
// before the next one. Reading stops after MAX_NAME_BYTES bytes, so an endless word costs nothing.
NameAnswer read_name_word(std::string& name);

// The prompts, the warnings and the report lines of the console, for the conversion.
linefill::detail::FileDialogue console_dialogue();

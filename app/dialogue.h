// The console dialogue around the conversion: each prompt on standard output, answered by the
// next word typed on standard input or, when the program was started with names, by the next of
// those, so that both ways print the same transcript; the layout warnings on standard error.
#pragma once

#include "library/conversion.h"

// The prompts, the warnings and the report lines of the console, for the conversion.
linefill::detail::FileDialogue console_dialogue();

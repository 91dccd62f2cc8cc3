// Linked into the console program built over the failing library only: the step of the output's
// finish named by LINEFILL_FAILING_FINISH_STEP (flush, sync, close or rename) fails, so that a
// test sees the whole program's answer to a full disk or a lost server.
#include <cstdlib>
#include <string>

#include "common/files.h"

namespace {

using linefill::detail::FinishStep;

FinishStep step_named(const char* name)
{
    const std::string step = name == nullptr ? "" : name;
    if (step == "flush") return FinishStep::flush;
    if (step == "sync") return FinishStep::sync;
    if (step == "close") return FinishStep::close;
    if (step == "rename") return FinishStep::rename;
    return FinishStep::none;
}

// Set before main on the main thread, the one that finishes the output.
const bool step_chosen = [] {
    linefill::detail::failing_finish_step = step_named(std::getenv("LINEFILL_FAILING_FINISH_STEP"));
    return true;
}();

}  // namespace

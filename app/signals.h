// The signals that end a run from outside (INT, TERM, HUP, QUIT) remove the run's temporary
// files before the process ends as the signal would have ended it.
#pragma once

// Installs the handlers over the console's table of temporary files (run_state's temporary_files).
void remove_temporary_files_on_signals();

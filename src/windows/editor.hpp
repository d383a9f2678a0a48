#pragma once
// Starting the editor window from the command line's options.
#include "app/editor_app.hpp"

namespace ovrane::windows {

// Opens the window and runs the editor until it closes; the process exit
// status (1, with "Error: " and the cause on standard error, when no window
// can be opened).
int run_editor(const app::StartOptions& options);

}  // namespace ovrane::windows

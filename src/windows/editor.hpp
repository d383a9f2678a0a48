#pragma once
// Starting the editor window from the command line's options, and what the
// editor does as its window closes.
#include "app/editor_app.hpp"

namespace ovrane::windows {

// Opens the window and runs the editor until it closes; the process exit
// status (1, with "Error: " and the cause on standard error, when no window
// can be opened).
int run_editor(const app::StartOptions& options);

// The window is closing: the preview stops, a running export is stopped and
// what it leaves is handed to background jobs, the card engine closes and
// this editor's autosave goes.
void on_exit(app::EditorApp& app);

}  // namespace ovrane::windows

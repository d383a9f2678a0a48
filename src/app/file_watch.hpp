#pragma once
// Taking over a project file changed on disk by another program (an agent
// saving through its tools, an editor that saves by renaming): a clean
// document takes the new version, keeping its own on the undo stack; unsaved
// edits are never replaced, the user is warned once per change of the file.
#include "app/editor_app.hpp"
#include "gui/frame.hpp"

namespace ovrane::app {

// Seconds of GUI time between two looks at the file's modification time.
inline constexpr double FILE_CHECK_INTERVAL_SECS = 0.8;

// Frame step (not in watch mode): looks at the open file at most every 0.8 s.
// Every failure (no file, unreadable, not a project) is silent.
void file_watch_step(EditorApp& app, gui::Ui& ui);

}  // namespace ovrane::app

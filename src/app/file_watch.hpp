#pragma once
// Taking over a project file changed on disk by another program (an agent
// saving through its tools, an editor that saves by renaming): a clean
// document takes the new version, keeping its own on the undo stack; unsaved
// edits are never replaced, the user is told once per change of the file, and
// the next save carries them over onto the new version; once they are undone,
// the document takes the new version over as a clean one does.
#include "app/editor_app.hpp"
#include "gui/frame.hpp"

namespace ovrane::app {

// Seconds of GUI time between two looks at the file's modification time.
inline constexpr double FILE_CHECK_INTERVAL_SECS = 0.8;

// Over unsaved edits, when saving can't carry them over (the file no longer
// reads as a project, or the version they were made to is not known): a save
// writes the document over it; opening the file again shows it.
inline constexpr const char* CHANGED_ON_DISK =
    "The file changed on disk; save to keep your version, or open it again from the File menu to see theirs.";
// Over unsaved edits that a save carries over onto the file's new version.
inline constexpr const char* SAVE_KEEPS_BOTH = "Another program changed the file; saving keeps its changes and yours.";
// In its place when both changed a field: the save writes the user's value
// over the other program's, which is shown while it still can be (each field
// as "its text of item 1 (theirs: \"...\")").
inline constexpr const char* SAVE_REPLACES_THEIRS =
    "Another program changed the file; saving keeps its other changes and replaces {fields} with yours.";
// After REMOVED_WHILE_YOURS when both also changed a field.
inline constexpr const char* SAVE_ALSO_REPLACES = "Saving also replaces {fields} with yours.";
// In its place when the other program removed items the unsaved edits
// changed: a save leaves them out with those edits, and one undo after it
// brings them back.
inline constexpr const char* REMOVED_WHILE_YOURS =
    "Another program removed {items}, which you changed; saving removes {it} with your changes to {it}. "
    "Undo after saving brings {it} back.";
inline constexpr const char* UPDATED_FROM_FILE = "Updated from the file (an agent may be working on it)";

// Frame step (not in watch mode): looks at the open file at most every 0.8 s.
// Every failure (no file, unreadable, not a project) is silent.
void file_watch_step(EditorApp& app, gui::Ui& ui);

// Makes `theirs`, another program's version of the open file, the known one:
// from now on the file watch compares with it. Unsaved edits stay and the
// user is told the file changed; a clean document takes the version
// over, keeping its own one undo away. True when the document now shows what
// the file holds (taken over, or equal already).
bool take_in_file_version(EditorApp& app, gui::Ui& ui, FileVersion theirs);

}  // namespace ovrane::app

#pragma once
// Opening and saving the document, and what happens once it is safe: a new
// project, the open dialog, quitting or opening a dropped file.
#include <cstdint>
#include <filesystem>

#include "app/editor_app.hpp"
#include "gui/frame.hpp"

namespace ovrane::app {

// Carries out the action now (the caller has made the work safe or the user
// chose to drop it).
void run_pending_action(EditorApp& app, gui::Ui& ui, PendingAction action);

// Saves to the known file and then runs the action; without a file it asks
// for one first. A save that could not be made drops the action.
void save_current_project(EditorApp& app, gui::Ui& ui, PendingAction action);

// Asks for a file name; the action runs once the chosen file is written.
void save_project_as(EditorApp& app, PendingAction action);

// Seconds of GUI time between two tries of a save that found its file being
// written by another program.
inline constexpr double SAVE_RETRY_SECS = 0.25;

// What one try at writing the document to a file came to.
enum class SaveOutcome : std::uint8_t {
    // The file holds the document ("Saved NAME"). When another program had
    // changed the file under unsaved edits, the edits were carried over onto
    // its version first, which the document now shows (one undo brings back
    // the document as it was) and the status says its changes were kept.
    Written,
    // Another program had changed the file and the document had no unsaved
    // edits: the document took the file's version over, which needs no write.
    TakenOver,
    // Another program had changed the file under unsaved edits and its
    // version can't take them (it is no project, or the version they were
    // made to is not known: recovered work): nothing was written and the
    // status says the file changed on disk; a save after that writes the
    // document's version.
    Kept,
    // Another program is writing the file right now: nothing was written.
    Busy,
    // "Couldn't save …" in the status line.
    Failed,
};

// One try at writing the project to `path` without ever leaving a
// half-written file, and without waiting for another program that holds the
// file: a save never stops the window.
SaveOutcome write_project_file(EditorApp& app, gui::Ui& ui, const std::filesystem::path& path);

// Saves to `path`, then runs the action. While another program writes the
// file the save waits, tried again every moment, and the status says so; a
// save that can't be made drops the action.
void save_project_to(EditorApp& app, gui::Ui& ui, const std::filesystem::path& path, PendingAction then);

// Frame step: tries a waiting save again once its moment has come.
void waiting_save_step(EditorApp& app, gui::Ui& ui);

// Opens a project file as the document, or says "That file isn't an Ovrane
// project." and changes nothing; true when opened.
bool open_project_document(EditorApp& app, gui::Ui& ui, const std::filesystem::path& path);

// The File menu's rule for an action that would throw away unsaved work:
// with unsaved changes the action waits behind the unsaved-changes prompt,
// otherwise it runs at once.
void ask_before(EditorApp& app, gui::Ui& ui, PendingAction action);

}  // namespace ovrane::app

#pragma once
// Opening and saving the document, and what happens once it is safe: a new
// project, the open dialog, quitting or opening a dropped file.
#include <filesystem>

#include "app/editor_app.hpp"
#include "gui/frame.hpp"

namespace ovrane::app {

// Carries out the action now (the caller has made the work safe or the user
// chose to drop it).
void run_pending_action(EditorApp& app, gui::Ui& ui, PendingAction action);

// Saves to the known file and then runs the action; without a file it asks
// for one first. A failed save drops the action.
void save_current_project(EditorApp& app, gui::Ui& ui, PendingAction action);

// Asks for a file name; the action runs once the chosen file is written.
void save_project_as(EditorApp& app, PendingAction action);

// Writes the project to `path` without ever leaving a half-written file
// ("Saved NAME" or "Couldn't save: …" in the status line); true when written.
bool write_project_file(EditorApp& app, gui::Ui& ui, const std::filesystem::path& path);

// Opens a project file as the document, or says "That file isn't an Ovrane
// project." and changes nothing; true when opened.
bool open_project_document(EditorApp& app, gui::Ui& ui, const std::filesystem::path& path);

// The File menu's rule for an action that would throw away unsaved work:
// with unsaved changes the action waits behind the unsaved-changes prompt,
// otherwise it runs at once.
void ask_before(EditorApp& app, gui::Ui& ui, PendingAction action);

}  // namespace ovrane::app

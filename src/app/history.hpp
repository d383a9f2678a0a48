#pragma once
// The editor's history on whole copies of the project, and the item commands
// every panel shares.
#include <optional>
#include <string>

#include "app/editor_app.hpp"
#include "model/element.hpp"

namespace ovrane::app {

inline constexpr std::size_t UNDO_LIMIT = 200;

// Puts a version on the undo stack, dropping the oldest beyond the limit.
void push_undo(EditorApp& app, model::Project version);
// Records the edits made since the last step, if there are any.
void commit_undo_step(EditorApp& app);
void undo(EditorApp& app);
void redo(EditorApp& app);
// Adds an item (staggered around the board centre without a position) after
// the selection, or at the end, and selects it.
void insert_element(EditorApp& app, model::Kind kind, std::optional<model::Pair> position);
// Copies the selected item right after it, moved by (60, 60), without a
// camera of its own, and selects the copy.
void duplicate_selected(EditorApp& app);
// The file stem (or "Untitled animation"), with " •" while unsaved.
std::string project_title(const EditorApp& app);

// Opens a project file as the document; false (nothing changed) when it is
// not a project.
bool open_project_file(EditorApp& app, const std::filesystem::path& path);

}  // namespace ovrane::app

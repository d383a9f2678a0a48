#pragma once
// The editor's history on whole copies of the project, and the item commands
// every panel shares.
#include <array>
#include <optional>
#include <string>

#include "app/editor_app.hpp"
#include "model/element.hpp"

namespace ovrane::app {

inline constexpr std::size_t UNDO_LIMIT = 200;

// The zoom bar over the board's bottom-right corner: its size and its inset
// from the corner, in points. A new item is never left under it.
inline constexpr std::array<float, 2> ZOOM_BAR_SIZE{160.0f, 32.0f};
inline constexpr float ZOOM_BAR_INSET = 10.0f;

// Puts a version on the undo stack, dropping the oldest beyond the limit.
void push_undo(EditorApp& app, model::Project version);
// Records the edits made since the last step, if there are any.
void commit_undo_step(EditorApp& app);
// The document now matches its file (opened, saved, started or taken over).
void mark_saved(EditorApp& app);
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

// Opens a project file as the document, answering what the status should say
// of it (empty when nothing: items that took new ids are named); nothing
// (nothing changed) when it is not a project.
std::optional<std::string> open_project_file(EditorApp& app, const std::filesystem::path& path);

}  // namespace ovrane::app

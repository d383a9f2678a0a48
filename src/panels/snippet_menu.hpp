#pragma once
// "✚ Add a snippet…" in the left panel: a menu of ready-made moments, each
// added as a new shot after everything on the board.
#include <optional>
#include <string>
#include <string_view>

#include "app/editor_app.hpp"
#include "gui/frame.hpp"

namespace ovrane::panels {

// The menu button with its pop-up; a snippet chosen in it is added in the
// same call.
void snippet_menu_ui(app::EditorApp& app, gui::Ui& ui);

// The pop-up's body: the snippets under their group headings. Answers the id
// of the one clicked (and closes the menu).
std::optional<std::string> snippet_picker_ui(gui::Ui& ui);

// Adds snippet `id` with its example texts as a new shot, selects its first
// item and moves the board view to it; a failure only sets the status line.
void add_chosen_snippet(app::EditorApp& app, gui::Ui& ui, std::string_view id);

}  // namespace ovrane::panels

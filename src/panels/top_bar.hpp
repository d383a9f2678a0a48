#pragma once
// The top bar: the File menu, the watch and export buttons, the window
// buttons, running tasks and the status line.
#include <string>

#include "app/editor_app.hpp"
#include "gui/frame.hpp"

namespace ovrane::panels {

// The whole row, left to right, with the right-hand group at the far end.
void top_bar_ui(app::EditorApp& app, gui::Ui& ui);
// The File menu's entries (drawn while the menu is open).
void file_menu_ui(app::EditorApp& app, gui::Ui& ui);
// The right-hand group: the status, the export's progress or the first
// running task, the project title and the video's length.
void export_status_ui(app::EditorApp& app, gui::Ui& ui);

// "⏱ m:ss.s" of a length in seconds (negative counts as 0).
std::string length_label(float seconds);
// Where "▶ From here" starts: the move, draw and pause seconds of every item
// before the selected one.
float selected_start_time(const model::Project& project, std::size_t selected);

}  // namespace ovrane::panels

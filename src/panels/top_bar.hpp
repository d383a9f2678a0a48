#pragma once
// The top bar: the File menu, the watch and export buttons, the window
// buttons, running tasks and the status line.
#include <cstddef>

#include "app/editor_app.hpp"
#include "gui/frame.hpp"

namespace ovrane::panels {

void top_bar_ui(app::EditorApp& app, gui::Ui& ui);

}  // namespace ovrane::panels

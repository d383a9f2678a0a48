#pragma once
// "✚ Add a snippet…" in the left panel and its menu.
#include <cstddef>

#include "app/editor_app.hpp"
#include "gui/frame.hpp"

namespace ovrane::panels {

void snippet_menu_ui(app::EditorApp& app, gui::Ui& ui);

}  // namespace ovrane::panels

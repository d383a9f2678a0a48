#pragma once
// The left panel: adding text, pictures, drawings, vectors and cards.
#include <cstddef>

#include "app/editor_app.hpp"
#include "gui/frame.hpp"

namespace ovrane::panels {

void drawing_panel_ui(app::EditorApp& app, gui::Ui& ui);

}  // namespace ovrane::panels

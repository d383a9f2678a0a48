#pragma once
// The right panel with nothing selected: the animation's own settings.
#include <cstddef>

#include "app/editor_app.hpp"
#include "gui/frame.hpp"

namespace ovrane::panels {

void scene_settings_ui(app::EditorApp& app, gui::Ui& ui);

}  // namespace ovrane::panels

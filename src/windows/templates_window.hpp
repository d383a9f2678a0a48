#pragma once
// The Templates window and its build action.
#include <cstddef>

#include "app/editor_app.hpp"
#include "gui/frame.hpp"

namespace ovrane::windows {

void templates_window(app::EditorApp& app, gui::Ui& ui);

}  // namespace ovrane::windows

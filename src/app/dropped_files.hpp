#pragma once
// Files dropped on the window.
#include "app/editor_app.hpp"
#include "gui/frame.hpp"

namespace ovrane::app {

void dropped_files_step(EditorApp& app, gui::Ui& ui);

}  // namespace ovrane::app

#pragma once
// Taking over a project file changed on disk by another program.
#include "app/editor_app.hpp"
#include "gui/frame.hpp"

namespace ovrane::app {

void file_watch_step(EditorApp& app, gui::Ui& ui);

}  // namespace ovrane::app

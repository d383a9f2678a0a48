#pragma once
// The editor's autosave and the recovery of work an earlier editor left.
#include "app/editor_app.hpp"
#include "gui/frame.hpp"

namespace ovrane::app {

void autosave_step(EditorApp& app, gui::Ui& ui);

}  // namespace ovrane::app

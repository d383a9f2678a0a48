#pragma once
// The Export video window, and the running export's outcome.
#include <cstddef>

#include "app/editor_app.hpp"
#include "gui/frame.hpp"

namespace ovrane::windows {

void export_window(app::EditorApp& app, gui::Ui& ui);
// Polls the running export (frame step): progress repaints and its outcome.
void export_step(app::EditorApp& app, gui::Ui& ui);

}  // namespace ovrane::windows

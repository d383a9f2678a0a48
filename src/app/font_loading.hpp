#pragma once
// Fonts loaded on demand: the font threads' results and the fonts the
// project's text items name.
#include "app/editor_app.hpp"
#include "gui/frame.hpp"

namespace ovrane::app {

void font_results_step(EditorApp& app, gui::Ui& ui);

}  // namespace ovrane::app

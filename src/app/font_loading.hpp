#pragma once
// Fonts loaded on demand: the font threads' results and the fonts the
// project's text items name.
#include "app/editor_app.hpp"
#include "gui/frame.hpp"

namespace ovrane::app {

void font_results_step(EditorApp& app, gui::Ui& ui);

// Makes the family usable in `gui`: installs a font file that is at hand or
// starts its download; nothing when it is built in, usable or on its way.
void ensure_font_loaded(FontState& fonts, const std::shared_ptr<paint::PaintContext>& gui, const std::string& family);

}  // namespace ovrane::app

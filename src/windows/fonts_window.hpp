#pragma once
// The Fonts window with its preparations and the chosen font.
#include <cstddef>

#include "app/editor_app.hpp"
#include "gui/frame.hpp"

namespace ovrane::windows {

void fonts_window(app::EditorApp& app, gui::Ui& ui);

}  // namespace ovrane::windows

#pragma once
// The Director window and its actions.
#include <cstddef>

#include "app/editor_app.hpp"
#include "gui/frame.hpp"

namespace ovrane::windows {

void director_window(app::EditorApp& app, gui::Ui& ui);

}  // namespace ovrane::windows

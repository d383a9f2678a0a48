#pragma once
// The modal notice that offers work an earlier editor left in an autosave.
#include <cstddef>

#include "app/editor_app.hpp"
#include "gui/frame.hpp"

namespace ovrane::windows {

void recovery_prompt(app::EditorApp& app, gui::Ui& ui);

}  // namespace ovrane::windows

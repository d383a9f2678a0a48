#pragma once
// The modal prompt that asks what to do with unsaved changes.
#include <cstddef>

#include "app/editor_app.hpp"
#include "gui/frame.hpp"

namespace ovrane::windows {

void unsaved_prompt(app::EditorApp& app, gui::Ui& ui);

}  // namespace ovrane::windows

#pragma once
// The "Voice & music on this computer" window and its actions.
#include <cstddef>

#include "app/editor_app.hpp"
#include "gui/frame.hpp"

namespace ovrane::windows {

void voice_music_window(app::EditorApp& app, gui::Ui& ui);

}  // namespace ovrane::windows

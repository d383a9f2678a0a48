#pragma once
// Fetching the ThorVG and card engines in the background.
#include "app/editor_app.hpp"
#include "gui/frame.hpp"

namespace ovrane::app {

// Starts the ThorVG install once when the renderer asked for the engine.
void thorvg_request_step(EditorApp& app, gui::Ui& ui);

}  // namespace ovrane::app

#pragma once
// Fetching the ThorVG and card engines in the background.
#include "app/editor_app.hpp"
#include "gui/frame.hpp"

namespace ovrane::app {

// Starts the ThorVG install once when the renderer asked for the engine.
void thorvg_request_step(EditorApp& app, gui::Ui& ui);

// Fetches the card engine in the background (key "cards") unless it runs.
void start_card_engine_install(EditorApp& app);

}  // namespace ovrane::app

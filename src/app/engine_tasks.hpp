#pragma once
// Fetching the ThorVG and card engines in the background.
#include "app/editor_app.hpp"
#include "gui/frame.hpp"

namespace ovrane::app {

// Starts the ThorVG install once when the renderer asked for the engine.
void thorvg_request_step(EditorApp& app, gui::Ui& ui);

// The install tasks: "thorvg" answers ThorvgReady, "cards" CardEngineReady.
// Nothing happens while the same task is listed.
void start_thorvg_install(EditorApp& app);
void start_card_engine_install(EditorApp& app);

}  // namespace ovrane::app

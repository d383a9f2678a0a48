#pragma once
// Fetching the ThorVG and card engines in the background.
#include "app/editor_app.hpp"
#include "gui/frame.hpp"

namespace ovrane::app {

// Starts the ThorVG install once when the renderer asked for the engine.
void thorvg_request_step(EditorApp& app, gui::Ui& ui);

// Key "thorvg", "Getting the ThorVG engine…": downloads and loads the vector
// engine; answers ThorvgReady.
void start_thorvg_install(EditorApp& app);
// Key "cards", "Getting the card engine…": downloads the headless browser
// the cards are rendered with; answers CardEngineReady.
void start_card_engine_install(EditorApp& app);

}  // namespace ovrane::app

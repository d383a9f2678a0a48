#pragma once
// The watch screen's other shapes show cards as the export draws them: a card
// that shape would show too small to read is laid out at the narrow cards'
// width and rendered by the card browser. That takes seconds, so it runs on a
// worker thread from a copy of the project while the window goes on showing
// the cards as they are; it never writes the project or its file.
#include <optional>

#include "app/editor_app.hpp"

namespace ovrane::app {

// Per frame. While the watch screen shows a shape other than the project's
// own in which a card would read too small, the cards are laid out for it in
// the background (unless no browser can draw them). An outcome that arrives
// for the project and shape still shown replaces the watch copy; a failure
// goes to the status line. Work whose project or shape is no longer shown,
// or that runs after the watch screen was left, is asked to stop.
void shape_cards_step(EditorApp& app, const gui::Ui& ui);

// The project the watch copy for `shape` is reframed from: the project with
// its cards laid out for that shape once they are, else the project itself.
const model::Project& watch_copy_source(const EditorApp& app, model::VideoShape shape);

// The shape whose cards are being laid out for the watch screen, if any.
std::optional<model::VideoShape> cards_being_laid_out(const EditorApp& app);

// True while any such work has not answered yet (running or stopping).
bool shape_cards_pending(const EditorApp& app);

// Asks the work to stop and forgets it (the window is closing). The worker
// ends at its next step without starting a browser; one it was using is shut
// down.
void stop_shape_cards(EditorApp& app);

}  // namespace ovrane::app

#pragma once
// The body of the Export video window: the shapes to export, the format, the
// quality, what the video will hold and how long it is, and the button that
// starts it.
#include <cstdint>

#include "app/editor_app.hpp"
#include "gui/frame.hpp"

namespace ovrane::panels {

// Lays out the body in the current window; `start` is set when the user
// asks to start the export.
void export_body_ui(app::EditorApp& app, gui::Ui& ui, bool& start);
// The row of shape tiles: a click ticks a shape, or unticks it unless it is
// the only one.
void export_shape_tiles_ui(app::EditorApp& app, gui::Ui& ui);
// "Quality" and its three choices.
void export_quality_ui(std::uint32_t& quality, gui::Ui& ui);

}  // namespace ovrane::panels

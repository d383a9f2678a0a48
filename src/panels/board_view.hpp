#pragma once
// The board view: the project's whole board with every item in its finished
// look, where items are selected, moved, scaled, rotated and anchored, and
// the view is panned and zoomed.
#include "app/editor_app.hpp"
#include "gui/frame.hpp"
#include "model/camera.hpp"
#include "paint/geometry.hpp"
#include "render/board_view.hpp"

namespace ovrane::panels {

// Lays out, handles the input of and paints the board in `area` (points) for
// one frame; answers the frame's view.
render::BoardView board_view(app::EditorApp& app, gui::Ui& ui, const paint::Rect& area);

// The measure of items on the board, and the turned box handed to cameras.
model::ElementSizeFn board_item_size(paint::PaintContext& gui);
model::ElementSizeFn camera_item_size(paint::PaintContext& gui);

// The camera an item is shown through: its own, else the automatic one.
model::Camera item_camera(const model::Project& project, std::size_t index, paint::PaintContext& gui);

}  // namespace ovrane::panels

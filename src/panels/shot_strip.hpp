#pragma once
// The shot strip: the project's items in play order as tiles in one
// scrolling row; click to select, drag to reorder, double click to jump.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/editor_app.hpp"
#include "gui/frame.hpp"
#include "model/element.hpp"
#include "model/options.hpp"
#include "paint/geometry.hpp"

namespace ovrane::panels {

// What the tiles reported in one frame.
struct StripInput {
    std::vector<paint::Rect> tiles;
    std::optional<std::size_t> clicked;
    std::optional<std::size_t> double_clicked;
    std::optional<std::size_t> drag_started;
    bool drag_stopped = false;
};

// Lays out the strip in the current panel and applies what the user asked.
void shot_strip_ui(app::EditorApp& app, gui::Ui& ui);
void shot_strip_header(gui::Ui& ui);
StripInput shot_thumbnails_ui(app::EditorApp& app, gui::Ui& ui);

// The slot a dragged tile would be dropped in: the first tile whose centre
// lies right of x, or the number of tiles.
std::size_t insertion_slot(const std::vector<paint::Rect>& tiles, float x);
// The index the dragged item ends at when dropped in `slot`; none when the
// order stays as it is.
std::optional<std::size_t> reorder_target(std::size_t dragged, std::size_t slot);
// Moves item `from` to `to` (both valid); the selection follows it.
void move_item(app::EditorApp& app, std::size_t from, std::size_t to);

// The item's total seconds (move + draw + pause) as a tile shows them.
std::string tile_seconds(const model::Element& item);
// The reveal's icon on a tile.
std::string_view reveal_icon(model::Reveal reveal);

}  // namespace ovrane::panels

#pragma once
// The drawing library at the bottom of the left panel: a search field,
// category chips and a grid of tiles, each a live preview of a built-in
// drawing on the board's colour; a click adds that drawing.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/editor_app.hpp"
#include "gui/frame.hpp"
#include "library/drawing.hpp"
#include "model/element.hpp"

namespace ovrane::panels {

// The least height the tiles scroll in on their own: two rows of tiles.
inline constexpr float DRAWING_GRID_MIN_HEIGHT = 84.0f * 2.0f + 8.0f;

// The chips, in display order: "All" and the catalogue's categories.
std::vector<std::string_view> drawing_chip_names();

// Whether a drawing shows for the chosen category ("All" or one exactly) and
// the lower-cased search text (a substring of the lower-cased name, else of
// the lower-cased category; empty matches everything).
bool drawing_matches(const library::Drawing& drawing, std::string_view category, std::string_view lower_search);

// The matching drawings in catalogue order.
std::vector<const library::Drawing*> matching_drawings(std::string_view category, std::string_view lower_search);

// The chip row; a click replaces `category`.
void drawing_category_chips(std::string& category, gui::Ui& ui);

// The tiles, two a row; the name of a clicked drawing.
std::optional<std::string> drawing_tile_grid(app::EditorApp& app, gui::Ui& ui,
                                             const std::vector<const library::Drawing*>& drawings, model::Rgb board,
                                             model::Rgb ink);

// The whole browser; a clicked drawing is added after the selection.
void drawing_library_ui(app::EditorApp& app, gui::Ui& ui);

}  // namespace ovrane::panels

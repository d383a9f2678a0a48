#pragma once
// The shape tile: a small clickable picture of one video shape (a frame in
// its proportions and its short name), used to choose shapes to export and
// the project's own shape.
#include <array>
#include <string_view>

#include "gui/frame.hpp"
#include "model/options.hpp"

namespace ovrane::panels {

// The shapes in the order every chooser shows them.
inline constexpr std::array<model::VideoShape, 3> SHAPES_IN_ORDER = {model::VideoShape::Wide, model::VideoShape::Tall,
                                                                     model::VideoShape::Square};

// How a shape is named to the user.
struct ShapeNames {
    std::string_view short_name;  // "Wide"
    std::string_view long_name;   // "Wide 16:9"
    std::string_view platforms;   // where videos of that shape are watched
};
ShapeNames shape_names(model::VideoShape shape);

struct TileResponse {
    bool clicked = false;
    bool hovered = false;
};

// Lays out one 66 x 62 point tile at the cursor; the caller decides what a
// click means. The harness finds it by its short name.
TileResponse shape_tile(gui::Ui& ui, model::VideoShape shape, bool selected);

}  // namespace ovrane::panels

#pragma once
// The one constructor of board items: a new id (new_item_id) and the
// defaults of each kind.
#include "model/project.hpp"

namespace ovrane::model {

// Whether a board colour counts as dark: its luma, 0.3 r + 0.59 g + 0.11 b in
// 32-bit floats, is at most 128.
bool is_dark_board(Rgb background);

// The default ink for a board colour: dark on a light board, light on a dark one.
Rgb ink_color_for_background(const Project& project);
Rgb ink_color_for_background(Rgb background);

// A new element of `kind` centred at `pos`, with a new id of the project
// (new_item_id: its counter then stands above it) and its kind's colour,
// entrance and timing. The element
// is not added to the project; the caller inserts it where it belongs.
Element new_element(Project& project, Kind kind, Pair pos);

}  // namespace ovrane::model

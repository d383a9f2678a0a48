#pragma once
// Where a new board item goes when the agent gave no position: beside or
// below the item before it, else the first free cell of a three-column grid,
// always at least 80 units clear of every other item.
#include <span>

#include "model/element.hpp"

namespace ovrane::mcp {

// An item already on the board: its centre and measured size.
struct PlacedBox {
    model::Pair center{0.0f, 0.0f};
    model::Pair size{0.0f, 0.0f};
};

// The gap kept between two items' boxes along one axis.
inline constexpr float PLACEMENT_CLEARANCE = 80.0f;

// The centre for a new item of `size`, given the other items in play order
// (the last one is the item just before the new one).
model::Pair auto_place(std::span<const PlacedBox> others, model::Pair size);

}  // namespace ovrane::mcp

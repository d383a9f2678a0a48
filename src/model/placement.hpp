#pragma once
// Where a new board item goes when no position was given: beside or below
// the item before it, else the first free cell of a three-column grid,
// always at least 80 units clear of every other item. A short text after a
// picture is its label: it goes just below the picture (else just above),
// and what follows goes beside the two. The agent tools and the editor's
// left panel both place new items this way.
#include <cstddef>
#include <span>
#include <vector>

#include "model/camera.hpp"
#include "model/element.hpp"

namespace ovrane::model {

// An item already on the board: its centre and measured size.
struct PlacedBox {
    Pair center{0.0f, 0.0f};
    Pair size{0.0f, 0.0f};
};

// The gap kept between two items' boxes along one axis.
inline constexpr float PLACEMENT_CLEARANCE = 80.0f;

// The centre for a new item of `size`, given the other items in play order
// (the last one is the item just before the new one).
Pair auto_place(std::span<const PlacedBox> others, Pair size);

// Whether an item of `size` centred at `spot` keeps the clearance from
// every other item.
bool clear_of_all(Pair spot, Pair size, std::span<const PlacedBox> others);

// The other items than `index`, in play order, as measured by `size`.
std::vector<PlacedBox> placed_boxes(const std::vector<Element>& elements, std::size_t index,
                                    const ElementSizeFn& size);

// Where the item at `index` goes among the others: auto_place's spot, or
// beside the picture it labels, or beside a picture and its label.
Pair place_after(const std::vector<Element>& elements, std::size_t index, const ElementSizeFn& size);

// Puts the item at `index` where `auto_place` finds room among the others;
// its own camera travels with it so it keeps framing the item.
void place_automatically(std::vector<Element>& elements, std::size_t index, const ElementSizeFn& size);

}  // namespace ovrane::model

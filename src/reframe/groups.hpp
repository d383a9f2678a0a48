#pragma once
// The groups a viewer reads together in a shot: a label with the picture it
// names (centred just above or below it), a small picture with the line of
// words beside it. Reframing moves and frames these as one; an arrow belongs
// to no group, it joins two of them.
#include <cstddef>
#include <span>
#include <vector>

#include "model/element.hpp"
#include "model/label_pairs.hpp"
#include "reframe/shape_table.hpp"

namespace ovrane::reframe {

// Per item of elements first..last (index k for item first + k), the index
// (also counted from `first`) of the first item of its group. `boxes` is
// indexed like `elements`. Empty for invalid indices.
std::vector<std::size_t> shot_groups(std::span<const model::Element> elements, std::span<const Box> boxes,
                                     std::size_t first, std::size_t last);

// Whether two items are read together, and what an arrow is: the model's
// (model/label_pairs.hpp), so that the cameras keep the same pairs.
using model::is_arrow;
using model::read_together;

// How an arrow that slid in sideways enters once turned to point down a
// stack: drawn where it stands. Sliding in from the frame's edge along its
// new direction would carry it across the items stacked above or below it.
model::Reveal turned_arrow_reveal(model::Reveal reveal);

}  // namespace ovrane::reframe

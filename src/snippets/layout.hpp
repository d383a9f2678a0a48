#pragma once
// Measuring, placing and fitting the layout tree of a generated shot. Every
// size comes from the item measurer the caller passes, and a card's height
// from the card sizer; nothing is cached.
#include <vector>

#include "model/camera.hpp"
#include "model/card_height.hpp"
#include "model/shot.hpp"

namespace ovrane::snippets {

// Room between neighbouring children of a row (across) or a column (down);
// more where an item's emphasis marks (model::emphasis_reach) reach into it,
// so that they keep clear of the item beside them.
inline constexpr float LAYOUT_GAP = 56.0f;

// (width, height) of the node.
model::Pair measure_layout_node(const model::LayoutNode& node, const model::ElementSizeFn& measure);

// Appends copies of the tree's elements, depth first, each centred in its
// slot of a node whose top-left corner is `top_left`; returns the node's size.
model::Pair place_layout_node(const model::LayoutNode& node, model::Pair top_left,
                              const model::ElementSizeFn& measure, std::vector<model::Element>& out);

// The node made to fit `max_width` where it can: wide texts re-wrapped, cards
// narrowed, and a row that still does not fit turned into a centred column
// (its sideways arrows turned to point down it, drawn where they stand).
model::LayoutNode fit_layout_to_width(model::LayoutNode node, float max_width, const model::ElementSizeFn& measure);

// Gives every card in the tree the height it renders at for its width, as
// `card_height` answers it; cards it does not answer for keep their estimate.
void size_layout_cards(model::LayoutNode& node, const model::CardHeightFn& card_height);

}  // namespace ovrane::snippets

// How big a card is. Every layout that places a card takes its height from
// here, and it is the height the export's render measures: the height of the
// card's page at the item's width, read from the frame cache or measured by
// loading the page exactly as a render does.
#pragma once

#include <expected>
#include <string>

#include "model/card_height.hpp"
#include "model/element.hpp"

namespace ovrane::web {

// The rendered height of a card item at its width, in board units (the
// page's CSS pixels): its cache entry's height, else the page's measured
// height. Measuring takes a fraction of a second where capturing every frame
// of an animated card takes seconds; those are left to the export and the live
// view, which measure the same height. A message when the item is not a card
// or the card engine cannot load it.
std::expected<float, std::string> rendered_card_height(const model::Element& element);

// The sizer that layouts pass: the rendered height when the card is cached or
// a browser is at hand to render it; nothing otherwise or when rendering
// fails, so that the layout keeps its estimate and goes on. It never fetches a
// browser.
model::CardHeightFn rendered_card_sizer();

}  // namespace ovrane::web

#pragma once
// Cards that read where they land. A card holds its text at the size its
// design gives it, whatever the card's width; framed whole by a camera made
// for pictures, a wide card's text comes out a fraction of the frame's height
// that no viewer reads. A card's view is close enough for its text to read
// as other text does, and a new card is made narrow enough for the video's
// shape that such a view still holds it whole.
#include "model/camera.hpp"
#include "model/element.hpp"

#include <cstddef>
#include <optional>

namespace ovrane::model {

// The body text of the card designs at their narrow sizes, in CSS pixels
// (board units at scale 1); headings and numbers are larger.
inline constexpr float CARD_BODY_TEXT = 28.0f;
// Text reads when at least this fraction of the frame's height.
inline constexpr float READABLE_TEXT = 0.029f;

// The height on the board of the card's body text, for an item `size`
// (its measured board size); nothing for an item that is not a card.
std::optional<float> card_text_height(const Element& element, Pair size);

// The least zoom at which text `text_height` board units tall reads in `shape`.
float reading_zoom(VideoShape shape, float text_height);

// The width a new card of `wanted` width gets in `shape`: at most the width
// at which, framed whole, its body text reads.
float readable_card_width(VideoShape shape, bool captions, float wanted);

// Where a new card, narrowed for the video's shape and placed by hand, goes
// so that a view of it at reading size leaves out the items above it:
// narrowed, it grows taller, up over the items placed above it or so near
// them that such a view would cut them. Moved straight down until that view
// clears them; nothing when it need not move, or would land on other items.
std::optional<float> card_y_clear_above(const Project& project, std::size_t index, const ElementSizeFn& size);

}  // namespace ovrane::model

#pragma once
// Cards that read where they land. A card holds its text at the size its
// design gives it, whatever the card's width; framed whole by a camera made
// for pictures, a wide card's text comes out a fraction of the frame's height
// that no viewer reads. A card's view is close enough for its text to read
// as other text does, and a new card is made narrow enough for the video's
// shape that such a view still holds it whole.
#include "model/camera.hpp"
#include "model/element.hpp"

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

}  // namespace ovrane::model

#pragma once
// The natural size of a board item in board units (the one measure of items
// in the program), and the font choice of an item's font name.
#include <string_view>

#include "model/element.hpp"
#include "paint/context.hpp"
#include "paint/text.hpp"

namespace ovrane::render {

// The built-in font names. The stroke font is drawn with the pen and is never
// handed to `font_for_name`.
inline constexpr std::string_view CLEAN_FONT = "Clean";
inline constexpr std::string_view TYPEWRITER_FONT = "Typewriter";
inline constexpr std::string_view PEN_FONT = "Handwriting (pen)";

// "Typewriter" is the monospace font, "Clean" the proportional one (both
// tested before the registry), a registered family is itself, and anything
// else the proportional font.
paint::FontId font_for_name(std::string_view name, float size);

// The item's box at its scale, before any animation, in board units. Text in
// an ordinary font is measured at 64 pixels in `gui`, which must have run at
// least one pass.
model::Pair element_size(paint::PaintContext& gui, const model::Element& element);

// `element_size` turned by the element's rotation r into its axis-aligned
// box: (|cos r| w + |sin r| h, |sin r| w + |cos r| h). The measure handed to
// camera framing and reframing.
model::Pair element_bounding_size(paint::PaintContext& gui, const model::Element& element);

}  // namespace ovrane::render

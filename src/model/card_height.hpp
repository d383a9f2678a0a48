#pragma once
// How tall a card item is once drawn. A card is as tall as its page renders
// at its width, which only the browser that renders it can tell; every layout
// that places cards asks through one such function, so what it places agrees
// with what the export draws.
#include <functional>
#include <optional>

#include "model/element.hpp"

namespace ovrane::model {

// The width of a card made for a tall or square frame: narrow enough that its
// text, at the zoom such a frame shows it whole, reads as well as in a wide one.
inline constexpr float NARROW_CARD_WIDTH = 560.0f;

// The rendered height of a card item at its current width, in board units;
// nothing for other items or when the card cannot be rendered here.
using CardHeightFn = std::function<std::optional<float>(const Element&)>;

// Stores the rendered height into a card item. Other items, an empty
// function and an unanswered card keep the height they have.
inline void apply_card_height(Element& element, const CardHeightFn& card_height) {
    auto* web = std::get_if<WebKind>(&element.kind);
    if (!web || !card_height) return;
    if (const std::optional<float> h = card_height(element); h && *h > 0.0f) web->h = *h;
}

}  // namespace ovrane::model

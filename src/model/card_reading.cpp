#include "model/card_reading.hpp"

#include <algorithm>
#include <cmath>
#include <variant>

namespace ovrane::model {

namespace {

// Room kept around a card framed whole, as a factor of its size: the drift
// and a neighbour's margin still fit.
constexpr float kCardRoom = 1.1f;
// No new card is made narrower than this: narrower, the designs' words wrap
// a word a line.
constexpr float kNarrowestCard = 400.0f;

}  // namespace

std::optional<float> card_text_height(const Element& element, Pair size) {
    const auto* web = std::get_if<WebKind>(&element.kind);
    if (!web || !(web->w > 0.0f) || !std::isfinite(size[0])) return std::nullopt;
    return CARD_BODY_TEXT * std::fabs(size[0]) / web->w;
}

float reading_zoom(VideoShape shape, float text_height) {
    return READABLE_TEXT * shape_framing(shape).frame_h / std::fmax(text_height, 1e-3f);
}

float readable_card_width(VideoShape shape, bool captions, float wanted) {
    const ShapeFraming& f = shape_framing(shape);
    const SafeArea& s = safe_area(shape, captions);
    const float widest = (s.x1 - s.x0) * f.frame_w / (kCardRoom * reading_zoom(shape, CARD_BODY_TEXT));
    return std::min(wanted, std::max(std::floor(widest / 10.0f) * 10.0f, kNarrowestCard));
}

}  // namespace ovrane::model

#include "model/card_reading.hpp"

#include <algorithm>
#include <cmath>
#include <variant>
#include <vector>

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

std::optional<float> card_y_clear_above(const Project& project, std::size_t index, const ElementSizeFn& size) {
    const Element& card = project.elements.at(index);
    const BoardRect box = element_rect(card, size);
    const std::optional<float> text = card_text_height(card, {box.max_x - box.min_x, box.max_y - box.min_y});
    if (!text || !std::isfinite(box.min_y) || !std::isfinite(box.max_y)) return std::nullopt;
    const ShapeFraming& f = shape_framing(project.shape);
    const SafeArea& s = safe_area(project.shape, project.captions);
    const float zoom = reading_zoom(project.shape, *text);
    // The reading view reaches this far beside the card, and keeps this much
    // frame above it (a little more, for rounding).
    const float half_view = f.frame_w / zoom / 2.0f;
    const float room = s.y0 * f.frame_h / zoom + 2.0f;
    const float x = card.pos[0];
    std::optional<float> bottom;
    std::vector<BoardRect> rest;
    for (std::size_t k = 0; k < index; ++k) {
        const BoardRect r = element_rect(project.elements[k], size);
        if (!(r.max_x > x - half_view && r.min_x < x + half_view)) continue;
        // Above: wholly above the card's middle.
        if (r.max_y <= card.pos[1] && r.max_y > box.min_y - room)
            bottom = std::fmax(bottom.value_or(r.max_y), r.max_y);
        else
            rest.push_back(r);
    }
    if (!bottom) return std::nullopt;
    const float top = *bottom + room;
    const float y = card.pos[1] + (top - box.min_y);
    const BoardRect moved{box.min_x, top, box.max_x, box.max_y + (top - box.min_y)};
    const bool lands_on_another = std::any_of(rest.begin(), rest.end(), [&](const BoardRect& r) {
        return r.max_x > moved.min_x && r.min_x < moved.max_x && r.max_y > moved.min_y && r.min_y < moved.max_y;
    });
    if (lands_on_another || !std::isfinite(y)) return std::nullopt;
    return y;
}

}  // namespace ovrane::model

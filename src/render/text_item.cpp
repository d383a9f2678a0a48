#include "render/text_item.hpp"

#include <variant>

#include "render/element_size.hpp"

namespace ovrane::render {

bool paint_text_item(paint::Painter& painter, const ItemPaintContext& ctx, const BoardView& view,
                     const model::Element& element, ItemPose& pose, const paint::Rect& rect, paint::Color32 color,
                     float reveal, model::Reveal style, float p, float t) {
    (void)painter, (void)ctx, (void)rect, (void)color, (void)reveal, (void)style, (void)p, (void)t;
    const auto* text = std::get_if<model::TextKind>(&element.kind);
    if (text == nullptr) return false;
    if (text->font != PEN_FONT) {
        const float fs = element.scale * text->size * view.pixel_scale() * pose.scale;
        if (!(fs >= 0.5f)) return false;
    }
    // The text itself is not painted yet.
    return true;
}

}  // namespace ovrane::render

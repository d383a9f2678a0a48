/*
 * Works out how large an item is on the board from its kind, its scale and, for text, its measured
 * layout. Drawings fill a fixed square, and pictures and web items bring their own width and
 * height. The turned box is built from the unturned one, so a change to a kind's size reaches
 * both.
 */
#include "render/element_size.hpp"

#include <algorithm>
#include <cmath>
#include <string>
#include <variant>

#include "fonts/font_context.hpp"
#include "pen_font/pen_font.hpp"
#include "render/item_context.hpp"

namespace ovrane::render {

paint::FontId font_for_name(std::string_view name, float size) {
    if (name == TYPEWRITER_FONT) return paint::FontId::monospace(size);
    if (name == CLEAN_FONT) return paint::FontId::proportional(size);
    if (fonts::is_font_registered(name)) return paint::FontId::named(std::string(name), size);
    return paint::FontId::proportional(size);
}

model::Pair element_size(paint::PaintContext& gui, const model::Element& element) {
    const float scale = element.scale;
    struct Visit {
        paint::PaintContext& gui;
        float scale;
        model::Pair operator()(const model::DrawingKind&) const { return {model::DRAWING_BOX * scale, model::DRAWING_BOX * scale}; }
        model::Pair operator()(const model::TextKind& text) const {
            // Tested first because pen text is measured from its strokes, whose layout is taken
            // unscaled at size 30; size 60 doubles it.
            if (text.font == PEN_FONT) {
                const auto laid = pen_font::pen_text_strokes(text.text);
                const float k = scale * text.size / 30.0f;
                return {laid->width * k, laid->height * k};
            }
            // Measuring at one fixed size and scaling the result keeps the box exactly
            // proportional to the text size.
            const paint::Vec2 size = gui.text_size_no_wrap(text.text, font_for_name(text.font, 64.0f));
            const float k = scale * text.size / 64.0f;
            // The minimum applies before scaling: text measuring 0 wide at size 32 and scale 1
            // gets 10 * 0.5 = 5 units.
            return {std::max(size.x, 10.0f) * k, std::max(size.y, 10.0f) * k};
        }
        model::Pair operator()(const model::ImageKind& k) const { return {k.w * scale, k.h * scale}; }
        model::Pair operator()(const model::VectorKind& k) const { return {k.w * scale, k.h * scale}; }
        model::Pair operator()(const model::WebKind& k) const { return {k.w * scale, k.h * scale}; }
    };
    // Visit needs an overload for every kind, so a new kind won't compile until it has a size
    // here.
    return std::visit(Visit{gui, scale}, element.kind);
}

model::Pair element_bounding_size(paint::PaintContext& gui, const model::Element& element) {
    const model::Pair size = element_size(gui, element);
    const float r = element.rotation * DEG_TO_RAD;
    const float c = std::fabs(std::cos(r));
    const float s = std::fabs(std::sin(r));
    // The absolute values keep both sides positive at any angle: 100 by 20 turned by 90 degrees
    // gives 20 by 100, and by 45 degrees about 85 by 85.
    return {c * size[0] + s * size[1], s * size[0] + c * size[1]};
}

}  // namespace ovrane::render

/*
 * Positions text and dashed strokes on a painter and prepares the context finished items are
 * painted with. The context does its texture lookups through callbacks that refer back to the
 * scene's textures, so it must not outlive them.
 */
#include "panels/canvas.hpp"

#include <cmath>

#include "render/picture_item.hpp"

namespace ovrane::panels {

void place_text(paint::Painter& painter, paint::Pos2 at, Align align, std::string text, const paint::FontId& font,
                paint::Color32 color) {
    auto galley = painter.ctx().layout_no_wrap(std::move(text), font, color);
    const paint::Vec2 size = galley->size;
    paint::Pos2 pos = at;
    // Each case shifts the box's top-left corner from `at`: a 40 by 10 box with RightCenter at
    // (100, 50) starts at (60, 45).
    switch (align) {
        case Align::LeftTop: break;
        case Align::Center: pos = at - size / 2.0f; break;
        case Align::RightCenter: pos = {at.x - size.x, at.y - size.y / 2.0f}; break;
        case Align::LeftCenter: pos = {at.x, at.y - size.y / 2.0f}; break;
        case Align::LeftBottom: pos = {at.x, at.y - size.y}; break;
    }
    painter.galley(pos, std::move(galley));
}

void dashed_line(paint::Painter& painter, paint::Pos2 a, paint::Pos2 b, float dash, float gap, paint::Stroke stroke) {
    const paint::Vec2 d = b - a;
    const float length = d.length();
    // Written as negations so that a NaN length or dash also returns. The loop below advances by
    // dash + gap, so that sum must be positive.
    if (!(length > 0.0f) || !std::isfinite(length) || !(dash > 0.0f)) return;
    const paint::Vec2 u = d / length;
    // The last dash is cut at b: length 10, dash 4 and gap 2 give 0–4 and 6–10, while length 8
    // ends with 6–8.
    for (float t = 0.0f; t < length; t += dash + gap)
        painter.line_segment(a + u * t, a + u * std::min(t + dash, length), stroke);
}

render::ItemPaintContext finished_item_context(const scene::SceneTextures& textures,
                                               const std::shared_ptr<paint::PaintContext>& gui,
                                               const model::Project& project) {
    render::ItemPaintContext ctx;
    ctx.rough = render::rough_strokes(project.texture, project.hand);
    ctx.gui = gui;
    ctx.picture_lookup = [&textures](std::string_view key) { return render::lookup_picture_texture(textures, key); };
    paint::PaintContext* context = gui.get();
    ctx.frame_texture = [&textures, context](std::string_view key, std::uint32_t w, std::uint32_t h, float frame) {
        return render::picture_texture(textures, *context, key, w, h, frame);
    };
    ctx.left_handed = project.left_handed;
    ctx.motion = project.motion;
    return ctx;
}

}  // namespace ovrane::panels

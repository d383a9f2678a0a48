/*
 * Turns each drawing call into one shape value and hands it to the paint context. Every call ends
 * in add(), which passes on the painter's layer and its clip as it stands at that moment. Only
 * text() needs more from the context, a layout, before it can record.
 */
#include "paint/painter.hpp"

namespace ovrane::paint {

// Keeps only a pointer, so the context must outlive this painter and its copies.
Painter::Painter(PaintContext& ctx, LayerId layer, Rect clip_rect) : ctx_(&ctx), layer_(layer), clip_(clip_rect) {}

Painter Painter::with_clip_rect(const Rect& rect) const {
    Painter p = *this;
    // Clips that don't meet give an inverted rectangle: x 0..10 with 20..30 leaves min 20, max 10,
    // which is_empty() reports as empty.
    p.clip_ = clip_.intersect(rect);
    return p;
}

void Painter::add(Shape shape) { ctx_->add_shape(layer_, clip_, std::move(shape)); }

void Painter::line_segment(Pos2 a, Pos2 b, Stroke stroke) { add(LineSegmentShape{{a, b}, stroke}); }

void Painter::line(std::vector<Pos2> points, Stroke stroke) {
    add(PathShape{std::move(points), false, Color32::transparent(), stroke});
}

void Painter::convex_polygon(std::vector<Pos2> points, Color32 fill, Stroke stroke) {
    add(PathShape{std::move(points), true, fill, stroke});
}

void Painter::circle(Pos2 center, float radius, Color32 fill, Stroke stroke) {
    add(CircleShape{center, radius, fill, stroke});
}

void Painter::circle_filled(Pos2 center, float radius, Color32 fill) { circle(center, radius, fill, Stroke{}); }

void Painter::circle_stroke(Pos2 center, float radius, Stroke stroke) {
    circle(center, radius, Color32::transparent(), stroke);
}

void Painter::rect(const Rect& r, Rounding rounding, Color32 fill, Stroke stroke) {
    RectShape s;
    s.rect = r;
    s.rounding = rounding;
    s.fill = fill;
    s.stroke = stroke;
    add(std::move(s));
}

void Painter::rect_filled(const Rect& r, Rounding rounding, Color32 fill) { rect(r, rounding, fill, Stroke{}); }

void Painter::rect_stroke(const Rect& r, Rounding rounding, Stroke stroke) {
    rect(r, rounding, Color32::transparent(), stroke);
}

void Painter::image(TextureId texture, const Rect& r, const Rect& uv, Color32 tint) {
    RectShape s;
    s.rect = r;
    // The tint travels as the fill colour; rounding and stroke keep RectShape's defaults.
    s.fill = tint;
    s.fill_texture_id = texture;
    s.uv = uv;
    add(std::move(s));
}

void Painter::mesh(Mesh m) { add(std::move(m)); }

void Painter::galley(Pos2 pos, std::shared_ptr<const Galley> galley, float angle, std::optional<Color32> color) {
    add(TextShape{pos, std::move(galley), angle, color});
}

Rect Painter::text(Pos2 pos, std::string text, const FontId& font, Color32 color) {
    auto g = ctx_->layout_no_wrap(std::move(text), font, color);
    // Must come before the move below, which leaves g null.
    Rect r = g->rect().translate(pos.to_vec2());
    galley(pos, std::move(g));
    return r;
}

}  // namespace ovrane::paint

#pragma once
// A painter records shapes into a layer of a context, clipped to a rectangle.
// It is a small value: copies paint into the same layer, and a clipped copy
// narrows only its own clip.
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "paint/context.hpp"
#include "paint/shapes.hpp"

namespace ovrane::paint {

class Painter {
public:
    Painter(PaintContext& ctx, LayerId layer, Rect clip_rect);

    PaintContext& ctx() const { return *ctx_; }
    LayerId layer() const { return layer_; }
    const Rect& clip_rect() const { return clip_; }
    void set_clip_rect(const Rect& clip) { clip_ = clip; }
    // A copy whose clip is this clip intersected with rect.
    Painter with_clip_rect(const Rect& rect) const;

    void add(Shape shape);
    void line_segment(Pos2 a, Pos2 b, Stroke stroke);
    // An open polyline.
    void line(std::vector<Pos2> points, Stroke stroke);
    // A closed path: fill (must be convex) and stroke.
    void convex_polygon(std::vector<Pos2> points, Color32 fill, Stroke stroke);
    void circle(Pos2 center, float radius, Color32 fill, Stroke stroke);
    void circle_filled(Pos2 center, float radius, Color32 fill);
    void circle_stroke(Pos2 center, float radius, Stroke stroke);
    void rect(const Rect& rect, Rounding rounding, Color32 fill, Stroke stroke);
    void rect_filled(const Rect& rect, Rounding rounding, Color32 fill);
    void rect_stroke(const Rect& rect, Rounding rounding, Stroke stroke);
    // A texture drawn into rect with the texture rectangle uv, times tint.
    void image(TextureId texture, const Rect& rect, const Rect& uv, Color32 tint);
    void mesh(Mesh mesh);
    // A laid-out text with its top-left at pos, turned by angle (radians)
    // about pos; color replaces the galley's colours when given.
    void galley(Pos2 pos, std::shared_ptr<const Galley> galley, float angle = 0.0f,
                std::optional<Color32> color = std::nullopt);
    // Lays out and paints one text without wrapping, its top-left at pos;
    // answers the laid-out rectangle.
    Rect text(Pos2 pos, std::string text, const FontId& font, Color32 color);

private:
    PaintContext* ctx_;
    LayerId layer_;
    Rect clip_;
};

}  // namespace ovrane::paint

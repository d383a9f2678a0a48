/*
 * Paints a catalogue drawing as far as its reveal has gone, and measures the box its ink may
 * reach. The strokes run first and the fills fade in after them, yet the fills are painted first
 * so that the ink lies on top. Painting and measuring look the drawing up in the same way and
 * share one helper for scale and stroke width, so the box follows the painted size. In the Draw
 * style, painting also leaves the pen's position in the pose.
 */
#include "render/drawing_item.hpp"

#include <algorithm>
#include <cmath>
#include <variant>

#include "library/drawing.hpp"
#include "render/board_item.hpp"
#include "render/strokes.hpp"

namespace ovrane::render {
namespace {

// The strokes take the first 82 % of the reveal, the fills the rest.
constexpr float STROKE_SHARE = 0.82f;
// How high the pen lifts between strokes, in drawing units.
constexpr float DRAWING_LIFT = 14.0f;
// Where the pen rests, at the drawing's lower right, once it is done.
constexpr library::Point REST_POINT{150.0f, 160.0f};

// The shape must hold at least one point, since the sums are divided by its size; both callers
// check this first.
library::Point mean_point(const library::Stroke& shape) {
    float x = 0.0f;
    float y = 0.0f;
    for (const library::Point& q : shape) {
        x += q.x;
        y += q.y;
    }
    const float n = static_cast<float>(shape.size());
    return {x / n, y / n};
}

// Every fill shape of at least three points as a triangle fan about its mean,
// all in one mesh.
void paint_fills(paint::Painter& painter, const library::Drawing& drawing, const PointMapper& map,
                 paint::Color32 color) {
    paint::Mesh mesh;
    for (const library::Stroke& shape : drawing.fills) {
        if (shape.size() < 3) continue;
        // The shapes share one vertex list, so a fan's indices count from the vertices already
        // there.
        const auto base = static_cast<std::uint32_t>(mesh.vertices.size());
        const auto n = static_cast<std::uint32_t>(shape.size());
        mesh.colored_vertex(map(mean_point(shape)), color);
        for (const library::Point& q : shape) mesh.colored_vertex(map(q), color);
        // With four points the mean is vertex base and the outline is base + 1 to base + 4: the
        // loop joins 1-2, 2-3 and 3-4, and the line after it closes the fan with 4-1.
        for (std::uint32_t i = 1; i < n; ++i) mesh.add_triangle(base, base + i, base + i + 1);
        mesh.add_triangle(base, base + n, base + 1);
    }
    if (!mesh.indices.empty()) painter.mesh(std::move(mesh));
}

// Screen points per drawing unit, and the stroke width in points.
struct DrawingScale {
    float k = 1.0f;
    float width = 1.0f;
};

// 200 drawing units span DRAWING_BOX board units at scale 1. The stroke thins with the view but
// stops at 1 point: with both scales 1 and a pixel scale of 0.2, 0.8 becomes 1.
DrawingScale drawing_scale(const BoardView& view, const model::Element& element, const ItemPose& pose) {
    const float s = view.pixel_scale();
    return {pose.scale * element.scale * model::DRAWING_BOX * s / 200.0f,
            std::max(pose.scale * element.scale * 4.0f * s, 1.0f)};
}

}  // namespace

paint::Rect drawing_item_bounds(const ItemPaintContext& ctx, const BoardView& view, const model::Element& element,
                                const ItemPose& pose, float rim) {
    const auto* kind = std::get_if<model::DrawingKind>(&element.kind);
    const library::Drawing* drawing = kind ? library::find_drawing(kind->name) : nullptr;
    if (drawing == nullptr || drawing->ink.empty()) return paint::Rect::nothing();
    const auto [k, width] = drawing_scale(view, element, pose);
    const paint::Rect points = mapped_box(map_drawing_point(pose.position, pose.rotation, k), drawing->ink);
    // Stroke 0's style stands for all strokes here, so a style whose reach grew from stroke to
    // stroke would leave this box.
    return points.expand(stroke_reach(drawing_stroke_style(ctx, width, k)(0), width) + rim);
}

bool paint_drawing_item(paint::Painter& painter, const ItemPaintContext& ctx, const BoardView& view,
                        const model::Element& element, ItemPose& pose, const paint::Rect& rect, paint::Color32 color,
                        float reveal, model::Reveal style, float p, float t) {
    (void)rect, (void)t;
    const auto* kind = std::get_if<model::DrawingKind>(&element.kind);
    const library::Drawing* drawing = kind ? library::find_drawing(kind->name) : nullptr;
    if (drawing == nullptr) return false;

    const auto [k, width] = drawing_scale(view, element, pose);
    const PointMapper map = map_drawing_point(pose.position, pose.rotation, k);
    const float f = reveal;
    const float stroke_progress = std::min(f / STROKE_SHARE, 1.0f);

    float q = 0.0f;
    if (element.fill) {
        // Stays 0 until the strokes are complete; a reveal of 0.91 gives 0.5, fills at half the
        // pose's opacity.
        q = f >= 1.0f ? 1.0f : std::clamp((f - STROKE_SHARE) / (1.0f - STROKE_SHARE), 0.0f, 1.0f);
        if (q > 0.0f) paint_fills(painter, *drawing, map, color_with_opacity(*element.fill, pose.opacity * q));
    }

    std::optional<paint::Pos2> tip =
        draw_strokes_partially(painter, drawing->strokes, drawing->pacing, map, stroke_progress, width, DRAWING_LIFT,
                               color, drawing_stroke_style(ctx, width, k));

    if (style == model::Reveal::Draw && p < 1.0f) {
        if (f < 1.0f && q > 0.0f && !drawing->fills.empty() && !drawing->fills.front().empty()) {
            // The hand scribbles over the first fill shape while it fills in.
            const library::Point c = mean_point(drawing->fills.front());
            // The tip swings up to 30 units either side of the shape's mean while it moves from 25
            // units above it to 25 below.
            tip = map({c.x + 30.0f * std::sin(40.0f * q), c.y + 50.0f * (q - 0.5f)});
        }
        // Before any ink shows, the pen waits where the first stroke will begin.
        if (f <= 0.0f) {
            tip = drawing->strokes.empty() || drawing->strokes.front().empty()
                      ? std::nullopt
                      : std::optional<paint::Pos2>(map(drawing->strokes.front().front()));
        }
        if (f >= 1.0f) tip = map(REST_POINT);
        // Assigned even when empty, which clears an earlier tip; with other styles, or once p
        // reaches 1, the field is left untouched.
        pose.pen_tip = tip;
    }
    return true;
}

}  // namespace ovrane::render

#include "render/emphasis_exit.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <variant>

#include "render/board_item.hpp"
#include "render/motion.hpp"
#include "render/strokes.hpp"

namespace ovrane::render {
namespace {

using model::Exit;
using paint::Pos2;
using paint::Rect;
using paint::Vec2;

constexpr float PI = std::numbers::pi_v<float>;

// The marks' point counts: a wavy underline, and a ring that runs on past a
// full turn so its ends overlap like a hand-drawn one.
constexpr std::size_t UNDERLINE_POINTS = 25;
constexpr std::size_t CIRCLE_POINTS = 61;

// The item's rotated bounding box about the pose position, grown by margin.
Rect rotated_box(const ItemPose& pose, float margin) {
    const float c = std::fabs(std::cos(pose.rotation));
    const float s = std::fabs(std::sin(pose.rotation));
    const float w = pose.size.x;
    const float h = pose.size.y;
    const Vec2 half{(c * w + s * h) / 2.0f, (s * w + c * h) / 2.0f};
    return Rect::from_min_max(pose.position - half, pose.position + half).expand(margin);
}

// Wiping away: the box shrinks toward the anchor's side, so that side goes
// last (the left when the anchor is centred).
Rect erase_clip(const ItemPose& pose, model::Pair anchor, float v) {
    const float d = smoothstep(v);
    Rect box = rotated_box(pose, 6.0f);
    const float ax = anchor[0] - 0.5f;
    const float ay = anchor[1] - 0.5f;
    const float w = box.width();
    const float h = box.height();
    if ((std::fabs(ax) < 0.05f && std::fabs(ay) < 0.05f) || (std::fabs(ax) >= std::fabs(ay) && ax >= 0.0f)) {
        box.min.x += d * w;
    } else if (std::fabs(ax) >= std::fabs(ay)) {
        box.max.x -= d * w;
    } else if (ay < 0.0f) {
        box.max.y -= d * h;
    } else {
        box.min.y += d * h;
    }
    return box;
}

}  // namespace

void apply_emphasis(ItemPose& pose, const ItemPaintContext& ctx, const model::Element& element, model::Reveal style,
                    float s, float t) {
    const bool drawn_by_hand = style == model::Reveal::Draw || style == model::Reveal::Stages;
    if (t >= 0.0f && t < 0.4f && drawn_by_hand && !std::holds_alternative<model::TextKind>(element.kind)) {
        pose.scale = 1.0f + std::sin(PI * t / 0.4f) * motion_amplitude(SETTLE_POP, ctx.motion);
    }
    if (!(t >= 0.0f)) return;
    switch (element.emphasis) {
        case model::Emphasis::Pulse:
            pose.scale *= 1.0f + 0.06f * std::sin(2.0f * PI * 1.1f * t);
            break;
        case model::Emphasis::Wiggle:
            pose.rotation += 0.06f * std::sin(11.0f * t) * std::max(std::exp(-0.6f * t), 0.25f);
            break;
        case model::Emphasis::Float:
            pose.position.y += 16.0f * s * std::sin(2.2f * t);
            break;
        case model::Emphasis::None:
        case model::Emphasis::Underline:
        case model::Emphasis::Circle:
        case model::Emphasis::Highlight:
            break;
    }
}

void paint_highlight_mark(paint::Painter& painter, const model::Element& element, const ItemPose& pose,
                          const Rect& rect, float s, float t) {
    if (element.emphasis != model::Emphasis::Highlight) return;
    const float h = t < 0.0f ? 1.0f : smoothstep(2.0f * t);
    if (!(h > 0.0f)) return;
    const float left = rect.min.x - 8.0f * s;
    const Rect mark = Rect::from_min_max({left, rect.min.y - 2.0f * s},
                                         {left + (rect.width() + 16.0f * s) * h, rect.max.y + 2.0f * s});
    const float radius = std::clamp(std::round(4.0f * s), 0.0f, 255.0f);
    const float alpha = std::clamp(pose.opacity * 150.0f, 0.0f, 255.0f);
    const paint::Color32 fill =
        paint::Color32::from_rgba_unmultiplied(HIGHLIGHTER_COLOR.r, HIGHLIGHTER_COLOR.g, HIGHLIGHTER_COLOR.b,
                                               static_cast<std::uint8_t>(alpha > 0.0f ? alpha : 0.0f));
    painter.rect_filled(mark, paint::Rounding::same(static_cast<std::uint8_t>(radius > 0.0f ? radius : 0.0f)), fill);
}

void paint_line_marks(paint::Painter& painter, const ItemPaintContext& ctx, const model::Element& element,
                      const ItemPose& pose, const Rect& rect, float s, float t) {
    const bool underline = element.emphasis == model::Emphasis::Underline;
    if (!underline && element.emphasis != model::Emphasis::Circle) return;
    const float u = t < 0.0f ? 1.0f : smoothstep(t / 0.7f);
    if (!(u > 0.0f)) return;

    const paint::Color32 color = color_with_opacity(MARK_COLOR, pose.opacity);
    const float width = std::max(5.0f * s, 1.5f);
    std::array<Pos2, CIRCLE_POINTS> points{};
    std::size_t n = 0;
    if (underline) {
        n = UNDERLINE_POINTS;
        for (std::size_t i = 0; i < n; ++i) {
            const float fi = static_cast<float>(i);
            points[i] = {rect.min.x + rect.width() * fi / 24.0f,
                         rect.max.y + s * (8.0f + 2.5f * std::sin(fi * PI / 8.0f) - fi / 6.0f)};
        }
    } else {
        n = CIRCLE_POINTS;
        const Rect ring = rect.expand(18.0f * s);
        const Pos2 c = ring.center();
        const float rx = ring.width() / 2.0f;
        const float ry = ring.height() / 2.0f;
        for (std::size_t i = 0; i < n; ++i) {
            const float theta = -0.75f * PI + static_cast<float>(i) * 2.16f * PI / 60.0f;
            const float wobble = 1.0f + 0.03f * std::sin(3.0f * theta);
            points[i] = {c.x + std::cos(theta) * rx * wobble, c.y + std::sin(theta) * ry * wobble};
        }
    }
    const float shown = std::ceil(static_cast<float>(n - 1) * u) + 1.0f;
    const std::size_t k = std::min(static_cast<std::size_t>(shown), n);

    StrokeStyle style;
    style.rough = ctx.rough;
    style.seed = ctx.wobble_tick * 31u + static_cast<std::uint32_t>(element.id);
    style.amplitude = 0.3f * width;
    style.wavelength = 40.0f * s;
    style.min_taper = 0.45f;
    style.taper_start = true;
    style.taper_end = u >= 1.0f;  // the growing end stays blunt
    paint_stroke(painter, std::span<const Pos2>(points.data(), k), color, style, width);
}

std::optional<Vec2> exit_direction(const model::Element& element, float rotation) {
    float angle = 0.0f;
    switch (element.exit) {
        case Exit::SlideOut: angle = PI; break;
        case Exit::SlideOutRight: angle = 0.0f; break;
        case Exit::SlideOutUp: angle = 1.5f * PI; break;
        case Exit::SlideOutDown: angle = 0.5f * PI; break;
        case Exit::SlideOutUpLeft: angle = 1.25f * PI; break;
        case Exit::SlideOutUpRight: angle = 1.75f * PI; break;
        case Exit::SlideOutDownLeft: angle = 0.75f * PI; break;
        case Exit::SlideOutDownRight: angle = 0.25f * PI; break;
        case Exit::SlideOutAngle: angle = element.exit_angle * DEG_TO_RAD; break;
        case Exit::TowardAnchor:
            return anchor_direction(element.anchor[0], element.anchor[1], rotation).value_or(Vec2{0.0f, 1.0f});
        case Exit::Stay:
        case Exit::FadeOut:
        case Exit::ShrinkOut:
        case Exit::Erase:
            return std::nullopt;
    }
    return Vec2{std::cos(angle), std::sin(angle)};
}

void apply_exit(ItemPose& pose, const ItemPaintContext& ctx, const BoardView& view, const model::Element& element,
                float e) {
    const float v = std::min(e, 1.0f);
    switch (element.exit) {
        case Exit::Stay:
            return;
        case Exit::FadeOut:
            pose.opacity *= 1.0f - smoothstep(v);
            return;
        case Exit::ShrinkOut:
            pose.scale *= std::max(1.0f - v * v * v, 0.01f);
            return;
        case Exit::Erase:
            pose.clip = erase_clip(pose, element.anchor, v);
            return;
        default:
            break;
    }
    const std::optional<Vec2> dir = exit_direction(element, pose.rotation);
    if (!dir) return;
    const float d = v * v * v + std::sin(-PI * std::min(e / 0.3f, 1.0f)) * motion_amplitude(EXIT_ANTICIPATION, ctx.motion);
    const float travel = view.rect.size().length() + pose.size.length();
    pose.position = pose.position + *dir * (travel * d);
}

}  // namespace ovrane::render

#include "render/emphasis_exit.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <span>
#include <variant>
#include <vector>

#include "model/emphasis_reach.hpp"
#include "render/board_item.hpp"
#include "render/motion.hpp"
#include "render/strokes.hpp"
#include "render/text_item.hpp"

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
constexpr std::size_t CIRCLE_POINTS = model::RING_POINTS;

// Under each line of a text of several lines the underline starts 0.2 of a
// row's height below the line's baseline (never lower than the underline's
// drop below the row): through the tails of the line's descenders and clear
// of the capitals of the line below.
constexpr float LINE_UNDERLINE_DROP = 0.2f;
using model::MARK_WOBBLE;
using model::RING_CLEARANCE;
using model::UNDERLINE_DROP;
using model::UNDERLINE_WAVE;
constexpr Vec2 HIGHLIGHT_OVERHANG{model::HIGHLIGHT_OVERHANG[0], model::HIGHLIGHT_OVERHANG[1]};

// Never thinner than 1.5 pixels.
float mark_width(float s) { return std::max(model::MARK_WIDTH * s, 1.5f); }

float ink_spread(float width) { return model::mark_ink_spread(width); }

Vec2 ring_radii(Vec2 half, float margin) {
    const model::Pair r = model::ring_radii({half.x, half.y}, margin);
    return Vec2{r[0], r[1]};
}

std::array<Pos2, CIRCLE_POINTS> ring_points(Pos2 c, Vec2 r) {
    std::array<Pos2, CIRCLE_POINTS> points{};
    const auto ring = model::ring_points({c.x, c.y}, {r.x, r.y});
    for (std::size_t i = 0; i < CIRCLE_POINTS; ++i) points[i] = Pos2{ring[i][0], ring[i][1]};
    return points;
}

// The part of the plane an item's letters may cover: `box` grown to the
// item's ink.
Rect ink_box(const model::Element& element, const Rect& box) {
    const Rect share = text_ink_extent(element);
    const auto at = [&](Pos2 q) { return Pos2{box.min.x + box.width() * q.x, box.min.y + box.height() * q.y}; };
    return Rect::from_min_max(at(share.min), at(share.max));
}

// Where one underline goes, in screen points: from `left` across `width`,
// starting at height `y`.
struct UnderlineSpan {
    float left = 0.0f;
    float width = 0.0f;
    float y = 0.0f;
};

// One underline below the item; below each line that holds any letters when
// the item is a text of several lines.
std::vector<UnderlineSpan> underline_spans(paint::PaintContext& gui, const model::Element& element, const Rect& rect,
                                           float s) {
    const std::vector<TextLine> lines = text_lines(gui, element);
    if (lines.size() < 2) return {UnderlineSpan{rect.min.x, rect.width(), rect.max.y + UNDERLINE_DROP * s}};
    std::vector<UnderlineSpan> spans;
    for (const TextLine& line : lines) {
        if (!(line.right > line.left)) continue;
        const float y = line.baseline + LINE_UNDERLINE_DROP * (line.bottom - line.top);
        const float bottom = rect.min.y + rect.height() * line.bottom;
        spans.push_back({rect.min.x + rect.width() * line.left, rect.width() * (line.right - line.left),
                         std::min(rect.min.y + rect.height() * y, bottom + UNDERLINE_DROP * s)});
    }
    return spans;
}

// The points of one wavy underline, drifting up as it goes.
std::array<Pos2, UNDERLINE_POINTS> underline_points(const UnderlineSpan& span, float s) {
    std::array<Pos2, UNDERLINE_POINTS> points{};
    for (std::size_t j = 0; j < UNDERLINE_POINTS; ++j) {
        const float fj = static_cast<float>(j);
        points[j] = {span.left + span.width * fj / 24.0f,
                     span.y + s * (UNDERLINE_WAVE * std::sin(fj * PI / 8.0f) - fj / 6.0f)};
    }
    return points;
}

// The ring round the whole item, its stroke clear of the item's corners.
std::array<Pos2, CIRCLE_POINTS> item_ring(const model::Element& element, const Rect& rect, float s) {
    const Rect ink = ink_box(element, rect);
    return ring_points(ink.center(), ring_radii(ink.size() / 2.0f, RING_CLEARANCE * s + ink_spread(mark_width(s))));
}

// The style of a mark's stroke: its wobble, wavelength and tapers.
StrokeStyle mark_style(const ItemPaintContext& ctx, const model::Element& element, float s) {
    const float width = mark_width(s);
    StrokeStyle style;
    style.rough = ctx.rough;
    style.seed = ctx.wobble_tick * 31u + static_cast<std::uint32_t>(element.id);
    style.amplitude = MARK_WOBBLE * width;
    style.wavelength = 40.0f * s;
    style.min_taper = 0.45f;
    style.taper_start = true;
    return style;
}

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
    const Vec2 over = HIGHLIGHT_OVERHANG * s;
    const float left = rect.min.x - over.x;
    const Rect mark = Rect::from_min_max({left, rect.min.y - over.y},
                                         {left + (rect.width() + 2.0f * over.x) * h, rect.max.y + over.y});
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
    const float width = mark_width(s);
    const StrokeStyle style = mark_style(ctx, element, s);
    // The first points of a mark drawn `shown` of the way; the growing end
    // stays blunt.
    const auto stroke = [&](std::span<const Pos2> points, float shown, std::uint32_t seed) {
        const std::size_t n = points.size();
        const float k = std::ceil(static_cast<float>(n - 1) * shown) + 1.0f;
        StrokeStyle line_style = style;
        line_style.seed += seed;
        line_style.taper_end = shown >= 1.0f;
        paint_stroke(painter, points.first(std::min(static_cast<std::size_t>(k), n)), color, line_style, width);
    };

    if (!underline) {
        stroke(item_ring(element, rect, s), u, 0u);
        return;
    }

    // The pen underlines line after line at an even pace.
    const std::vector<UnderlineSpan> spans = underline_spans(ctx.gui ? *ctx.gui : painter.ctx(), element, rect, s);
    float total = 0.0f;
    for (const UnderlineSpan& span : spans) total += span.width;
    float before = 0.0f;
    for (std::size_t i = 0; i < spans.size(); ++i) {
        const UnderlineSpan& span = spans[i];
        const float shown = u >= 1.0f ? 1.0f : std::clamp((u * total - before) / span.width, 0.0f, 1.0f);
        if (!(shown > 0.0f)) break;
        before += span.width;
        const std::array<Pos2, UNDERLINE_POINTS> points = underline_points(span, s);
        // A line's mark that can't reach the clip is not stroked: on a long
        // text, that is every line but the few in view.
        Rect reach = Rect::nothing();
        for (const Pos2& p : points) reach = reach.union_with(p);
        reach = reach.expand(stroke_reach(style, width));
        if (std::isfinite(reach.min.x + reach.min.y + reach.max.x + reach.max.y) && !reach.intersects(painter.clip_rect()))
            continue;
        stroke(points, shown, static_cast<std::uint32_t>(i) * 7717u);
    }
}

Rect mark_bounds(const ItemPaintContext& ctx, paint::PaintContext& gui, const model::Element& element,
                 const Rect& rect, float s, float rim) {
    const auto spread = [&](Rect points) {
        return points.expand(stroke_reach(mark_style(ctx, element, s), mark_width(s)) + rim);
    };
    Rect ink = Rect::nothing();
    switch (element.emphasis) {
        case model::Emphasis::Highlight: {
            const Vec2 over = HIGHLIGHT_OVERHANG * s;
            return Rect::from_min_max(rect.min - over, rect.max + over).expand(rim);
        }
        case model::Emphasis::Underline:
            for (const UnderlineSpan& span : underline_spans(gui, element, rect, s)) {
                for (const Pos2& q : underline_points(span, s)) ink = ink.union_with(q);
            }
            return spread(ink);
        case model::Emphasis::Circle:
            for (const Pos2& q : item_ring(element, rect, s)) ink = ink.union_with(q);
            return spread(ink);
        case model::Emphasis::None:
        case model::Emphasis::Pulse:
        case model::Emphasis::Wiggle:
        case model::Emphasis::Float:
            break;
    }
    return ink;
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

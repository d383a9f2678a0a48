/*
 * Turns one board item and its timeline values into a pose, skips it when none of it can be seen,
 * paints it and answers where the hand's pen is. The pose starts at the item's resting place; an
 * entrance or an emphasis changes it, an exit may add to that, and the pivot comes last. That one
 * pose then feeds the ink bounds, the content painter and the emphasis marks, so the visibility
 * test and the painting work from the same numbers.
 */
#include "render/board_item.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <variant>

#include "render/drawing_item.hpp"
#include "render/element_size.hpp"
#include "render/emphasis_exit.hpp"
#include "render/motion.hpp"
#include "render/picture_item.hpp"
#include "render/text_item.hpp"

namespace ovrane::render {
namespace {

using model::Reveal;
using paint::Pos2;
using paint::Rect;
using paint::Vec2;

constexpr float PI = std::numbers::pi_v<float>;

// The hand flies in over the first 8 % of a drawn entrance and leaves over
// the last 6 %.
constexpr float HAND_ARRIVES = 0.08f;
// What remains, 1 − 0.08 − 0.06 = 0.86, is the span in which the ink appears; apply_entrance holds
// it as a literal, so a change here must be made there too.
constexpr float HAND_LEAVES = 0.06f;

float screen_diagonal(const Rect& r) { return r.size().length(); }

// The wipe entrance: a clip growing across the item's rotated box from the
// anchor's side, the pen at its wavy edge.
void apply_wipe(ItemPose& pose, model::Pair anchor, float u) {
    // Half extents of the upright box around the turned item: 200 × 100 turned by 90° has c = 0
    // and s = 1, which gives half a size of 50 × 100.
    const float c = std::fabs(std::cos(pose.rotation));
    const float s = std::fabs(std::sin(pose.rotation));
    const float w = pose.size.x;
    const float h = pose.size.y;
    const Vec2 half{(c * w + s * h) / 2.0f, (c * h + s * w) / 2.0f};
    const Rect box = Rect::from_min_max(pose.position - half, pose.position + half).expand(4.0f);
    const float m = smoothstep(u);
    // The wobble slides just the pen along the edge, up to 0.3 of the box's extent from its
    // middle; the clip's own edge stays straight.
    const float wobble = 0.3f * std::sin(30.0f * u);
    const float ax = anchor[0] - 0.5f;
    const float ay = anchor[1] - 0.5f;

    enum class Way { LeftToRight, RightToLeft, TopToBottom, BottomToTop };
    Way way = Way::LeftToRight;
    // An anchor within 0.05 of the centre on both axes names no side. Otherwise the larger offset
    // decides, a tie going to the horizontal: anchor (1, 0.5) gives ax = 0.5 and wipes from the
    // right, (0.5, 0) gives ay = −0.5 and wipes from the top.
    if (std::fabs(ax) < 0.05f && std::fabs(ay) < 0.05f) {
        way = Way::LeftToRight;
    } else if (std::fabs(ax) >= std::fabs(ay)) {
        way = ax >= 0.0f ? Way::RightToLeft : Way::LeftToRight;
    } else {
        way = ay < 0.0f ? Way::TopToBottom : Way::BottomToTop;
    }

    const Pos2 mid = box.center();
    Pos2 edge;
    Rect clip = box;
    switch (way) {
        case Way::LeftToRight:
            edge = {box.min.x + m * box.width(), mid.y + wobble * box.height()};
            // The starting side lies one point outside the box, here and in the other directions,
            // so at m = 0 the clip is a sliver one point wide rather than empty.
            clip = Rect::from_min_max({box.min.x - 1.0f, box.min.y}, {edge.x, box.max.y});
            break;
        case Way::RightToLeft:
            edge = {box.max.x - m * box.width(), mid.y + wobble * box.height()};
            clip = Rect::from_min_max({edge.x, box.min.y}, {box.max.x + 1.0f, box.max.y});
            break;
        case Way::TopToBottom:
            edge = {mid.x + wobble * box.width(), box.min.y + m * box.height()};
            clip = Rect::from_min_max({box.min.x, box.min.y - 1.0f}, {box.max.x, edge.y});
            break;
        case Way::BottomToTop:
            edge = {mid.x + wobble * box.width(), box.max.y - m * box.height()};
            clip = Rect::from_min_max({box.min.x, edge.y}, {box.max.x, box.max.y + 1.0f});
            break;
    }
    pose.clip = clip;
    pose.pen_tip = edge;
}

// The carry entrance: the hand brings the item in from the side for 0.9 T
// seconds, lets go and leaves over 0.5 T.
void apply_carry(ItemPose& pose, const ItemPaintContext& ctx, const BoardView& view, const model::Element& element,
                 float u) {
    // Both phases scale with the drawing time, as 0.9 T + 0.5 T = 1.4 T. With 0.7 seconds T is
    // 0.5: the item lands at 0.45 and the hand is gone at 0.7. From 1.4 seconds on T stays at 1,
    // so in a longer entrance the item simply rests after 1.4.
    const float T = std::clamp(element.draw_secs / 1.4f, 0.05f, 1.0f);
    const float elapsed = element.draw_secs * u;
    const float a = elapsed / (0.9f * T);
    const float b = (elapsed - 0.9f * T) / (0.5f * T);
    const float w = pose.size.x;
    const float h = pose.size.y;
    const float dx = ctx.left_handed ? view.rect.min.x - pose.position.x - w : view.rect.max.x - pose.position.x + w;
    pose.position.x += (1.0f - settle_ease(ctx.motion, std::min(a, 1.0f))) * dx;
    const float leave = std::clamp(b, 0.0f, 1.0f);
    // The grip is taken from the position already moved above, so the hand travels with the item.
    // Once it has left, no pen tip is set here.
    if (leave < 1.0f) {
        const Pos2 hold = pose.position + Vec2{ctx.left_handed ? -0.42f * w : 0.42f * w, 0.22f * h};
        const Pos2 away = hand_exit_point(view.rect, ctx.left_handed);
        const float k = smoothstep(leave);
        pose.pen_tip = Pos2{(1.0f - k) * hold.x + k * away.x, (1.0f - k) * hold.y + k * away.y};
    }
}

// The item rectangle: upright, about the pose position, at the pose's scale.
Rect item_rect(const ItemPose& pose) { return Rect::from_center_size(pose.position, pose.size * pose.scale); }

// Whether ink bounded by `ink` misses `clip` for sure; a bound that is not a
// finite rectangle tells nothing.
bool lies_outside(const Rect& ink, const Rect& clip) {
    const bool finite = std::isfinite(ink.min.x) && std::isfinite(ink.min.y) && std::isfinite(ink.max.x) &&
                        std::isfinite(ink.max.y);
    return finite && !ink.intersects(clip);
}

}  // namespace

paint::Color32 color_with_opacity(model::Rgb rgb, float opacity) {
    // Testing `opacity > 0` sends NaN to 0 as well; std::clamp would pass it on to the integer
    // cast, where it has no defined result.
    const float o = opacity > 0.0f ? std::min(opacity, 1.0f) : 0.0f;
    const auto a = static_cast<std::uint8_t>(o * 255.0f);
    return paint::Color32::from_rgba_unmultiplied(rgb.r, rgb.g, rgb.b, a);
}

std::optional<Vec2> anchor_direction(float ax, float ay, float rotation) {
    const Vec2 v{ax - 0.5f, ay - 0.5f};
    const float len = v.length();
    // The negated comparison turns away a NaN length too, before the division by len.
    if (!(len >= 0.05f)) return std::nullopt;
    const Vec2 d = v / len;
    const float c = std::cos(rotation);
    const float s = std::sin(rotation);
    return Vec2{c * d.x - s * d.y, c * d.y + s * d.x};
}

Pos2 hand_exit_point(const Rect& screen, bool left_handed) {
    const float x = left_handed ? screen.min.x - 0.1f * screen.width() : screen.max.x + 0.1f * screen.width();
    return {x, screen.max.y + 0.2f * screen.height()};
}

// Stages stays as it is on the remaining kinds. Both item_pose and draw_board_item normalize the
// element's reveal; if just one did, the pose and the content painter could follow different
// styles.
Reveal normalized_reveal(Reveal reveal, const model::Kind& kind) {
    const bool drawing = std::holds_alternative<model::DrawingKind>(kind);
    const bool text = std::holds_alternative<model::TextKind>(kind);
    if (reveal == Reveal::Stages && (drawing || text)) return Reveal::Draw;
    if (!text && (reveal == Reveal::Typewriter || reveal == Reveal::WordByWord || reveal == Reveal::Cascade)) {
        return Reveal::Wipe;
    }
    return reveal;
}

ItemPose start_pose(paint::PaintContext& gui, const BoardView& view, const model::Element& element) {
    const float s = view.pixel_scale();
    const model::Pair natural = element_size(gui, element);
    ItemPose pose;
    pose.position = view.to_screen(element.pos);
    pose.rotation = element.rotation * DEG_TO_RAD;
    // An entrance may animate rotation, while base_rotation keeps the item's own angle;
    // apply_pivot reads the turn from their difference.
    pose.base_rotation = pose.rotation;
    pose.size = {natural[0] * s, natural[1] * s};
    return pose;
}

void apply_entrance(ItemPose& pose, const ItemPaintContext& ctx, const BoardView& view,
                    const model::Element& element, Reveal style, bool hand, float p) {
    const float u = std::min(p, 1.0f);
    const float w = pose.size.x;
    const float h = pose.size.y;
    const Rect& screen = view.rect;
    const float settle = settle_ease(ctx.motion, u);
    switch (style) {
        case Reveal::Draw:
        case Reveal::Stages:
            // With a hand the ink waits until the hand has arrived and is complete before it
            // leaves: p = 0.08 gives 0, p = 0.51 gives 0.5 and p = 0.94 gives 1.
            pose.reveal = hand ? std::clamp((p - HAND_ARRIVES) / 0.86f, 0.0f, 1.0f) : u;
            break;
        case Reveal::Typewriter:
        case Reveal::WordByWord:
        case Reveal::Cascade:
            pose.reveal = u;
            break;
        case Reveal::Fade:
        case Reveal::Glide:
            pose.opacity = smoothstep(u);
            break;
        case Reveal::MoveIn:
            pose.position.y += (screen.max.y - pose.position.y + h) * (1.0f - settle);
            pose.pen_tip = pose.position + Vec2{0.15f * w, 0.35f * h};
            break;
        case Reveal::SlideDown:
            pose.position.y += (screen.min.y - pose.position.y - h) * (1.0f - settle);
            break;
        case Reveal::FromLeft:
            pose.position.x += (screen.min.x - pose.position.x - w) * (1.0f - settle);
            break;
        case Reveal::FromRight:
            pose.position.x += (screen.max.x - pose.position.x + w) * (1.0f - settle);
            break;
        case Reveal::ZoomIn:
            // A damped swing about 1: it starts at 0, raised to 0.01 so the item keeps a size,
            // peaks near 1.14 at u ≈ 0.23 and settles. The factor 1 − u makes it end without a
            // jump.
            pose.scale = u >= 1.0f ? 1.0f
                                   : std::max(1.0f - std::cos(11.0f * u) * std::exp(-6.5f * u) * (1.0f - u), 0.01f);
            pose.opacity = std::min(2.0f * u, 1.0f);
            break;
        case Reveal::Pop: {
            const float c = u - 1.0f;
            pose.scale = std::max(1.0f + 2.70158f * c * c * c + 1.70158f * c * c, 0.01f);
            pose.opacity = std::min(3.0f * u, 1.0f);
            break;
        }
        case Reveal::Spin: {
            const float r = 1.0f - u;
            pose.scale = std::max(settle, 0.01f);
            // One full turn is unwound, fast at first: r to the fifth is 1 at the start and 1/32
            // halfway, which leaves 11.25°.
            pose.rotation = pose.base_rotation - 2.0f * PI * (r * r * r * r * r);
            pose.opacity = std::min(2.0f * u, 1.0f);
            break;
        }
        case Reveal::Wipe:
            apply_wipe(pose, element.anchor, u);
            break;
        case Reveal::Instant:
            break;
        case Reveal::FromAnchor: {
            const Vec2 dir =
                anchor_direction(element.anchor[0], element.anchor[1], pose.base_rotation).value_or(Vec2{0.0f, 1.0f});
            // Screen diagonal plus item diagonal: a centre moved that far from a resting place on
            // the screen puts the whole item out of view, whatever the direction.
            const float travel = screen_diagonal(screen) + Vec2{w, h}.length();
            pose.position = pose.position + dir * (travel * (1.0f - settle));
            break;
        }
        case Reveal::Carry:
            apply_carry(pose, ctx, view, element, u);
            break;
    }
}

// Scaling works about the pose position, so that position moves to keep the anchor point still.
// With the anchor at (0, 0.5), an unturned 200 × 100 item at (500, 300) and scale 0.5, the pivot
// is (400, 300), the arm shrinks from 100 to 50 and the centre goes to (450, 300); the left edge
// is still at 400. A second call would shift it again, since scale and rotation stay in the pose.
void apply_pivot(ItemPose& pose, model::Pair anchor) {
    const bool turned = std::fabs(pose.rotation - pose.base_rotation) > 0.00001f;
    const bool scaled = std::fabs(pose.scale - 1.0f) > 0.0001f;
    if (!turned && !scaled) return;
    const Vec2 o{(anchor[0] - 0.5f) * pose.size.x, (anchor[1] - 0.5f) * pose.size.y};
    if (!(o.length() > 0.01f)) return;
    const Pos2 pivot = pose.position + paint::Rot2::from_angle(pose.base_rotation) * o;
    const Vec2 arm = paint::Rot2::from_angle(pose.rotation - pose.base_rotation) * (pose.position - pivot);
    pose.position = pivot + arm * pose.scale;
}

// Either the emphasis or the entrance acts, and an exit can overlap an unfinished entrance. The
// pivot must follow them, because it works from the final scale and rotation.
ItemPose item_pose(paint::PaintContext& gui, const ItemPaintContext& ctx, const BoardView& view,
                   const model::Element& element, bool hand, float p, float e, float t) {
    ItemPose pose = start_pose(gui, view, element);
    const Reveal style = normalized_reveal(element.reveal, element.kind);
    if (p >= 1.0f) {
        apply_emphasis(pose, ctx, element, style, view.pixel_scale(), t);
    } else {
        apply_entrance(pose, ctx, view, element, style, hand, p);
    }
    if (e > 0.0f) apply_exit(pose, ctx, view, element, e);
    apply_pivot(pose, element.anchor);
    return pose;
}

// draw_board_item leaves out an item on the strength of this rectangle, so a new mark or a wider
// stroke has to be counted here, or an item still partly in view would vanish. Emphasis marks join
// at p ≥ 1, the same condition under which they are painted.
Rect item_ink_bounds(paint::PaintContext& gui, const ItemPaintContext& ctx, const BoardView& view,
                     const model::Element& element, const ItemPose& pose, float p) {
    const float rim = pixel_rim(gui.pixels_per_point());
    const Rect rect = item_rect(pose);
    Rect ink = Rect::nothing();
    if (std::holds_alternative<model::DrawingKind>(element.kind)) {
        ink = drawing_item_bounds(ctx, view, element, pose, rim);
    } else if (std::holds_alternative<model::TextKind>(element.kind)) {
        ink = text_item_bounds(gui, ctx, view, element, pose, rim);
    } else {
        ink = picture_item_bounds(gui, view, element, pose, rect, rim);
    }
    if (p >= 1.0f) ink = ink.union_with(mark_bounds(ctx, gui, element, rect, view.pixel_scale(), rim));
    return ink;
}

std::optional<Pos2> draw_board_item(paint::Painter& painter, const ItemPaintContext& ctx, const BoardView& view,
                                    const model::Element& element, bool hand, float p, float e, float t) {
    if (!(p > 0.0f) || e >= 1.0f) return std::nullopt;

    paint::PaintContext& gui = ctx.gui ? *ctx.gui : painter.ctx();
    const float s = view.pixel_scale();
    ItemPose pose = item_pose(gui, ctx, view, element, hand, p, e, t);
    const Reveal style = normalized_reveal(element.reveal, element.kind);

    paint::Painter item_painter = pose.clip ? painter.with_clip_rect(*pose.clip) : painter;
    // An item whose ink lies wholly outside the clip is not painted: what it
    // would cost (its shapes, text layouts and picture frames) would all be
    // clipped away. One the hand is drawing is painted for its pen tip, which
    // the hand follows into the view.
    const bool drawn_by_hand = hand && p < 1.0f;
    if (!drawn_by_hand && lies_outside(item_ink_bounds(gui, ctx, view, element, pose, p), item_painter.clip_rect())) {
        return std::nullopt;
    }
    const paint::Color32 color = color_with_opacity(element.color, pose.opacity);
    const Rect rect = item_rect(pose);

    // Painted before the content so that it lies beneath; the line marks come after the content
    // and lie on top.
    if (p >= 1.0f) paint_highlight_mark(item_painter, element, pose, rect, s, t);

    const float f = pose.reveal;
    bool shown = true;
    if (std::holds_alternative<model::DrawingKind>(element.kind)) {
        shown = paint_drawing_item(item_painter, ctx, view, element, pose, rect, color, f, style, p, t);
    } else if (std::holds_alternative<model::TextKind>(element.kind)) {
        shown = paint_text_item(item_painter, ctx, view, element, pose, rect, color, f, style, p, t);
    } else {
        shown = paint_picture_item(item_painter, ctx, view, element, pose, rect, color, f, style, p, t);
    }
    if (!shown) return std::nullopt;

    if (p >= 1.0f) {
        paint_line_marks(item_painter, ctx, element, pose, rect, s, t);
        return std::nullopt;
    }
    if (!hand) return std::nullopt;
    if ((style == Reveal::Draw || style == Reveal::Stages) && pose.pen_tip) {
        // How near the hand is to the pen tip: p = 0.04 gives 0.5 as it flies in, p from 0.08 to
        // 0.94 gives 1, and p = 0.97 gives 0.5 again as it leaves.
        const float a = std::clamp(std::min({p / HAND_ARRIVES, 1.0f, (1.0f - p) / HAND_LEAVES}), 0.0f, 1.0f);
        const float k = smoothstep(a);
        const Pos2 away = hand_exit_point(view.rect, ctx.left_handed);
        const Pos2 tip = *pose.pen_tip;
        return Pos2{away.x + k * (tip.x - away.x), away.y + k * (tip.y - away.y)};
    }
    // These tips need no further blending: a carry, for one, has already led its own to the exit
    // point.
    return pose.pen_tip;
}

}  // namespace ovrane::render

#pragma once
// The drawing hand: the hand that holds the pen at the pen tip of the item
// being drawn. `paint_hand` picks the look (the classic hand drawn from
// polygons, an ellipse and capsules; the shaded hand; a gallery picture; the
// user's own picture) and paints it once per frame, above the items.
//
// Hand geometry is given in hand units: a point (a, b) lies a units along the
// arm, away from the pen tip, and b units across it; the tip is (0, 0). The
// pen runs along a from 0 to about 190, the palm sits near a = 122 and the
// forearm runs out to a = 1200, well off the screen.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "model/element.hpp"
#include "model/options.hpp"
#include "model/project.hpp"
#include "paint/color.hpp"
#include "paint/context.hpp"
#include "paint/geometry.hpp"
#include "paint/painter.hpp"
#include "scene/scene_textures.hpp"

namespace ovrane::render {

// What the hand painters read for one frame.
struct HandStyle {
    float t = 0.0f;                 // seconds; drives the idle sway
    model::Rgb skin{240, 200, 170};
    model::Pen pen = model::Pen::Marker;
    model::HandLook look = model::HandLook::Asset;
    model::Sleeve sleeve = model::Sleeve::BlueShirt;
    bool left_handed = false;
    bool hand_shadow = true;
};

// A point in hand units: (along the arm, across it).
struct HandPoint {
    float a = 0.0f;
    float b = 0.0f;
};

// The mapping of hand units to screen points for one layer. A left hand is
// the mirror image about the vertical line through the tip.
struct HandFrame {
    paint::Pos2 tip;
    paint::Vec2 axis{1.0f, 0.0f};  // R: along the arm, unit length
    paint::Vec2 side{0.0f, 1.0f};  // S: across the arm, unit length
    float scale = 1.0f;            // points per hand unit
    bool left_handed = false;

    paint::Pos2 map(HandPoint p) const {
        const float dx = scale * (p.a * axis.x + p.b * side.x);
        const float dy = scale * (p.a * axis.y + p.b * side.y);
        return {left_handed ? tip.x - dx : tip.x + dx, tip.y + dy};
    }
};

// The forearm is drawn out to a = 1200 hand units, which leaves the frame in
// most views; `arm_reach` is how far (in hand units, never less than 1200)
// it must run from `frame`'s tip for both corners of its end, `half_width`
// units either side of its axis, to lie beyond the edge of `clip` it heads
// to, so no cut end of the arm ever shows.
inline constexpr float HAND_ARM_END = 1200.0f;
float arm_reach(const HandFrame& frame, const paint::Rect& clip, float half_width);

// The point at `a` units along the line through `from` and `to`.
HandPoint point_along(HandPoint from, HandPoint to, float a);

// The frame of a hand at `tip` whose arm leaves the tip towards the lower
// right (lower left for a left hand), turned by `sway` radians.
HandFrame sway_hand_frame(paint::Pos2 tip, float scale, float sway, bool left_handed);

// The idle sway of the classic hand, in radians, at time t.
float classic_hand_sway(float t);

// The style of one frame of a project.
HandStyle hand_style(const model::Project& project, float t);

// Paints the project's hand with its pen tip at `tip` (screen points).
// `scale` is points per hand unit before the project's hand size; t is the
// time in seconds. The picture looks add to the textures' painting caches.
void paint_hand(const scene::SceneTextures& textures, paint::PaintContext& ctx, paint::Painter& painter,
                const model::Project& project, paint::Pos2 tip, float scale, float t);

// The classic hand with its shadows; s is points per hand unit.
void draw_classic_hand(paint::Painter& painter, const HandStyle& style, paint::Pos2 tip, float s);
// One layer of the classic hand; `override_color` flattens every part into
// one colour (shadow layers).
void draw_classic_hand_layer(paint::Painter& painter, const HandStyle& style,
                             std::optional<paint::Color32> override_color, paint::Pos2 tip, float s);

std::vector<paint::Pos2> transform_hand_points(const HandFrame& frame, std::span<const HandPoint> points);
// Points of an ellipse in hand units: step i (first_step <= i < end_step) at
// the angle i/32 of a full turn.
std::vector<paint::Pos2> hand_ellipse_points(const HandFrame& frame, HandPoint centre, HandPoint radii,
                                             int first_step, int end_step);
// A capsule between two hand points, radius r hand units, with an outline
// 1.5 hand units wide.
void draw_finger(paint::Painter& painter, const HandFrame& frame, paint::Color32 fill, paint::Color32 outline,
                 HandPoint from, HandPoint to, float r);

// A colour t of the way from a to b (b's alpha is not used; see the .cpp).
paint::Color32 mix_colors(paint::Color32 a, paint::Color32 b, float t);

// The texture edge in pixels for a picture drawn `length` points long at
// `pixels_per_point`: a multiple of 32 from 64 to 1536.
std::uint32_t hand_texture_size(float length, float pixels_per_point);

// The frame of an SVG or Lottie hand picture shown at time t: 0 for a still
// picture; else t times the picture's rate (frames / duration, or 30 a
// second when the duration is unknown), floored and wrapped around the frame
// count.
float hand_picture_frame(const scene::VectorPictureInfo& info, float t);

// An opaque colour from a project colour, and a skin colour with each
// channel multiplied by k (truncated, clamped).
paint::Color32 opaque(model::Rgb c);
paint::Color32 scaled_skin(model::Rgb skin, float kr, float kg, float kb);

}  // namespace ovrane::render

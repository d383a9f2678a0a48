/*
 * Draws the hand at the pen tip, either from polygons, ellipses and capsules given in hand units
 * or as a textured picture. `paint_hand` clamps the size, gathers a `HandStyle` for the time t and
 * branches on the look; the asset and photo branches try to get a texture first and end in the
 * classic hand when there is none. A layer of the classic hand is painted back to front through a
 * single `HandFrame`, so its shadows are the same layer shifted and flattened to one colour. What
 * is learnt about vector pictures is kept in the `SceneTextures` passed in, which is written to
 * although it is const here.
 */
#include "render/hand.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "foundation/unicode.hpp"
#include "render/hand_gallery.hpp"
#include "render/picture_item.hpp"
#include "render/shaded_hand.hpp"
#include "thorvg/vector_picture.hpp"

namespace ovrane::render {

namespace {

using paint::Color32;
using paint::Pos2;
using paint::Vec2;

// The first test is a negation so that NaN fails it and gives 0; converting NaN or a value out of
// range to a byte would be undefined. Fractions are cut off, not rounded: 57.9 gives 57.
std::uint8_t clamp_byte(float v) {
    if (!(v > 0.0f)) return 0;
    if (v >= 255.0f) return 255;
    return std::uint8_t(v);
}

// A polygon of the classic hand: its points in hand units and its colour.
struct HandPolygon {
    // Five corners are needed for the brush pen's nib. Parts with fewer leave the rest at (0, 0),
    // and `count` must match the corners given, or those zeros would join the outline.
    HandPoint corners[5];
    std::size_t count = 0;
    Color32 color;

    // The span looks into this object, so it must not outlive it; the tables below last as long as
    // the program.
    std::span<const HandPoint> points() const { return {corners, count}; }
};

// The pen polygons of the classic hand, drawn in this order.
const HandPolygon MARKER_POLYGONS[] = {
    {{{0, 0}, {16, -6}, {16, 6}}, 3, Color32::from_rgb(25, 25, 30)},
    {{{16, -9}, {34, -10}, {34, 10}, {16, 9}}, 4, Color32::from_rgb(40, 40, 48)},
    {{{34, -10}, {175, -10}, {175, 10}, {34, 10}}, 4, Color32::from_rgb(235, 235, 240)},
    {{{34, -10}, {175, -10}, {175, -6}, {34, -6}}, 4, Color32::from_rgb(200, 200, 210)},
    {{{150, -11}, {178, -11}, {178, 11}, {150, 11}}, 4, Color32::from_rgb(40, 40, 48)},
};
// The fourth part, a darker band from b = -3 to 3, lies inside the third and shows only because it
// is drawn after it.
const HandPolygon PENCIL_POLYGONS[] = {
    {{{0, 0}, {9, -3}, {9, 3}}, 3, Color32::from_rgb(50, 50, 55)},
    {{{9, -3}, {30, -9}, {30, 9}, {9, 3}}, 4, Color32::from_rgb(232, 196, 150)},
    {{{30, -9}, {165, -9}, {165, 9}, {30, 9}}, 4, Color32::from_rgb(250, 200, 40)},
    {{{30, -3}, {165, -3}, {165, 3}, {30, 3}}, 4, Color32::from_rgb(232, 180, 30)},
    {{{165, -9}, {178, -9}, {178, 9}, {165, 9}}, 4, Color32::from_rgb(170, 170, 175)},
    {{{178, -9}, {192, -9}, {192, 9}, {178, 9}}, 4, Color32::from_rgb(240, 140, 150)},
};
// The stick ends at a = 84, while the other pens run on to between 176 and 192. Its shaded strip
// along the b = -8 edge again has to follow the body it lies on.
const HandPolygon CHALK_POLYGONS[] = {
    {{{0, -3}, {10, -8}, {10, 8}, {2, 4}}, 4, Color32::from_rgb(228, 226, 218)},
    {{{10, -8}, {84, -8}, {84, 8}, {10, 8}}, 4, Color32::from_rgb(246, 244, 236)},
    {{{10, -8}, {84, -8}, {84, -4}, {10, -4}}, 4, Color32::from_rgb(226, 224, 216)},
};
// The last part reaches to 8.5 on both sides where the body stops at 8, so it stands out from the
// barrel by half a unit like a ring.
const HandPolygon BRUSH_PEN_POLYGONS[] = {
    {{{0, 0}, {10, -3}, {24, -6}, {24, 6}, {10, 3}}, 5, Color32::from_rgb(20, 20, 24)},
    {{{24, -8}, {176, -8}, {176, 8}, {24, 8}}, 4, Color32::from_rgb(30, 30, 36)},
    {{{24, -8}, {176, -8}, {176, -4}, {24, -4}}, 4, Color32::from_rgb(70, 70, 80)},
    {{{70, -8.5f}, {77, -8.5f}, {77, 8.5f}, {70, 8.5f}}, 4, Color32::from_rgb(210, 170, 70)},
};

// The spans refer to the constant tables above, so nothing is copied. `Pen::None` gives an empty
// span, over which the caller's loop draws nothing.
std::span<const HandPolygon> classic_pen_polygons(model::Pen pen) {
    switch (pen) {
        case model::Pen::Marker: return MARKER_POLYGONS;
        case model::Pen::Pencil: return PENCIL_POLYGONS;
        case model::Pen::Chalk: return CHALK_POLYGONS;
        case model::Pen::BrushPen: return BRUSH_PEN_POLYGONS;
        case model::Pen::None: break;
    }
    return {};
}

// A filled polygon without outline. The points of a left hand are mirrored,
// which turns their winding; reversing them keeps it.
void fill_hand_polygon(paint::Painter& painter, const HandFrame& frame, std::span<const HandPoint> points,
                       Color32 color) {
    std::vector<Pos2> pts = transform_hand_points(frame, points);
    if (frame.left_handed) std::reverse(pts.begin(), pts.end());
    painter.convex_polygon(std::move(pts), color, paint::Stroke{});
}

// Lets the corners be written as a brace list in the call. The list's storage lasts until the call
// returns, and by then the points have been mapped into a vector of their own.
void fill_hand_polygon(paint::Painter& painter, const HandFrame& frame, std::initializer_list<HandPoint> points,
                       Color32 color) {
    fill_hand_polygon(painter, frame, std::span<const HandPoint>(points.begin(), points.size()), color);
}

// A band of the forearm from its near corners to its drawn end, run on at
// the end's width out to `reach` when that lies further.
std::vector<HandPoint> arm_polygon(HandPoint near_top, HandPoint end_top, HandPoint end_bottom, HandPoint near_bottom,
                                   float reach) {
    // Only the upper end corner is compared, so both end corners must have the same a. With ends
    // at (1200, -64) and (1200, 64) and a reach of 1500, the corners (1500, -64) and (1500, 64)
    // are put between them, which carries the band on without widening it further. Written as a
    // negation, the test keeps the four drawn corners for a NaN reach too.
    if (!(reach > end_top.a)) return {near_top, end_top, end_bottom, near_bottom};
    return {near_top, end_top, {reach, end_top.b}, {reach, end_bottom.b}, end_bottom, near_bottom};
}

// Takes points already mapped to the screen, unlike `fill_hand_polygon`, and reverses them for a
// left hand for the same reason.
void fill_ring(paint::Painter& painter, std::vector<Pos2> pts, bool left_handed, Color32 color) {
    if (left_handed) std::reverse(pts.begin(), pts.end());
    painter.convex_polygon(std::move(pts), color, paint::Stroke{});
}

struct SleeveColors {
    Color32 sleeve;
    Color32 cuff;
};

// An empty result means a bare arm, for which the caller leaves out both sleeve and cuff. Most
// cuffs are the sleeve a fifth of the way to black: the blue shirt's 74 becomes 59.2, cut to 59.
// The suit has a light cuff of its own instead.
std::optional<SleeveColors> classic_sleeve_colors(model::Sleeve sleeve) {
    const Color32 black = Color32::black();
    switch (sleeve) {
        case model::Sleeve::BlueShirt: {
            const Color32 c = Color32::from_rgb(74, 116, 178);
            return SleeveColors{c, mix_colors(c, black, 0.2f)};
        }
        case model::Sleeve::WhiteShirt: {
            const Color32 c = Color32::from_rgb(240, 242, 246);
            return SleeveColors{c, mix_colors(c, black, 0.2f)};
        }
        case model::Sleeve::Suit: return SleeveColors{Color32::from_rgb(44, 50, 66), Color32::from_rgb(240, 242, 246)};
        case model::Sleeve::Hoodie: {
            const Color32 c = Color32::from_rgb(124, 128, 136);
            return SleeveColors{c, mix_colors(c, black, 0.2f)};
        }
        case model::Sleeve::BareArm: break;
    }
    return std::nullopt;
}

}  // namespace

paint::Color32 opaque(model::Rgb c) { return Color32::from_rgb(c.r, c.g, c.b); }

// Separate factors let a shade change its hue as well as its brightness. The classic outline keeps
// 0.78 of the red but 0.70 of the blue, so a red of 240 becomes 187.
paint::Color32 scaled_skin(model::Rgb skin, float kr, float kg, float kb) {
    return Color32::from_rgb(clamp_byte(float(skin.r) * kr), clamp_byte(float(skin.g) * kg),
                             clamp_byte(float(skin.b) * kb));
}

// The alpha moves from a's towards 255 whatever b's alpha is: from 100, t = 0.5 gives 177.5, cut
// to 177. t itself is not clamped, only the bytes that come out.
paint::Color32 mix_colors(paint::Color32 a, paint::Color32 b, float t) {
    const std::uint8_t alpha = clamp_byte(float(a.a) + (255.0f - float(a.a)) * t);
    if (alpha == 0) return Color32::transparent();
    const std::uint8_t r = clamp_byte(float(a.r) + (float(b.r) - float(a.r)) * t);
    const std::uint8_t g = clamp_byte(float(a.g) + (float(b.g) - float(a.g)) * t);
    const std::uint8_t bl = clamp_byte(float(a.b) + (float(b.b) - float(a.b)) * t);
    if (alpha == 255) return Color32::from_rgb(r, g, bl);
    return Color32::from_rgba_unmultiplied(r, g, bl, alpha);
}

// Rounding up in steps of 32 means that small changes of length or zoom mostly ask for the same
// size again. 500 points at 1.5 pixels per point are 750 pixels, or 23.4 steps, taken as 24, which
// gives 768.
std::uint32_t hand_texture_size(float length, float pixels_per_point) {
    const float cells = std::ceil(length * pixels_per_point / 32.0f);
    std::uint64_t n = 0;
    // Tested before the conversion, because a float too large for the integer type would make it
    // undefined. A NaN fails both tests, leaves n at 0 and ends as 64. In 64 bits, 32 * n cannot
    // overflow.
    if (cells >= float(std::numeric_limits<std::uint32_t>::max())) {
        n = std::numeric_limits<std::uint32_t>::max();
    } else if (cells > 0.0f) {
        n = std::uint64_t(cells);
    }
    const std::uint64_t size = 32 * n;
    if (size < 65) return 64;
    if (size > 1536) return 1536;
    return std::uint32_t(size);
}

// For t >= 0 the result lies from 0 to below the frame count. 60 frames over 2 seconds play at 30
// a second, so t = 2.5 gives frame 75, wrapped to 15. The first test also keeps `fmod` from
// dividing by zero.
float hand_picture_frame(const scene::VectorPictureInfo& info, float t) {
    if (!(info.frames > 0.0f)) return 0.0f;
    const float rate = info.duration > 0.0f ? info.frames / info.duration : 30.0f;
    return std::fmod(std::floor(t * rate), info.frames);
}

// At rest the arm points about 58.5 degrees below the horizontal, to the right. As y grows
// downwards, a positive sway turns it clockwise on the screen. The side axis is the arm's axis
// turned by a quarter, so both keep unit length. A left hand gets the same axes; `HandFrame::map`
// mirrors the finished offset, and with it the sway.
HandFrame sway_hand_frame(paint::Pos2 tip, float scale, float sway, bool left_handed) {
    const Vec2 d = Vec2{0.52f, 0.85f}.normalized();
    const float c = std::cos(sway);
    const float s = std::sin(sway);
    const Vec2 r{d.x * c - d.y * s, d.x * s + d.y * c};
    return HandFrame{tip, r, Vec2{-r.y, r.x}, scale, left_handed};
}

// The two amplitudes add up to at most 0.042 radians, about 2.4 degrees either way.
float classic_hand_sway(float t) { return 0.03f * std::sin(1.7f * t) + 0.012f * std::sin(4.3f * t); }

// The values are matched to the fields of `HandStyle` by position. The two flags at the end have
// the same type, so swapping them would still compile.
HandStyle hand_style(const model::Project& project, float t) {
    return HandStyle{t,
                     project.skin,
                     project.hand,
                     project.hand_look,
                     project.sleeve,
                     project.left_handed,
                     project.hand_shadow};
}

// Takes its directions from mapped points rather than from the frame's axes, so scale and
// mirroring are already in them: `along` and `across` are screen points per hand unit. With the
// tip at x = 300, a right edge at 1920, along.x 0.5, across.x 0.866 and a half width of 92, the
// length needed is (1620 + 79.7 + 4) / 0.5, about 3407 units.
float arm_reach(const HandFrame& frame, const paint::Rect& clip, float half_width) {
    const Pos2 tip = frame.map({0.0f, 0.0f});
    const Vec2 along = frame.map({1.0f, 0.0f}) - tip;
    const Vec2 across = frame.map({0.0f, 1.0f}) - tip;
    // Past the edge by a few points, so the feathered rim stays outside too.
    constexpr float kBeyond = 4.0f;
    float needed = std::numeric_limits<float>::infinity();
    // Only the edge the arm heads to can bound it: right or lower for a positive step, left or
    // upper for a negative one, none for zero. The smaller result wins, because an end that is
    // past one edge is out of view whatever the other axis does. `spread` is how far the end's
    // corners stick out from its middle on this axis.
    const auto edge = [&](float from, float step, float spread, float low, float high) {
        if (step > 0.0f) needed = std::fmin(needed, (high - from + spread + kBeyond) / step);
        if (step < 0.0f) needed = std::fmin(needed, (low - from - spread - kBeyond) / step);
    };
    edge(tip.x, along.x, half_width * std::fabs(across.x), clip.min.x, clip.max.x);
    edge(tip.y, along.y, half_width * std::fabs(across.y), clip.min.y, clip.max.y);
    // A frame far larger than any screen (or one not a number) keeps the
    // drawn length.
    constexpr float kLongest = 40000.0f;
    if (!(needed > HAND_ARM_END)) return HAND_ARM_END;
    return std::fmin(needed, kLongest);
}

// The line goes on beyond both points when a lies outside them. From (10, 0) to (30, 8), a = 20
// gives b = 4.
HandPoint point_along(HandPoint from, HandPoint to, float a) {
    const float span = to.a - from.a;
    // Two points with the same a have no slope to divide by, so b is taken from `to`.
    if (!(std::fabs(span) > 0.0f)) return {a, to.b};
    return {a, from.b + (to.b - from.b) * (a - from.a) / span};
}

std::vector<paint::Pos2> transform_hand_points(const HandFrame& frame, std::span<const HandPoint> points) {
    std::vector<Pos2> out;
    out.reserve(points.size());
    for (const HandPoint& p : points) out.push_back(frame.map(p));
    return out;
}

// The end step is left out, so steps 0 to 32 make a closed ring without repeating the first point,
// and a shorter range makes an arc. Step 8 is a quarter turn, the point at centre.b + radii.b.
std::vector<paint::Pos2> hand_ellipse_points(const HandFrame& frame, HandPoint centre, HandPoint radii,
                                             int first_step, int end_step) {
    std::vector<Pos2> out;
    // The check matters for a reversed range: its negative difference would become an enormous
    // size. The loop then simply adds no points.
    if (end_step > first_step) out.reserve(std::size_t(end_step - first_step));
    for (int i = first_step; i < end_step; ++i) {
        const float angle = float(i) / 32.0f * 2.0f * std::numbers::pi_v<float>;
        out.push_back(frame.map({centre.a + radii.a * std::cos(angle), centre.b + radii.b * std::sin(angle)}));
    }
    return out;
}

// Two capsules lie over each other, each made of two discs and a line as thick as their diameter.
// The outline goes first and is wider, so only its rim remains visible: at r = 12 and a scale of 2
// its radius is 27 and that of the fill 24.
void draw_finger(paint::Painter& painter, const HandFrame& frame, paint::Color32 fill, paint::Color32 outline,
                 HandPoint from, HandPoint to, float r) {
    const Pos2 p1 = frame.map(from);
    const Pos2 p2 = frame.map(to);
    const float s = frame.scale;
    const float outer = s * (1.5f + r);
    painter.circle_filled(p1, outer, outline);
    painter.circle_filled(p2, outer, outline);
    painter.line_segment(p1, p2, paint::Stroke{2.0f * outer, outline});
    const float inner = s * r;
    painter.circle_filled(p1, inner, fill);
    painter.circle_filled(p2, inner, fill);
    painter.line_segment(p1, p2, paint::Stroke{2.0f * inner, fill});
}

// The order of drawing gives the depth: forearm, sleeve and cuff, palm, pen, then fingers, so that
// the pen is held between palm and fingers.
void draw_classic_hand_layer(paint::Painter& painter, const HandStyle& style,
                             std::optional<paint::Color32> override_color, paint::Pos2 tip, float s) {
    const HandFrame frame = sway_hand_frame(tip, s, classic_hand_sway(style.t), style.left_handed);
    // Each colour below has to pass through here; a part that did not would keep its own colour in
    // the shadow layers.
    auto col = [&](Color32 c) { return override_color.value_or(c); };
    const Color32 skin = opaque(style.skin);
    const Color32 dark = scaled_skin(style.skin, 0.78f, 0.72f, 0.70f);

    // Past its drawn length the forearm runs on at its end's width to
    // beyond the frame's edge.
    const float r = arm_reach(frame, painter.clip_rect(), 92.0f);
    // One reach serves all the bands. It is worked out for 92, the sleeve's widest corner, so the
    // narrower arm bands end out of view as well. The skin lies 3 to 4 units inside the dark band,
    // whose rim is left as the outline.
    fill_hand_polygon(painter, frame, arm_polygon({140, -46}, {1200, -64}, {1200, 64}, {150, 40}, r), col(dark));
    fill_hand_polygon(painter, frame, arm_polygon({143, -43}, {1200, -60}, {1200, 60}, {152, 37}, r), col(skin));
    if (const auto sleeve = classic_sleeve_colors(style.sleeve)) {
        fill_hand_polygon(painter, frame, arm_polygon({270, -66}, {1200, -90}, {1200, 92}, {270, 64}, r),
                          col(sleeve->sleeve));
        // Reaches from 8 units before the sleeve to 16 units into it, so it has to come after the
        // sleeve to cover its front edge.
        fill_hand_polygon(painter, frame, {{262, -66}, {286, -67}, {286, 65}, {262, 64}}, col(sleeve->cuff));
    }
    // The palm spans a from 60 to 184 and hides the near end of the forearm, which starts at about
    // 140. Its second ellipse is 3 units smaller and leaves the dark rim.
    fill_ring(painter, hand_ellipse_points(frame, {122, -8}, {62, 50}, 0, 32), frame.left_handed, col(dark));
    fill_ring(painter, hand_ellipse_points(frame, {122, -8}, {59, 47}, 0, 32), frame.left_handed, col(skin));
    for (const HandPolygon& poly : classic_pen_polygons(style.pen)) {
        fill_hand_polygon(painter, frame, poly.points(), col(poly.color));
    }
    draw_finger(painter, frame, col(skin), col(dark), {44, -14}, {118, -40}, 12.0f);
    draw_finger(painter, frame, col(skin), col(dark), {60, 16}, {120, 34}, 12.5f);
    draw_finger(painter, frame, col(skin), col(dark), {86, 30}, {140, 46}, 11.5f);
    // With one colour for fill and outline the capsule has no visible rim, and its radius is 7.5
    // units. It lies on the first finger, so it is drawn after it.
    const Color32 highlight = col(Color32::from_rgb(255, 236, 225));
    draw_finger(painter, frame, highlight, highlight, {52, -20}, {60, -24}, 6.0f);
}

// Both shadows use the style's time, so they sway with the hand, and they fall to the side the arm
// leaves towards. Their offsets grow with the hand: at s = 0.5 they are 5 and 9 points sideways, 8
// and 14 down. Without a pen nothing is drawn, which also holds when a picture look falls back to
// this hand.
void draw_classic_hand(paint::Painter& painter, const HandStyle& style, paint::Pos2 tip, float s) {
    if (style.pen == model::Pen::None) return;
    if (style.hand_shadow) {
        const float side = style.left_handed ? -1.0f : 1.0f;
        draw_classic_hand_layer(painter, style, Color32::from_black_alpha(22), tip + Vec2{side * 10.0f * s, 16.0f * s},
                                s);
        draw_classic_hand_layer(painter, style, Color32::from_black_alpha(12), tip + Vec2{side * 18.0f * s, 28.0f * s},
                                s);
    }
    draw_classic_hand_layer(painter, style, std::nullopt, tip, s);
}

namespace {

// The fallback of a picture that needed the vector engine: the classic hand,
// and a request for the engine when none is loaded.
void draw_vector_fallback(const scene::SceneTextures& textures, paint::Painter& painter, const HandStyle& style,
                          paint::Pos2 tip, float s) {
    // Asks only while no engine is loaded. With one present, the picture itself gave no texture,
    // and no request is made.
    if (!thorvg::thorvg_version()) textures.thorvg_wanted = true;
    draw_classic_hand(painter, style, tip, s);
}

// An id not in the gallery is replaced by the gallery's first entry. An asset with PNG data is
// drawn from its own texture, with the forearm run on past the cut; one without is written out as
// an SVG file and rendered from there, with a sleeve drawn over the wrist.
void paint_asset_hand(const scene::SceneTextures& textures, paint::PaintContext& ctx, paint::Painter& painter,
                      const model::Project& project, const HandStyle& style, paint::Pos2 tip, float s,
                      float pixels_per_point) {
    const HandAsset* found = find_hand_asset(project.hand_asset);
    const HandAsset& asset = found ? *found : HAND_GALLERY[0];
    const float height = s * 330.0f * asset.scale;
    const std::array<float, 2> anchor{asset.tip_x, asset.tip_y};
    if (const auto texture = load_hand_texture(textures, ctx, asset)) {
        const auto size = texture->size();
        const float aspect = float(size[0]) / float(std::max<std::size_t>(size[1], 1));
        draw_hand_image(painter, texture->id(), anchor, std::nullopt, style, tip, height, aspect, picture_arm(asset));
        return;
    }
    const std::filesystem::path path = write_hand_svg(asset);
    const std::string key = foundation::utf8_lossy(path.native());
    const std::uint32_t side = hand_texture_size(height, pixels_per_point);
    // Rendered into a square, which is why the picture is then drawn with an aspect of 1.
    if (const auto texture = picture_texture(textures, ctx, key, side, side, 0.0f)) {
        draw_hand_image(painter, texture->id(), anchor, asset.sleeve(), style, tip, height, 1.0f);
        return;
    }
    draw_vector_fallback(textures, painter, style, tip, s);
}

// The natural size and length of a vector hand picture, probed once per path.
scene::VectorPictureInfo vector_hand_info(const scene::SceneTextures& textures, const std::string& path) {
    if (const auto it = textures.vector_hand_pictures.find(path); it != textures.vector_hand_pictures.end()) {
        return it->second;
    }
    // A failure is remembered as all zeros, so it is probed only once.
    const scene::VectorPictureInfo info = thorvg::probe_vector_picture(path).value_or(scene::VectorPictureInfo{});
    // Kept by path alone, so a picture replaced under the same path keeps the size and length
    // first found.
    textures.vector_hand_pictures.emplace(path, info);
    return info;
}

// A bitmap is fetched by its path alone, while a vector picture is rendered for the size on screen
// and for the frame due at the style's time. Each way ends in the classic hand when there is no
// texture, but only the vector one may ask for the engine.
void paint_photo_hand(const scene::SceneTextures& textures, paint::PaintContext& ctx, paint::Painter& painter,
                      const model::Project& project, const HandStyle& style, paint::Pos2 tip, float s,
                      float pixels_per_point) {
    if (!project.hand_photo) {
        draw_classic_hand(painter, style, tip, s);
        return;
    }
    const model::HandPhoto& photo = *project.hand_photo;
    // Scales below 0.1 (and NaN) count as 0.1.
    const float height = s * 460.0f * (photo.scale >= 0.1f ? photo.scale : 0.1f);
    const std::array<float, 2> anchor{photo.tip[0], photo.tip[1]};
    if (!thorvg::is_vector_picture(photo.path)) {
        const auto texture = lookup_picture_texture(textures, photo.path);
        if (!texture) {
            draw_classic_hand(painter, style, tip, s);
            return;
        }
        const auto size = texture->size();
        const float aspect = float(size[0]) / float(std::max<std::size_t>(size[1], 1));
        draw_hand_image(painter, texture->id(), anchor, std::nullopt, style, tip, height, aspect);
        return;
    }
    const scene::VectorPictureInfo info = vector_hand_info(textures, photo.path);
    // A failed probe leaves zeros, which give a square picture here and frame 0 below.
    const float aspect = info.height > 0.0f ? info.width / info.height : 1.0f;
    const float frame = hand_picture_frame(info, style.t);
    // Width and height are rounded up separately, so the texture's proportions can differ a little
    // from the picture's: 280 by 400 pixels become 288 by 416. The drawing therefore uses `aspect`
    // and not the texture's size.
    const auto texture = picture_texture(textures, ctx, photo.path, hand_texture_size(height * aspect, pixels_per_point),
                                         hand_texture_size(height, pixels_per_point), frame);
    if (texture) {
        draw_hand_image(painter, texture->id(), anchor, std::nullopt, style, tip, height, aspect);
        return;
    }
    draw_vector_fallback(textures, painter, style, tip, s);
}

}  // namespace

void paint_hand(const scene::SceneTextures& textures, paint::PaintContext& ctx, paint::Painter& painter,
                const model::Project& project, paint::Pos2 tip, float scale, float t) {
    if (project.hand == model::Pen::None) return;
    // Sizes below 0.3 count as 0.3 and above 3 as 3 (NaN as 0.3).
    const float size = project.hand_size >= 0.3f ? std::min(project.hand_size, 3.0f) : 0.3f;
    const float s = scale * size;
    const float pixels_per_point = ctx.pixels_per_point();
    const HandStyle style = hand_style(project, t);
    // Each case returns and there is no default, so a look added to the enum draws no hand until
    // it gets a case here.
    switch (project.hand_look) {
        case model::HandLook::Classic:
        case model::HandLook::Cartoon: draw_classic_hand(painter, style, tip, s); return;
        case model::HandLook::Realistic: draw_shaded_hand(painter, style, tip, s); return;
        case model::HandLook::Asset:
            paint_asset_hand(textures, ctx, painter, project, style, tip, s, pixels_per_point);
            return;
        case model::HandLook::Photo:
            paint_photo_hand(textures, ctx, painter, project, style, tip, s, pixels_per_point);
            return;
    }
}

}  // namespace ovrane::render

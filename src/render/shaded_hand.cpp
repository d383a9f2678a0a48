/*
 * Builds a hand holding a pen from ellipses, straight bands and polygons gathered in one triangle
 * mesh. Shapes are given in the hand's own units, with the pen tip at the origin and the arm
 * running towards larger a; the mesh's frame places them on screen. Nothing sorts them by depth,
 * so the order in which draw_shaded_hand_layer adds them decides what covers what.
 * draw_shaded_hand runs that layer for the shadow copies first and for the hand itself last.
 */
#include "render/shaded_hand.hpp"

#include <cmath>
#include <numbers>
#include <vector>

namespace ovrane::render {

namespace {

using paint::Color32;
using paint::Pos2;
using paint::Vec2;

// The index the next added vertex will get. A shape must read it before adding its own vertices,
// since its triangles count from there.
std::uint32_t next_index(const ShadedHandMesh& m) { return std::uint32_t(m.mesh.vertices.size()); }

void add_vertex(ShadedHandMesh& m, HandPoint p, Color32 color) {
    m.mesh.colored_vertex(m.frame.map(p), m.tint(color));
}

// The sleeve starts at sleeve_from; the cuff starts at a = 262 for every style and ends at
// cuff_to. The two overlap by 14 units, or 2 for the suit, so no gap opens between them.
struct SleeveLook {
    Color32 sleeve;
    Color32 cuff;
    HandPoint sleeve_from;
    HandPoint cuff_to;
};

std::optional<SleeveLook> shaded_sleeve(model::Sleeve sleeve) {
    switch (sleeve) {
        case model::Sleeve::BlueShirt:
            return SleeveLook{Color32::from_rgb(74, 116, 178), Color32::from_rgb(56, 92, 148), {276, 0}, {290, 0}};
        case model::Sleeve::WhiteShirt:
            return SleeveLook{Color32::from_rgb(240, 242, 246), Color32::from_rgb(214, 218, 226), {276, 0}, {290, 0}};
        case model::Sleeve::Hoodie:
            return SleeveLook{Color32::from_rgb(124, 128, 136), Color32::from_rgb(102, 106, 114), {276, 0}, {290, 0}};
        case model::Sleeve::Suit:
            return SleeveLook{Color32::from_rgb(44, 50, 66), Color32::from_rgb(240, 242, 246), {300, 0}, {302, 0}};
        case model::Sleeve::BareArm: break;
    }
    return std::nullopt;
}

// A finger: a round end at each point and a band between them whose
// half-widths equal the two radii.
void mesh_finger(ShadedHandMesh& m, Color32 color, HandPoint from, float r1, HandPoint to, float r2) {
    mesh_ellipse(m, color, from, {r1, r1});
    mesh_segment(m, color, from, to, r1, r2);
    mesh_ellipse(m, color, to, {r2, r2});
}

// The pen's point lies at or beside the origin and its body runs along a. Bands laid over a body
// are slightly wider than it, such as the marker's 10.2 over 10, so the body does not show at
// their edges.
void mesh_pen(ShadedHandMesh& m, model::Pen pen) {
    switch (pen) {
        case model::Pen::Marker: {
            const HandPoint tip[] = {{0, 0}, {16, -6}, {16, 6}};
            mesh_polygon(m, tip, Color32::from_rgb(28, 28, 34));
            mesh_segment(m, Color32::from_rgb(48, 48, 56), {16, 0}, {34, 0}, 9.0f, 10.0f);
            mesh_segment(m, Color32::from_rgb(236, 237, 242), {34, 0}, {176, 0}, 10.0f, 10.0f);
            mesh_segment(m, Color32::from_rgb(222, 70, 56), {62, 0}, {104, 0}, 10.2f, 10.2f);
            mesh_segment(m, Color32::from_rgb(40, 40, 48), {150, 0}, {182, 0}, 11.0f, 11.0f);
            break;
        }
        case model::Pen::Pencil: {
            const HandPoint lead[] = {{0, 0}, {9, -3}, {9, 3}};
            const HandPoint wood[] = {{9, -3}, {30, -9}, {30, 9}, {9, 3}};
            mesh_polygon(m, lead, Color32::from_rgb(50, 50, 56));
            mesh_polygon(m, wood, Color32::from_rgb(232, 196, 150));
            mesh_segment(m, Color32::from_rgb(250, 198, 40), {30, 0}, {165, 0}, 9.0f, 9.0f);
            mesh_segment(m, Color32::from_rgb(180, 180, 188), {165, 0}, {178, 0}, 9.2f, 9.2f);
            mesh_segment(m, Color32::from_rgb(240, 140, 150), {178, 0}, {192, 0}, 9.0f, 9.0f);
            break;
        }
        case model::Pen::Chalk: {
            const HandPoint worn[] = {{0, -2}, {10, -8}, {10, 8}, {2, 4}};
            mesh_polygon(m, worn, Color32::from_rgb(236, 234, 226));
            mesh_segment(m, Color32::from_rgb(246, 244, 236), {10, 0}, {82, 0}, 8.0f, 8.5f);
            const Color32 dust = Color32::from_rgba_unmultiplied(250, 250, 245, 200);
            for (const HandPoint at : {HandPoint{4, 11}, HandPoint{8, -12}, HandPoint{14, 14}}) {
                mesh_ellipse(m, dust, at, {1.6f, 1.6f});
            }
            break;
        }
        case model::Pen::BrushPen: {
            const HandPoint bristles[] = {{0, 0}, {8, -2.5f}, {24, -6}, {24, 6}, {8, 2.5f}};
            mesh_polygon(m, bristles, Color32::from_rgb(28, 28, 34));
            mesh_segment(m, Color32::from_rgb(60, 60, 66), {24, 0}, {36, 0}, 6.0f, 8.0f);
            mesh_segment(m, Color32::from_rgb(26, 26, 30), {36, 0}, {176, 0}, 8.0f, 8.0f);
            mesh_segment(m, Color32::from_rgb(210, 170, 70), {70, 0}, {76, 0}, 8.3f, 8.3f);
            break;
        }
        case model::Pen::None: break;
    }
}

}  // namespace

// Two sines with periods of about 3.7 and 1.5 seconds, together within ±0.05. The result depends
// on t alone, so the same moment gives the same pose.
float shaded_hand_sway(float t) { return 0.035f * std::sin(1.7f * t) + 0.015f * std::sin(4.3f * t); }

// A fan of 28 triangles around a middle vertex shifted towards smaller a and b. With shading, the
// blend from the lighter middle to the darker rim makes the flat shape look round. The shift must
// keep that vertex inside the rim, or the fan would fold over.
void mesh_ellipse(ShadedHandMesh& m, paint::Color32 color, HandPoint centre, HandPoint radii) {
    const Color32 middle = m.shading ? mix_colors(color, Color32::white(), 0.14f) : color;
    const Color32 rim = m.shading ? mix_colors(color, Color32::black(), 0.22f) : color;
    const std::uint32_t base = next_index(m);
    add_vertex(m, {centre.a - 0.15f * radii.a, centre.b - 0.2f * radii.b}, middle);
    for (int i = 0; i < 28; ++i) {
        const float angle = float(i) / 28.0f * 2.0f * std::numbers::pi_v<float>;
        add_vertex(m, {centre.a + radii.a * std::cos(angle), centre.b + radii.b * std::sin(angle)}, rim);
    }
    for (std::uint32_t i = 0; i < 27; ++i) m.mesh.add_triangle(base, base + 1 + i, base + 2 + i);
    // Rim vertices are base + 1 to base + 28, so the last wedge has to return to base + 1.
    m.mesh.add_triangle(base, base + 28, base + 1);
}

// A band of two rows of five vertices, one row at each end; w1 and w2 are half-widths. With
// shading, the outer columns are darkened and column 2 is lightened, which gives a tube whose
// highlight lies a little off the middle.
void mesh_segment(ShadedHandMesh& m, paint::Color32 color, HandPoint from, HandPoint to, float w1, float w2) {
    const float da = to.a - from.a;
    const float db = to.b - from.b;
    // The floor keeps a segment whose ends coincide from dividing by zero; its
    // normal is then zero and it covers nothing.
    const float length = std::max(std::sqrt(da * da + db * db), 0.001f);
    const HandPoint normal{-db / length, da / length};
    static constexpr float ACROSS[5] = {-1.0f, -0.55f, -0.15f, 0.45f, 1.0f};
    Color32 colors[5] = {color, color, color, color, color};
    if (m.shading) {
        colors[0] = mix_colors(color, Color32::black(), 0.28f);
        colors[2] = mix_colors(color, Color32::white(), 0.22f);
        colors[4] = mix_colors(color, Color32::black(), 0.18f);
    }
    const std::uint32_t base = next_index(m);
    // From {16, 0} to {34, 0} with half-widths 9 and 10 the normal is {0, 1}, so the first row
    // runs from b = −9 to 9 and the second from −10 to 10.
    for (const auto& [p, w] : {std::pair{from, w1}, std::pair{to, w2}}) {
        for (int k = 0; k < 5; ++k) {
            add_vertex(m, {p.a + ACROSS[k] * w * normal.a, p.b + ACROSS[k] * w * normal.b}, colors[k]);
        }
    }
    for (std::uint32_t k = 0; k < 4; ++k) {
        const std::uint32_t a0 = base + k, a1 = base + k + 1, b0 = base + 5 + k, b1 = base + 5 + k + 1;
        m.mesh.add_triangle(a0, a1, b1);
        m.mesh.add_triangle(a0, b1, b0);
    }
}

// A fan from the first point in one flat colour, shading or not. The outline must be convex, or at
// least wholly visible from that point. Four points give triangles 0-1-2 and 0-2-3; fewer than
// three give none.
void mesh_polygon(ShadedHandMesh& m, std::span<const HandPoint> points, paint::Color32 color) {
    const std::uint32_t base = next_index(m);
    for (const HandPoint& p : points) add_vertex(m, p, color);
    for (std::uint32_t i = 1; i + 1 < points.size(); ++i) m.mesh.add_triangle(base, base + i, base + i + 1);
}

// Paints one copy of the hand, from the arm up. With an override colour, as for a shadow, nails,
// creases and sleeve details are left out. Without shading the nails stay, but the creases and
// sleeve details go.
void draw_shaded_hand_layer(paint::Painter& painter, const HandStyle& style, const HandFrame& frame, bool shading,
                            std::optional<paint::Color32> override_color) {
    ShadedHandMesh m;
    m.override_color = override_color;
    m.shading = shading;
    m.frame = frame;
    const Color32 skin = opaque(style.skin);
    auto skin_times = [&](float k) { return scaled_skin(style.skin, k, k, k); };
    const bool details = shading && !override_color;

    // Past its drawn length the forearm runs on, as wide as its end, to
    // beyond the frame's edge.
    const float reach = arm_reach(frame, painter.clip_rect(), 100.0f);
    const auto run_on = [&](Color32 color, HandPoint from, HandPoint end, float width) {
        if (reach > end.a) mesh_segment(m, color, end, point_along(from, end, reach), width, width);
    };
    // The arm is drawn under a sleeve too, because the wrist stays bare between the palm and the
    // cuff.
    mesh_segment(m, skin_times(0.97f), {150, -2}, {1200, 4}, 44.0f, 64.0f);
    run_on(skin_times(0.97f), {150, -2}, {1200, 4}, 64.0f);
    if (const auto sleeve = shaded_sleeve(style.sleeve)) {
        mesh_segment(m, sleeve->sleeve, sleeve->sleeve_from, {1200, 6}, 66.0f, 96.0f);
        run_on(sleeve->sleeve, sleeve->sleeve_from, {1200, 6}, 96.0f);
        mesh_segment(m, sleeve->cuff, {262, 0}, sleeve->cuff_to, 62.0f, 64.0f);
        if (details) {
            switch (style.sleeve) {
                case model::Sleeve::BlueShirt:
                case model::Sleeve::WhiteShirt:
                    mesh_ellipse(m, Color32::from_rgb(232, 232, 236), {276, 40}, {4, 4});
                    mesh_ellipse(m, mix_colors(sleeve->sleeve, Color32::black(), 0.12f), {360, -38}, {46, 6});
                    break;
                case model::Sleeve::Suit:
                    mesh_segment(m, mix_colors(sleeve->sleeve, Color32::black(), 0.3f), {304, -64}, {304, 66}, 1.5f,
                                 1.5f);
                    break;
                case model::Sleeve::Hoodie:
                    // The three ribs must fall on the cuff, which spans 262 to 290; they stop
                    // short of its sides.
                    for (const float a : {270.0f, 278.0f, 286.0f}) {
                        mesh_segment(m, mix_colors(sleeve->cuff, Color32::black(), 0.2f), {a, -58}, {a, 58}, 0.8f,
                                     0.8f);
                    }
                    break;
                case model::Sleeve::BareArm: break;
            }
        }
    }
    mesh_ellipse(m, skin, {126, -4}, {64, 52});
    // These three fingers go under the pen and the two after mesh_pen lie over it, which makes the
    // hand grip it. Each finger's second radius is 1.05 times its first.
    mesh_finger(m, skin_times(0.92f), {152, 52}, 9.5f, {124, 60}, 9.975f);
    mesh_finger(m, skin_times(0.95f), {140, 40}, 11.0f, {98, 44}, 11.55f);
    mesh_finger(m, skin_times(0.97f), {130, 24}, 12.0f, {72, 22}, 12.6f);
    mesh_pen(m, style.pen);
    mesh_finger(m, skin, {124, -30}, 11.5f, {44, -12}, 12.075f);
    mesh_finger(m, skin_times(0.99f), {104, 34}, 13.0f, {58, 14}, 13.65f);
    if (!override_color) {
        // The nails sit near the far ends of the last two fingers, {44, -12} and {58, 14}, and
        // have to move with them.
        const Color32 nail = mix_colors(skin, Color32::from_rgb(255, 226, 222), 0.65f);
        mesh_ellipse(m, nail, {50, -13}, {7, 5});
        mesh_ellipse(m, nail, {63, 15}, {8, 6});
    }
    if (details) {
        const Color32 crease = mix_colors(skin, Color32::black(), 0.1f);
        mesh_ellipse(m, crease, {86, -21}, {5, 9});
        mesh_ellipse(m, crease, {82, 24}, {5, 10});
    }
    painter.mesh(std::move(m.mesh));
}

// Without a pen there is no hand at all. The sway is computed once so that the shadows turn with
// the hand.
void draw_shaded_hand(paint::Painter& painter, const HandStyle& style, paint::Pos2 tip, float s) {
    if (style.pen == model::Pen::None) return;
    const float sway = shaded_hand_sway(style.t);
    const bool shading = style.look != model::HandLook::Cartoon;
    if (style.hand_shadow) {
        struct ShadowLayer {
            Vec2 offset;
            std::uint8_t alpha;
        };
        // Each copy lies farther off and is fainter than the one before, so the shadow is darkest
        // where they overlap. At s = 1.15 the first is shifted by 11.5 in x and 18.4 in y; a left
        // hand mirrors only x.
        static constexpr ShadowLayer LAYERS[] = {{{10, 16}, 25}, {{16, 26}, 17}, {{24, 36}, 10}};
        const float side = style.left_handed ? -1.0f : 1.0f;
        for (const ShadowLayer& layer : LAYERS) {
            const Pos2 at = tip + Vec2{side * layer.offset.x * s, layer.offset.y * s};
            draw_shaded_hand_layer(painter, style, sway_hand_frame(at, 1.01f * s, sway, style.left_handed), shading,
                                   Color32::from_black_alpha(layer.alpha));
        }
    }
    const HandFrame frame = sway_hand_frame(tip, s, sway, style.left_handed);
    draw_shaded_hand_layer(painter, style, frame, shading, std::nullopt);
    if (!shading) {
        std::vector<Pos2> outline;
        outline.reserve(32);
        for (int i = 0; i < 32; ++i) {
            const float angle = float(i) / 32.0f * 2.0f * std::numbers::pi_v<float>;
            // Same centre and radii as the palm ellipse in draw_shaded_hand_layer, so the two must
            // change together. Added after the mesh, the line also crosses fingers that reach over
            // the palm's edge.
            outline.push_back(frame.map({126.0f + 64.0f * std::cos(angle), -4.0f + 52.0f * std::sin(angle)}));
        }
        painter.add(paint::PathShape{std::move(outline), true, Color32::transparent(),
                                     paint::Stroke{1.5f, scaled_skin(style.skin, 0.7f, 0.7f, 0.7f)}});
    }
}

}  // namespace ovrane::render

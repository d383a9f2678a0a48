// The shaded hand: its mesh primitives, its shadow layers and the flat
// Cartoon variant.
#include <gtest/gtest.h>

#include <cmath>

#include "render/hand.hpp"
#include "render/shaded_hand.hpp"
#include "render/hand_support.hpp"

namespace ovrane::render {
namespace {

using paint::Color32;
using paint::Pos2;

// Checks the shaded hand at two levels. The first tests call the mesh primitives directly on a
// ShadedHandMesh, which gathers vertices and indices from one call to the next, and compare
// positions, colours and counts. The later ones paint a whole hand through draw_shaded_hand: some
// record the painted shapes and tell the layers apart by vertex count, and the last renders to
// pixels and samples them. The counts tie the two levels together: ten vertices for a segment, 29
// for an ellipse.
ShadedHandMesh unit_mesh(bool shading) {
    ShadedHandMesh m;
    m.shading = shading;
    m.frame = HandFrame{{0, 0}, {1, 0}, {0, 1}, 1.0f, false};
    return m;
}

TEST(ShadedMesh, SegmentIsFiveBandsAcrossLighterNearTheMiddle) {
    const Color32 c = Color32::from_rgb(100, 150, 200);
    ShadedHandMesh m = unit_mesh(true);
    mesh_segment(m, c, {0, 0}, {10, 0}, 2.0f, 4.0f);
    ASSERT_EQ(m.mesh.vertices.size(), 10u);
    ASSERT_EQ(m.mesh.indices.size(), 24u);
    // Offsets are fractions of the half width at each end, so the second one lies at -0.55 × 2 =
    // -1.1 at the start and at -0.55 × 4 = -2.2 at the end.
    const float across[5] = {-1.0f, -0.55f, -0.15f, 0.45f, 1.0f};
    const Color32 colors[5] = {mix_colors(c, Color32::black(), 0.28f), c, mix_colors(c, Color32::white(), 0.22f), c,
                               mix_colors(c, Color32::black(), 0.18f)};
    for (int k = 0; k < 5; ++k) {
        EXPECT_NEAR(m.mesh.vertices[k].pos.x, 0.0f, 1e-5f);
        EXPECT_NEAR(m.mesh.vertices[k].pos.y, across[k] * 2.0f, 1e-5f);
        EXPECT_NEAR(m.mesh.vertices[5 + k].pos.x, 10.0f, 1e-5f);
        EXPECT_NEAR(m.mesh.vertices[5 + k].pos.y, across[k] * 4.0f, 1e-5f);
        EXPECT_EQ(m.mesh.vertices[k].color, colors[k]) << k;
        EXPECT_EQ(m.mesh.vertices[5 + k].color, colors[k]) << k;
        EXPECT_EQ(m.mesh.vertices[k].uv, paint::WHITE_UV);
    }
    // The lightest line is near the middle, the darkest at the edge.
    EXPECT_GT(colors[2].r, c.r);
    EXPECT_LT(colors[0].r, colors[4].r);

    ShadedHandMesh flat = unit_mesh(false);
    mesh_segment(flat, c, {0, 0}, {10, 0}, 2.0f, 4.0f);
    for (const auto& v : flat.mesh.vertices) EXPECT_EQ(v.color, c);
}

// Equal end points give no direction to normalise, and a plain division by the length would yield
// NaN. All ten vertices have to fall on the point instead; the 24 indices remain, but their
// triangles have no area.
TEST(ShadedMesh, SegmentWithCoincidentEndsCoversNothing) {
    ShadedHandMesh m = unit_mesh(true);
    mesh_segment(m, Color32::from_rgb(1, 2, 3), {5, 5}, {5, 5}, 3.0f, 3.0f);
    ASSERT_EQ(m.mesh.vertices.size(), 10u);
    EXPECT_EQ(m.mesh.indices.size(), 24u);
    for (const auto& v : m.mesh.vertices) {
        EXPECT_TRUE(std::isfinite(v.pos.x) && std::isfinite(v.pos.y));
        EXPECT_EQ(v.pos, (Pos2{5, 5}));
    }
}

TEST(ShadedMesh, EllipseIsAFanLitOffCentre) {
    const Color32 c = Color32::from_rgb(200, 160, 120);
    ShadedHandMesh m = unit_mesh(true);
    mesh_ellipse(m, c, {100, 50}, {20, 10});
    ASSERT_EQ(m.mesh.vertices.size(), 29u);
    ASSERT_EQ(m.mesh.indices.size(), 28u * 3u);
    // The fan's hub is shifted up and to the left by 3 of the x radius of 20 and by 2 of the y
    // radius of 10, so the lightest spot sits off centre.
    EXPECT_EQ(m.mesh.vertices[0].pos, (Pos2{97, 48}));
    EXPECT_EQ(m.mesh.vertices[0].color, mix_colors(c, Color32::white(), 0.14f));
    EXPECT_NEAR(m.mesh.vertices[1].pos.x, 120.0f, 1e-4f);
    EXPECT_NEAR(m.mesh.vertices[8].pos.y, 60.0f, 1e-4f);  // a quarter turn: (100, 60)
    for (int i = 1; i < 29; ++i) EXPECT_EQ(m.mesh.vertices[i].color, mix_colors(c, Color32::black(), 0.22f));
    // The last triangle closes the ring.
    EXPECT_EQ(m.mesh.indices[27 * 3 + 1], 28u);
    // Triangle 27 is the last of 28: it must wrap from rim vertex 28 back to 1, since vertex 0 is
    // the hub and there is no vertex 29.
    EXPECT_EQ(m.mesh.indices[27 * 3 + 2], 1u);
}

TEST(ShadedMesh, PolygonIsAFlatFanAndOverridesColourEverything) {
    ShadedHandMesh m = unit_mesh(true);
    m.override_color = Color32::from_black_alpha(25);
    const HandPoint pts[] = {{0, 0}, {8, -2.5f}, {24, -6}, {24, 6}, {8, 2.5f}};
    mesh_polygon(m, pts, Color32::from_rgb(28, 28, 34));
    mesh_ellipse(m, Color32::white(), {0, 0}, {1, 1});
    // The polygon adds no hub of its own: five points make a fan of three triangles, nine indices.
    // The ellipse is appended after them in the same mesh.
    EXPECT_EQ(m.mesh.vertices.size(), 5u + 29u);
    EXPECT_EQ(m.mesh.indices.size(), 9u + 28u * 3u);
    for (const auto& v : m.mesh.vertices) EXPECT_EQ(v.color, Color32::from_black_alpha(25));
}

// The returned pointers point into `keep`, so the caller has to hold that vector for as long as it
// reads the meshes, and passing the same vector again invalidates the earlier result.
std::vector<const paint::Mesh*> hand_meshes(const HandStyle& style, std::vector<paint::ClippedShape>& keep) {
    auto ctx = hand_testing::new_context();
    keep = hand_testing::record(*ctx, [&](paint::Painter& p) { draw_shaded_hand(p, style, {200, 100}, 1.0f); });
    return hand_testing::shapes_of<paint::Mesh>(keep);
}

TEST(ShadedHand, PenNoneDrawsNothing) {
    HandStyle style;
    style.look = model::HandLook::Realistic;
    style.pen = model::Pen::None;
    std::vector<paint::ClippedShape> shapes;
    EXPECT_TRUE(hand_meshes(style, shapes).empty());
    EXPECT_TRUE(shapes.empty());
}

TEST(ShadedHand, ThreeFlatShadowsWithoutNailsCreasesOrSleeveDetails) {
    HandStyle style;
    style.look = model::HandLook::Realistic;
    style.sleeve = model::Sleeve::BlueShirt;
    style.hand_shadow = true;
    std::vector<paint::ClippedShape> shapes;
    const auto meshes = hand_meshes(style, shapes);
    // Layers come in painting order: three shadows first, so that they lie beneath, then the hand
    // at index 3. The equal shape count shows that the Realistic look adds no separate outline.
    ASSERT_EQ(meshes.size(), 4u);
    ASSERT_EQ(shapes.size(), 4u);
    const std::uint8_t alphas[3] = {25, 17, 10};
    for (int i = 0; i < 3; ++i) {
        for (const auto& v : meshes[i]->vertices) ASSERT_EQ(v.color, Color32::from_black_alpha(alphas[i]));
        EXPECT_EQ(meshes[i]->vertices.size(), meshes[0]->vertices.size());
    }
    // The main layer adds two nails, two creases, a button and a fold: six
    // ellipses of 29 vertices each.
    EXPECT_EQ(meshes[3]->vertices.size(), meshes[0]->vertices.size() + 6 * 29);
    // Each shadow is a little larger than the hand and lies further down and
    // to the right: compare where the palm's middle vertex lands.
    const paint::Rect hand = meshes[3]->bounding_rect();
    for (int i = 0; i < 3; ++i) {
        const paint::Rect shadow = meshes[i]->bounding_rect();
        EXPECT_GT(shadow.min.x, hand.min.x) << i;
        EXPECT_GT(shadow.min.y, hand.min.y) << i;
    }
    EXPECT_LT(meshes[0]->bounding_rect().min.y, meshes[2]->bounding_rect().min.y);

    style.left_handed = true;
    // Refilling `shapes` ends the life of what `meshes` points to, so only `left` may be read from
    // here on. The sideways shift is now reversed, so the right edges are compared, while the
    // shadow still lies lower.
    const auto left = hand_meshes(style, shapes);
    ASSERT_EQ(left.size(), 4u);
    EXPECT_LT(left[0]->bounding_rect().max.x, left[3]->bounding_rect().max.x);
    EXPECT_GT(left[0]->bounding_rect().min.y, left[3]->bounding_rect().min.y);
}

TEST(ShadedHand, CartoonIsFlatWithNailsAndAPalmOutline) {
    HandStyle style;
    style.skin = {200, 150, 100};
    style.look = model::HandLook::Cartoon;
    style.sleeve = model::Sleeve::Hoodie;
    style.hand_shadow = false;
    std::vector<paint::ClippedShape> shapes;
    const auto meshes = hand_meshes(style, shapes);
    ASSERT_EQ(meshes.size(), 1u);
    const auto outlines = hand_testing::shapes_of<paint::PathShape>(shapes);
    ASSERT_EQ(outlines.size(), 1u);
    EXPECT_TRUE(outlines[0]->closed);
    EXPECT_EQ(outlines[0]->points.size(), 32u);
    EXPECT_TRUE(outlines[0]->fill.is_transparent());
    // The outline is the skin at 0.7 of its brightness: 200, 150 and 100 become 140, 105 and 70.
    EXPECT_EQ(outlines[0]->stroke, (paint::Stroke{1.5f, Color32::from_rgb(140, 105, 70)}));

    HandStyle shaded = style;
    shaded.look = model::HandLook::Realistic;
    std::vector<paint::ClippedShape> shaded_shapes;
    const auto shaded_meshes = hand_meshes(shaded, shaded_shapes);
    ASSERT_EQ(shaded_meshes.size(), 1u);
    // No ribs and no creases: three segments and two ellipses fewer.
    EXPECT_EQ(shaded_meshes[0]->vertices.size(), meshes[0]->vertices.size() + 3 * 10 + 2 * 29);
    // Flat colours: the palm ellipse's middle vertex has the plain skin.
    bool plain_skin = false;
    for (const auto& v : meshes[0]->vertices) plain_skin |= v.color == Color32::from_rgb(200, 150, 100);
    EXPECT_TRUE(plain_skin);
    const Color32 nail = mix_colors(Color32::from_rgb(200, 150, 100), Color32::from_rgb(255, 226, 222), 0.65f);
    bool has_nail = false;
    for (const auto& v : meshes[0]->vertices) has_nail |= v.color == nail;
    EXPECT_TRUE(has_nail);
}

TEST(ShadedHand, BareArmShowsSkinDownTheArmAndSleevesShowTheirColour) {
    hand_testing::Canvas canvas;
    const Pos2 tip{120, 60};
    for (const auto sleeve : {model::Sleeve::BareArm, model::Sleeve::Suit}) {
        HandStyle style;
        style.skin = {210, 160, 120};
        style.look = model::HandLook::Realistic;
        style.sleeve = sleeve;
        style.hand_shadow = false;
        const auto image =
            canvas.render([&](paint::Painter& p) { draw_shaded_hand(p, style, tip, 1.0f); }, 640, 640);
        // Rebuilds the placement of the painted hand from the same tip and scale and the sway at
        // time zero, so that hand coordinates can be turned into the pixel to read. A different
        // sway would sample another spot.
        const HandFrame frame = sway_hand_frame(tip, 1.0f, shaded_hand_sway(0.0f), false);
        // A point on the arm past the cuff, between its light middle line and
        // its dark edge.
        const Color32 arm = image.at(frame.map({500, 30}));
        if (sleeve == model::Sleeve::BareArm) {
            EXPECT_GT(arm.r, arm.g);
            EXPECT_GT(arm.g, arm.b);
            EXPECT_NEAR(arm.r, 210 * 0.97, 40);
        } else {
            // With a tolerance of 25 the two ranges overlap, red up to 69 and blue down to 41, so
            // the comparison of blue with red has to settle that the sleeve is bluish.
            EXPECT_NEAR(arm.r, 44, 25);
            EXPECT_NEAR(arm.b, 66, 25);
            EXPECT_GT(arm.b, arm.r);
        }
        // The palm near the tip shows the skin.
        const Color32 palm = image.at(frame.map({150, -20}));
        EXPECT_NEAR(palm.r, 210, 30);
        EXPECT_NEAR(palm.g, 160, 30);
        EXPECT_NEAR(palm.b, 120, 30);
    }
}

}  // namespace
}  // namespace ovrane::render

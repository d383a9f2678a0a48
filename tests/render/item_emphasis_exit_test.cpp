// Emphasis and exits: the settle pop, pulse, wiggle and float poses, the
// highlighter, underline and circle marks, and every exit's path.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "item_support.hpp"
#include "render/board_item.hpp"
#include "render/emphasis_exit.hpp"
#include "render/motion.hpp"
#include "render/picture_item.hpp"

namespace ovrane::render {
namespace {

using model::Emphasis;
using model::Exit;
using model::Motion;
using model::Reveal;
using paint::Pos2;
using paint::Vec2;
using testing::record;
using testing::render;
using testing::shapes_of;

constexpr float PI = std::numbers::pi_v<float>;

class EmphasisExit : public ::testing::Test {
protected:
    std::shared_ptr<paint::PaintContext> gui = testing::new_context();
    BoardView view = testing::wide_view();

    ItemPose emphasised(const model::Element& e, float t, Motion motion = Motion::Calm) {
        const ItemPaintContext ctx = testing::item_context(gui, motion);
        ItemPose pose = start_pose(*gui, view, e);
        apply_emphasis(pose, ctx, e, normalized_reveal(e.reveal, e.kind), view.pixel_scale(), t);
        return pose;
    }

    ItemPose leaving(const model::Element& e, float ex, Motion motion = Motion::Calm) {
        const ItemPaintContext ctx = testing::item_context(gui, motion);
        ItemPose pose = start_pose(*gui, view, e);
        apply_exit(pose, ctx, view, e, ex);
        return pose;
    }

    std::vector<paint::ClippedShape> shapes(const model::Element& e, float p, float ex, float t) {
        const ItemPaintContext ctx = testing::item_context(gui);
        return record(*gui, [&](paint::Painter& painter) { draw_board_item(painter, ctx, view, e, true, p, ex, t); });
    }

    testing::Frame frame(const model::Element& e, float p, float ex, float t) {
        const ItemPaintContext ctx = testing::item_context(gui);
        return render(*gui, [&](paint::Painter& painter) { draw_board_item(painter, ctx, view, e, true, p, ex, t); });
    }
};

TEST_F(EmphasisExit, SettlePopAfterHandDrawing) {
    model::Element e = testing::drawing("House");
    struct Case {
        Reveal reveal;
        model::Kind kind;
        float t;
        Motion motion;
        float scale;
    };
    const Case cases[] = {
        {Reveal::Draw, model::DrawingKind{"House"}, 0.2f, Motion::Bouncy, 1.06f},
        {Reveal::Draw, model::DrawingKind{"House"}, 0.2f, Motion::Lively, 1.025f},
        {Reveal::Draw, model::DrawingKind{"House"}, 0.2f, Motion::Calm, 1.0f},
        {Reveal::Draw, model::DrawingKind{"House"}, 0.1f, Motion::Bouncy, 1.0f + std::sin(PI / 4) * 0.06f},
        {Reveal::Draw, model::DrawingKind{"House"}, 0.4f, Motion::Bouncy, 1.0f},
        {Reveal::Draw, model::DrawingKind{"House"}, -1.0f, Motion::Bouncy, 1.0f},
        {Reveal::Stages, model::ImageKind{"a.png", 100, 100}, 0.2f, Motion::Bouncy, 1.06f},
        {Reveal::Fade, model::DrawingKind{"House"}, 0.2f, Motion::Bouncy, 1.0f},
        {Reveal::Draw, model::TextKind{"Hi", 40, ""}, 0.2f, Motion::Bouncy, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(model::stored_name(c.reveal)) + " " + std::to_string(c.t));
        e.reveal = c.reveal;
        e.kind = c.kind;
        EXPECT_NEAR(emphasised(e, c.t, c.motion).scale, c.scale, 1e-5f);
    }
}

TEST_F(EmphasisExit, EmphasisPoses) {
    model::Element e = testing::picture(200, 100);
    e.reveal = Reveal::Fade;  // no settle pop
    const float s = view.pixel_scale();

    e.emphasis = Emphasis::Pulse;
    EXPECT_FLOAT_EQ(emphasised(e, -1.0f).scale, 1.0f);
    EXPECT_NEAR(emphasised(e, 1.0f / 4.4f).scale, 1.06f, 1e-5f);
    // With a hand-drawn reveal the pulse multiplies the settle pop.
    e.reveal = Reveal::Draw;
    e.kind = model::DrawingKind{"House"};
    EXPECT_NEAR(emphasised(e, 0.2f, Motion::Bouncy).scale, 1.06f * (1.0f + 0.06f * std::sin(2.0f * PI * 0.22f)),
                1e-5f);
    e.reveal = Reveal::Fade;

    e.emphasis = Emphasis::Wiggle;
    EXPECT_FLOAT_EQ(emphasised(e, -1.0f).rotation, 0.0f);
    EXPECT_NEAR(emphasised(e, 0.5f).rotation, 0.06f * std::sin(5.5f) * std::exp(-0.3f), 1e-6f);
    // Ten seconds on it still wobbles by up to a quarter of its start.
    float widest = 0.0f;
    for (int i = 0; i < 600; ++i) widest = std::max(widest, std::fabs(emphasised(e, 10.0f + i * 0.001f).rotation));
    EXPECT_LE(widest, 0.015f + 1e-6f);
    EXPECT_GT(widest, 0.0149f);

    e.emphasis = Emphasis::Float;
    EXPECT_FLOAT_EQ(emphasised(e, -1.0f).position.y, 270.0f);
    EXPECT_NEAR(emphasised(e, 1.0f).position.y, 270.0f + 16.0f * s * std::sin(2.2f), 1e-4f);

    for (Emphasis none : {Emphasis::None, Emphasis::Underline, Emphasis::Circle, Emphasis::Highlight}) {
        e.emphasis = none;
        const ItemPose pose = emphasised(e, 1.3f);
        EXPECT_EQ(pose.position, (Pos2{480, 270}));
        EXPECT_FLOAT_EQ(pose.scale, 1.0f);
        EXPECT_FLOAT_EQ(pose.rotation, 0.0f);
    }
}

TEST_F(EmphasisExit, PulseAndWigglePivotAboutTheAnchor) {
    model::Element e = testing::picture(200, 100);
    e.reveal = Reveal::Fade;
    e.emphasis = Emphasis::Pulse;
    e.anchor = {0.0f, 1.0f};  // bottom left stays put
    ItemPose pose = emphasised(e, 1.0f / 4.4f);
    apply_pivot(pose, e.anchor);
    EXPECT_NEAR(pose.position.x - 50.0f * pose.scale, 430.0f, 1e-3f);
    EXPECT_NEAR(pose.position.y + 25.0f * pose.scale, 295.0f, 1e-3f);
}

TEST_F(EmphasisExit, HighlighterGrowsFromTheLeftAtAlpha150) {
    model::Element e = testing::picture(200, 100);  // item rect 430..530 × 245..295
    e.emphasis = Emphasis::Highlight;
    // The highlighter's rectangles: the picture (here its placeholder box,
    // filled opaque grey or outlined) is left out.
    const auto highlights = [](const std::vector<paint::ClippedShape>& all) {
        std::vector<paint::RectShape> found;
        for (const paint::RectShape& r : shapes_of<paint::RectShape>(all))
            if (r.stroke.is_empty() && r.fill != PLACEHOLDER_FILL) found.push_back(r);
        return found;
    };
    const float s = 0.5f;
    struct Case {
        float t;
        float share;
    };
    const Case cases[] = {{-1.0f, 1.0f}, {0.25f, 0.5f}, {0.5f, 1.0f}, {3.0f, 1.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.t);
        const auto rects = highlights(shapes(e, 1.0f, 0.0f, c.t));
        ASSERT_EQ(rects.size(), 1u);
        const paint::RectShape& r = rects[0];
        EXPECT_FLOAT_EQ(r.rect.min.x, 430.0f - 8 * s);
        EXPECT_FLOAT_EQ(r.rect.min.y, 245.0f - 2 * s);
        EXPECT_FLOAT_EQ(r.rect.max.y, 295.0f + 2 * s);
        EXPECT_NEAR(r.rect.width(), (100.0f + 16 * s) * c.share, 1e-4f);
        EXPECT_EQ(r.rounding, paint::Rounding::same(2));
        EXPECT_EQ(r.fill, paint::Color32::from_rgba_unmultiplied(255, 226, 64, 150));
    }
    EXPECT_TRUE(highlights(shapes(e, 1.0f, 0.0f, 0.0f)).empty());
    // Half faded, the highlighter is at alpha 75.
    e.exit = Exit::FadeOut;
    const auto faded = highlights(shapes(e, 1.0f, 0.5f, 2.0f));
    ASSERT_EQ(faded.size(), 1u);
    EXPECT_EQ(faded[0].fill.a, 75);
    // Not during the entrance.
    e.exit = Exit::Stay;
    EXPECT_TRUE(highlights(shapes(e, 0.5f, 0.0f, 2.0f)).empty());

    // On screen: the yellow sits behind the item.
    e = testing::drawing("House");
    e.emphasis = Emphasis::Highlight;
    const testing::Frame f = frame(e, 1.0f, 0.0f, 2.0f);
    EXPECT_EQ(f.at(422, 216), paint::Color32::from_rgba_unmultiplied(255, 226, 64, 150));
    EXPECT_EQ(f.at(410, 270).a, 0);
}

TEST_F(EmphasisExit, UnderlineAndCircleDrawThemselvesIn) {
    model::Element e = testing::picture(200, 100);  // its placeholder box paints no meshes
    e.emphasis = Emphasis::Underline;
    const auto mesh_points = [&](float t) -> std::size_t {
        const auto meshes = shapes_of<paint::Mesh>(shapes(e, 1.0f, 0.0f, t));
        return meshes.empty() ? 0 : meshes[0].vertices.size() / 4;
    };
    EXPECT_EQ(mesh_points(0.0f), 0u);
    EXPECT_EQ(mesh_points(0.35f), 13u);  // ceil(24 × 0.5) + 1
    EXPECT_EQ(mesh_points(0.7f), 25u);
    EXPECT_EQ(mesh_points(-1.0f), 25u);
    EXPECT_TRUE(shapes_of<paint::Mesh>(shapes(e, 0.5f, 0.0f, 2.0f)).empty());  // not during the entrance
    e.emphasis = Emphasis::Circle;
    EXPECT_EQ(mesh_points(-1.0f), 61u);
    EXPECT_EQ(mesh_points(0.35f), 31u);

    // The circle runs on past a full turn: it ends 0.16 π past its start.
    const auto meshes = shapes_of<paint::Mesh>(shapes(e, 1.0f, 0.0f, -1.0f));
    ASSERT_EQ(meshes.size(), 1u);
    const paint::Mesh& m = meshes[0];
    const auto point = [&](std::size_t i) {
        const Pos2 a = m.vertices[4 * i + 1].pos;
        const Pos2 b = m.vertices[4 * i + 2].pos;
        return Pos2{(a.x + b.x) / 2, (a.y + b.y) / 2};
    };
    const float rx = 50.0f + 9.0f;
    const float ry = 25.0f + 9.0f;
    for (auto [i, theta] : {std::pair{std::size_t(0), -0.75f * PI}, std::pair{std::size_t(60), -0.75f * PI + 2.16f * PI}}) {
        const float f = 1.0f + 0.03f * std::sin(3.0f * theta);
        EXPECT_NEAR(point(i).x, 480.0f + std::cos(theta) * rx * f, 1e-3f);
        EXPECT_NEAR(point(i).y, 270.0f + std::sin(theta) * ry * f, 1e-3f);
    }
    // The mark's colour and width: max(5 s, 1.5) = 2.5.
    EXPECT_EQ(m.vertices[1].color, (paint::Color32{228, 72, 58, 255}));

    // The underline on screen: red below the item, nothing above it.
    e = testing::drawing("House");  // 110 points high about y = 270
    e.emphasis = Emphasis::Underline;
    const testing::Frame f = frame(e, 1.0f, 0.0f, -1.0f);
    int red = 0;
    for (std::uint32_t y = 325; y < 340; ++y)
        for (std::uint32_t x = 420; x < 540; ++x) red += f.at(x, y) == paint::Color32{228, 72, 58, 255};
    EXPECT_GT(red, 60);
}

TEST_F(EmphasisExit, MissingDrawingKeepsItsHighlighterOnly) {
    model::Element e = testing::drawing("Not in the catalogue");
    e.emphasis = Emphasis::Highlight;
    const auto hl = shapes(e, 1.0f, 0.0f, -1.0f);
    ASSERT_EQ(hl.size(), 1u);
    EXPECT_TRUE(std::holds_alternative<paint::RectShape>(hl[0].shape));
    e.emphasis = Emphasis::Underline;
    EXPECT_TRUE(shapes(e, 1.0f, 0.0f, -1.0f).empty());
    e.emphasis = Emphasis::Circle;
    EXPECT_TRUE(shapes(e, 1.0f, 0.0f, -1.0f).empty());
}

TEST_F(EmphasisExit, SlideExitsLeaveInTheirDirection) {
    model::Element e = testing::picture(200, 100);
    const float travel = std::hypot(960.0f, 540.0f) + std::hypot(100.0f, 50.0f);
    const float r = std::sqrt(0.5f);
    struct Case {
        Exit exit;
        float exit_angle;
        model::Pair anchor;
        float rotation;
        Vec2 dir;
    };
    const Case cases[] = {
        {Exit::SlideOut, 45, {0.5f, 0.5f}, 0, {-1, 0}},
        {Exit::SlideOutRight, 45, {0.5f, 0.5f}, 0, {1, 0}},
        {Exit::SlideOutUp, 45, {0.5f, 0.5f}, 0, {0, -1}},
        {Exit::SlideOutDown, 45, {0.5f, 0.5f}, 0, {0, 1}},
        {Exit::SlideOutUpLeft, 45, {0.5f, 0.5f}, 0, {-r, -r}},
        {Exit::SlideOutUpRight, 45, {0.5f, 0.5f}, 0, {r, -r}},
        {Exit::SlideOutDownLeft, 45, {0.5f, 0.5f}, 0, {-r, r}},
        {Exit::SlideOutDownRight, 45, {0.5f, 0.5f}, 0, {r, r}},
        {Exit::SlideOutAngle, 90, {0.5f, 0.5f}, 0, {0, 1}},
        {Exit::SlideOutAngle, 180, {0.5f, 0.5f}, 0, {-1, 0}},
        {Exit::TowardAnchor, 45, {0.5f, 0.5f}, 0, {0, 1}},
        {Exit::TowardAnchor, 45, {1.0f, 0.5f}, 0, {1, 0}},
        {Exit::TowardAnchor, 45, {1.0f, 0.5f}, 90, {0, 1}},
        {Exit::TowardAnchor, 45, {0.5f, 0.0f}, 0, {0, -1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(model::stored_name(c.exit)) + " " + std::to_string(c.exit_angle));
        e.exit = c.exit;
        e.exit_angle = c.exit_angle;
        e.anchor = c.anchor;
        e.rotation = c.rotation;
        const ItemPose pose = leaving(e, 1.0f);
        EXPECT_NEAR(pose.position.x, 480.0f + c.dir.x * travel, 0.02f);
        EXPECT_NEAR(pose.position.y, 270.0f + c.dir.y * travel, 0.02f);
        // Calm slides accelerate away without backing off first.
        for (int i = 1; i <= 20; ++i) {
            const ItemPose step = leaving(e, float(i) / 20.0f);
            const Vec2 moved = step.position - Pos2{480, 270};
            EXPECT_GE(moved.dot(c.dir), -1e-3f);
            EXPECT_NEAR(moved.length(), travel * std::pow(float(i) / 20.0f, 3.0f), 0.02f);
        }
    }
}

TEST_F(EmphasisExit, LivelyAndBouncyExitsBackOffFirst) {
    model::Element e = testing::picture(200, 100);
    e.exit = Exit::SlideOut;
    const float travel = std::hypot(960.0f, 540.0f) + std::hypot(100.0f, 50.0f);
    struct Case {
        Motion motion;
        float amplitude;
    };
    for (const Case& c : {Case{Motion::Lively, 0.03f}, Case{Motion::Bouncy, 0.072f}}) {
        SCOPED_TRACE(model::stored_name(c.motion));
        const ItemPose pose = leaving(e, 0.15f, c.motion);
        const float d = 0.15f * 0.15f * 0.15f - c.amplitude;
        EXPECT_NEAR(pose.position.x, 480.0f - d * travel, 0.01f);
        EXPECT_GT(pose.position.x, 480.0f);
        // After 30 % the back-off is over.
        EXPECT_NEAR(leaving(e, 0.5f, c.motion).position.x, 480.0f - 0.125f * travel, 0.01f);
    }
    EXPECT_NEAR((leaving(e, 0.15f, Motion::Bouncy).position.x - 480.0f) / travel, 0.0686f, 0.0005f);
}

TEST_F(EmphasisExit, FadeAndShrink) {
    model::Element e = testing::picture(200, 100);
    e.exit = Exit::FadeOut;
    EXPECT_FLOAT_EQ(leaving(e, 0.5f).opacity, 0.5f);
    EXPECT_FLOAT_EQ(leaving(e, 0.25f).opacity, 1.0f - 0.15625f);
    EXPECT_FLOAT_EQ(leaving(e, 2.0f).opacity, 0.0f);
    e.exit = Exit::ShrinkOut;
    EXPECT_FLOAT_EQ(leaving(e, 0.5f).scale, 0.875f);
    EXPECT_FLOAT_EQ(leaving(e, 1.0f).scale, 0.01f);
    EXPECT_FLOAT_EQ(leaving(e, 0.9999f).scale, 0.01f);
    e.exit = Exit::Stay;
    const ItemPose stay = leaving(e, 0.5f);
    EXPECT_EQ(stay.position, (Pos2{480, 270}));
    EXPECT_FLOAT_EQ(stay.opacity, 1.0f);
    EXPECT_FALSE(stay.clip);

    // A faded-out drawing halfway gone paints at half alpha.
    model::Element d = testing::drawing("House");
    d.exit = Exit::FadeOut;
    const testing::Frame f = frame(d, 1.0f, 0.5f, 3.0f);
    EXPECT_GT(f.count(127), 300);
    EXPECT_LT(f.max_alpha(), 255);
}

TEST_F(EmphasisExit, EraseSweepsTowardTheAnchorSide) {
    model::Element e = testing::picture(200, 100);  // box grown by 6: 424..536 × 239..301
    e.exit = Exit::Erase;
    struct Case {
        model::Pair anchor;
        paint::Rect clip;
    };
    const float d = 0.5f;  // smoothstep(0.5)
    const Case cases[] = {
        {{0.5f, 0.5f}, paint::Rect::from_min_max({424 + d * 112, 239}, {536, 301})},
        {{1.0f, 0.5f}, paint::Rect::from_min_max({424 + d * 112, 239}, {536, 301})},
        {{1.0f, 1.0f}, paint::Rect::from_min_max({424 + d * 112, 239}, {536, 301})},
        {{0.0f, 0.5f}, paint::Rect::from_min_max({424, 239}, {536 - d * 112, 301})},
        {{0.5f, 0.0f}, paint::Rect::from_min_max({424, 239}, {536, 301 - d * 62})},
        {{0.5f, 1.0f}, paint::Rect::from_min_max({424, 239 + d * 62}, {536, 301})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.anchor[0] << ", " << c.anchor[1]);
        e.anchor = c.anchor;
        const ItemPose pose = leaving(e, 0.5f);
        ASSERT_TRUE(pose.clip);
        EXPECT_NEAR(pose.clip->min.x, c.clip.min.x, 1e-3f);
        EXPECT_NEAR(pose.clip->min.y, c.clip.min.y, 1e-3f);
        EXPECT_NEAR(pose.clip->max.x, c.clip.max.x, 1e-3f);
        EXPECT_NEAR(pose.clip->max.y, c.clip.max.y, 1e-3f);
    }
    // A quarter turn swaps the box's sides.
    e.anchor = {0.5f, 0.5f};
    e.rotation = 90.0f;
    const ItemPose turned = leaving(e, 1.0f);
    ASSERT_TRUE(turned.clip);
    EXPECT_NEAR(turned.clip->min.y, 270.0f - 56.0f, 1e-3f);
    EXPECT_NEAR(turned.clip->max.y, 270.0f + 56.0f, 1e-3f);
    EXPECT_NEAR(turned.clip->min.x, 480.0f + 31.0f, 1e-3f);

    // On screen: half erased from the left, the right half remains.
    model::Element drawing = testing::drawing("House");
    drawing.exit = Exit::Erase;
    const testing::Frame gone = frame(drawing, 1.0f, 0.5f, 3.0f);
    const testing::Frame whole = frame(drawing, 1.0f, 0.0f, 3.0f);
    EXPECT_EQ(gone.count(1, 0, 0, 480), 0);
    EXPECT_EQ(gone.count(128, 481, 0), whole.count(128, 481, 0));
    EXPECT_GT(whole.count(128, 0, 0, 480), 300);
}

}  // namespace
}  // namespace ovrane::render

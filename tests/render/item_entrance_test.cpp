// Item entrances: the pose of every reveal style along its progress, the
// pivot about the anchor, the pen tip handed to the hand, and real items
// painted and rasterised part way in.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

#include "item_support.hpp"
#include "library/drawing.hpp"
#include "render/board_item.hpp"
#include "render/motion.hpp"
#include "render/strokes.hpp"

namespace ovrane::render {
namespace {

using model::Motion;
using model::Reveal;
using paint::Pos2;
using paint::Vec2;
using testing::record;
using testing::render;
using testing::shapes_of;

// Entrances are checked at two levels. At the pose level a test takes an item's resting pose, lets
// the entrance alter it for a progress p from 0 to 1, and compares the numbers. At the painting
// level it runs the complete item painter and examines the pen tip it returns, the shapes it
// records or the pixels they rasterise to. Both levels use the same paint context and view, in
// which board units are halved and the board origin falls at (480, 270), so expected positions are
// written directly in screen points.
constexpr float PI = std::numbers::pi_v<float>;

// Gives each test a fresh paint context and the same view, so that poses, tips and frames of one
// item can be compared with each other.
class Entrances : public ::testing::Test {
protected:
    std::shared_ptr<paint::PaintContext> gui = testing::new_context();
    BoardView view = testing::wide_view();

    // Applies the given style directly to the resting pose, ignoring e.reveal and any substitution
    // by item kind. The pivot about the anchor is not part of it, so a test that needs the pivot
    // must call apply_pivot on the result.
    ItemPose entered(const model::Element& e, Reveal style, float p, Motion motion = Motion::Calm,
                     bool hand = true, bool left_handed = false) {
        ItemPaintContext ctx = testing::item_context(gui, motion);
        ctx.left_handed = left_handed;
        ItemPose pose = start_pose(*gui, view, e);
        apply_entrance(pose, ctx, view, e, style, hand, p);
        return pose;
    }

    // Goes through draw_board_item, so unlike entered it takes the style from e.reveal. The tip is
    // set inside the recording callback and read once record has returned; an empty result means
    // there is no pen for a hand to follow.
    std::optional<Pos2> draw(const model::Element& e, bool hand, float p, float ex = 0.0f, float t = -1.0f,
                             std::vector<paint::ClippedShape>* shapes = nullptr, Motion motion = Motion::Calm) {
        const ItemPaintContext ctx = testing::item_context(gui, motion);
        std::optional<Pos2> tip;
        auto recorded = record(*gui, [&](paint::Painter& painter) {
            tip = draw_board_item(painter, ctx, view, e, hand, p, ex, t);
        });
        // Replaces the caller's vector instead of appending, so shapes from an earlier call cannot
        // hide that this one painted nothing.
        if (shapes) *shapes = std::move(recorded);
        return tip;
    }

    // Drops the returned tip and keeps only the pixels, for tests that measure ink.
    testing::Frame paint_frame(const model::Element& e, bool hand, float p, float ex = 0.0f, float t = -1.0f) {
        const ItemPaintContext ctx = testing::item_context(gui);
        return render(*gui, [&](paint::Painter& painter) { draw_board_item(painter, ctx, view, e, hand, p, ex, t); });
    }
};

TEST_F(Entrances, StartPoseFromTheView) {
    model::Element e = testing::picture(400, 200, {200, -100});
    e.rotation = 30.0f;
    const ItemPose pose = start_pose(*gui, view, e);
    // Position is the item's centre: 480 + 200 × 0.5 = 580 and 270 - 100 × 0.5 = 220. Board y
    // therefore grows downward, like screen y.
    EXPECT_EQ(pose.position, (Pos2{580, 220}));
    EXPECT_EQ(pose.size, (Vec2{200, 100}));
    // The element stores degrees and the pose radians; 0.017453292 is π / 180.
    EXPECT_FLOAT_EQ(pose.rotation, 30.0f * 0.017453292f);
    EXPECT_FLOAT_EQ(pose.base_rotation, pose.rotation);
    EXPECT_FLOAT_EQ(pose.scale, 1.0f);
    EXPECT_FLOAT_EQ(pose.opacity, 1.0f);
    EXPECT_FALSE(pose.clip);
}

TEST_F(Entrances, SlidesStartJustOutsideTheScreenAndSettleHome) {
    const model::Element e = testing::picture(200, 100, {100, 50});  // 100 × 50 points at (530, 295)
    struct Case {
        Reveal style;
        Pos2 start;
    };
    // Starts are centres, one full item size beyond the edge. For MoveIn the centre is at 540 + 50
    // = 590 and the top edge at 565, so nothing shows yet. FromAnchor travels the screen diagonal
    // plus the item diagonal, about 1101.5 + 111.8 = 1213.3 points, and comes from below for this
    // picture's anchor.
    const Case cases[] = {
        {Reveal::MoveIn, {530, 540 + 50}},
        {Reveal::SlideDown, {530, -50}},
        {Reveal::FromLeft, {-100, 295}},
        {Reveal::FromRight, {960 + 100, 295}},
        {Reveal::FromAnchor, {530, 295 + std::hypot(960.0f, 540.0f) + std::hypot(100.0f, 50.0f)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(model::stored_name(c.style));
        const ItemPose first = entered(e, c.style, 0.0f);
        EXPECT_NEAR(first.position.x, c.start.x, 1e-3f);
        EXPECT_NEAR(first.position.y, c.start.y, 1e-3f);
        // At p = 1 each style must be back at the resting centre with full scale and opacity, or
        // the item would jump when its entrance ends.
        const ItemPose home = entered(e, c.style, 1.0f);
        EXPECT_NEAR(home.position.x, 530.0f, 1e-3f);
        EXPECT_NEAR(home.position.y, 295.0f, 1e-3f);
        EXPECT_FLOAT_EQ(home.opacity, 1.0f);
        EXPECT_FLOAT_EQ(home.scale, 1.0f);
    }
}

TEST_F(Entrances, MoveInOvershootFollowsTheMotionFeel) {
    const model::Element e = testing::picture(200, 100);
    const float home = 270.0f;
    // The distance from the start, 540 + 50, up to home at 270, which is 320 points.
    const float travel = 540.0f - home + 50.0f;
    struct Case {
        Motion motion;
        float overshoot;  // the farthest past home, as a share of the travel
    };
    // Lively at 0.041 rises about 13 points above home, and Bouncy at 0.109 about 35. Calm must
    // not pass home.
    const Case cases[] = {{Motion::Calm, 0.0f}, {Motion::Lively, 0.041f}, {Motion::Bouncy, 0.109f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(model::stored_name(c.motion));
        float past = 0.0f;
        for (int i = 0; i < 1000; ++i) {
            const ItemPose pose = entered(e, Reveal::MoveIn, float(i) / 1000.0f, c.motion);
            // The item comes from below, so passing home means a smaller y and a positive share.
            // Starting at 0 keeps the positions before arrival from counting.
            past = std::max(past, (home - pose.position.y) / travel);
            // The hand holds the item near its lower right.
            ASSERT_TRUE(pose.pen_tip);
            // The hand is tied to the moving centre, so it follows the overshoot as well. For this
            // 100 × 50 item the offsets equal 0.15 of the width and 0.35 of the height.
            EXPECT_NEAR(pose.pen_tip->x, pose.position.x + 15.0f, 1e-3f);
            EXPECT_NEAR(pose.pen_tip->y, pose.position.y + 17.5f, 1e-3f);
        }
        EXPECT_NEAR(past, c.overshoot, 0.002f);
    }
}

TEST_F(Entrances, ScalesAndOpacities) {
    const model::Element e = testing::picture(200, 100);
    // Both minima begin above the scales being sampled, so the first sample replaces them.
    float zoom_min = 2.0f;
    float pop_min = 2.0f;
    for (int i = 0; i < 1000; ++i) {
        const float p = float(i) / 1000.0f;
        zoom_min = std::min(zoom_min, entered(e, Reveal::ZoomIn, p).scale);
        pop_min = std::min(pop_min, entered(e, Reveal::Pop, p).scale);
    }
    // Scale is held at 0.01 or more. Pop's curve gives 1 - 2.70158 + 1.70158 = 0 at p = 0, which
    // the floor lifts to 0.01.
    EXPECT_FLOAT_EQ(zoom_min, 0.01f);
    EXPECT_FLOAT_EQ(pop_min, 0.01f);

    struct Case {
        Reveal style;
        float p;
        float scale;
        float opacity;
    };
    // Pop's curve is a cubic in p - 1, and c is that value at p = 0.5.
    const float c = -0.5f;
    // ZoomIn at 0.25 is a damped cosine that has already passed full size, about 1.137. Pop at 0.5
    // gives 1 - 0.3377 + 0.4254 = 1.088, also past full size, while at 0.2 it is still 0.706 with
    // opacity 0.6. Fade and Glide use smoothstep for opacity: 0.25² × (3 - 0.5) = 0.15625.
    const Case cases[] = {
        {Reveal::Fade, 0.5f, 1.0f, 0.5f},
        {Reveal::Fade, 0.25f, 1.0f, 0.15625f},
        {Reveal::Glide, 0.25f, 1.0f, 0.15625f},
        {Reveal::ZoomIn, 0.25f, 1.0f - std::cos(2.75f) * std::exp(-1.625f) * 0.75f, 0.5f},
        {Reveal::Pop, 0.5f, 1.0f + 2.70158f * c * c * c + 1.70158f * c * c, 1.0f},
        {Reveal::Pop, 0.2f, 1.0f - 2.70158f * 0.512f + 1.70158f * 0.64f, 0.6f},
        {Reveal::Pop, 0.0f, 0.01f, 0.0f},
        {Reveal::Spin, 0.5f, settle_ease(Motion::Calm, 0.5f), 1.0f},
        {Reveal::Spin, 0.0f, 0.01f, 0.0f},
        {Reveal::Instant, 0.3f, 1.0f, 1.0f},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(std::string(model::stored_name(k.style)) + " " + std::to_string(k.p));
        const ItemPose pose = entered(e, k.style, k.p);
        EXPECT_NEAR(pose.scale, k.scale, 1e-5f);
        EXPECT_NEAR(pose.opacity, k.opacity, 1e-5f);
        // These styles change scale and opacity only; the reveal fraction stays at 1, so the whole
        // item is painted throughout.
        EXPECT_FLOAT_EQ(pose.reveal, 1.0f);
    }
    // Spin turns one full turn back over the entrance.
    EXPECT_NEAR(entered(e, Reveal::Spin, 0.0f).rotation, -2.0f * PI, 1e-5f);
    // Calm has settled to 1 - 0.5⁵ = 31/32 by halfway, which leaves 1/32 of the turn, or 11.25
    // degrees.
    EXPECT_NEAR(entered(e, Reveal::Spin, 0.5f).rotation, -2.0f * PI / 32.0f, 1e-5f);
}

TEST_F(Entrances, RevealFractionOfDrawnStyles) {
    model::Element e = testing::drawing("House");
    // Without a hand, progress is the reveal fraction itself.
    EXPECT_FLOAT_EQ(entered(e, Reveal::Draw, 0.5f, Motion::Calm, false).reveal, 0.5f);
    // With a hand, the first 0.08 of progress brings it in and the last 0.06 takes it away, which
    // leaves 0.86 for drawing: (0.5 - 0.08) / 0.86 = 0.488.
    EXPECT_NEAR(entered(e, Reveal::Draw, 0.5f, Motion::Calm, true).reveal, 0.42f / 0.86f, 1e-6f);
    // Still inside the approach, so the fraction is held at 0 instead of going negative.
    EXPECT_FLOAT_EQ(entered(e, Reveal::Draw, 0.05f, Motion::Calm, true).reveal, 0.0f);
    // (0.96 - 0.08) / 0.86 is about 1.02 and is capped at 1 while the hand departs.
    EXPECT_FLOAT_EQ(entered(e, Reveal::Stages, 0.96f, Motion::Calm, true).reveal, 1.0f);
    e.kind = model::TextKind{"Hello", 40, ""};
    // Typewriter gives up no time to a hand: entered asks for one here, yet the fraction equals p.
    EXPECT_FLOAT_EQ(entered(e, Reveal::Typewriter, 0.3f).reveal, 0.3f);
}

TEST_F(Entrances, SpinPivotsAboutTheAnchorPoint) {
    model::Element e = testing::picture(200, 100, {100, 50});
    e.rotation = 90.0f;
    e.anchor = {0.0f, 0.0f};
    const ItemPose still = start_pose(*gui, view, e);
    // Finds where the item's top left corner lies on screen: its offset from the centre, scaled,
    // then rotated, then added to the position. At rest the offset (-50, -25) turned by 90 degrees
    // becomes (25, -50), so the corner is at (555, 245).
    const auto anchor_point = [&](const ItemPose& pose) {
        const Vec2 o{-0.5f * pose.size.x, -0.5f * pose.size.y};
        return pose.position + paint::Rot2::from_angle(pose.rotation) * (o * pose.scale);
    };
    const Pos2 fixed = anchor_point(still);
    for (float p : {0.1f, 0.4f, 0.8f}) {
        SCOPED_TRACE(p);
        ItemPose pose = entered(e, Reveal::Spin, p);
        // Must come after the entrance, because the shift depends on the rotation and scale that
        // Spin has set.
        apply_pivot(pose, e.anchor);
        // The centre has to move for an off-centre anchor to stay put; an unchanged position would
        // mean that no pivot was applied.
        EXPECT_NE(pose.position, still.position);
        const Pos2 a = anchor_point(pose);
        EXPECT_NEAR(a.x, fixed.x, 1e-3f);
        EXPECT_NEAR(a.y, fixed.y, 1e-3f);
    }
    // A centred anchor turns about the centre.
    e.anchor = {0.5f, 0.5f};
    ItemPose centred = entered(e, Reveal::Spin, 0.4f);
    apply_pivot(centred, e.anchor);
    // Exact equality holds because a centred anchor has no offset from the centre, so no shift is
    // due.
    EXPECT_EQ(centred.position, still.position);
}

TEST_F(Entrances, WipeDirectionFollowsTheAnchor) {
    model::Element e = testing::picture(200, 100);  // 100 × 50 at (480, 270)
    // The box, grown by 4: x 426..534, y 241..299.
    struct Case {
        model::Pair anchor;
        const char* way;
    };
    // The wipe starts at the side the anchor lies on. When the anchor is equally far off centre
    // both ways, as at (1, 0) or (0.1, 0.9), the horizontal direction wins, and a centred anchor
    // falls back to left to right.
    const Case cases[] = {
        {{0.5f, 0.5f}, "left to right"}, {{0.0f, 0.5f}, "left to right"}, {{1.0f, 0.5f}, "right to left"},
        {{1.0f, 0.0f}, "right to left"}, {{0.5f, 0.0f}, "top to bottom"}, {{0.5f, 1.0f}, "bottom to top"},
        {{0.1f, 0.9f}, "left to right"},
    };
    const float p = 0.25f;
    const float m = smoothstep(p);
    // The tip sways across the wipe by up to 0.3 of the box's other side. At p = 0.25 this is 0.3
    // × sin(7.5), about 0.281.
    const float wobble = 0.3f * std::sin(30.0f * p);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.way);
        e.anchor = c.anchor;
        const ItemPose pose = entered(e, Reveal::Wipe, p);
        ASSERT_TRUE(pose.clip && pose.pen_tip);
        const paint::Rect clip = *pose.clip;
        const Pos2 tip = *pose.pen_tip;
        const std::string way = c.way;
        if (way == "left to right") {
            // With m = 0.15625 the tip is at 426 + 16.875 = 442.875. The clip ends exactly there,
            // so the pen rides the edge of what is visible, and begins one point outside the grown
            // box.
            EXPECT_NEAR(tip.x, 426.0f + m * 108.0f, 1e-3f);
            EXPECT_NEAR(tip.y, 270.0f + wobble * 58.0f, 1e-3f);
            EXPECT_EQ(clip, paint::Rect::from_min_max({425, 241}, {tip.x, 299}));
        } else if (way == "right to left") {
            EXPECT_NEAR(tip.x, 534.0f - m * 108.0f, 1e-3f);
            EXPECT_EQ(clip, paint::Rect::from_min_max({tip.x, 241}, {535, 299}));
        } else if (way == "top to bottom") {
            EXPECT_NEAR(tip.y, 241.0f + m * 58.0f, 1e-3f);
            EXPECT_NEAR(tip.x, 480.0f + wobble * 108.0f, 1e-3f);
            EXPECT_EQ(clip, paint::Rect::from_min_max({426, 240}, {534, tip.y}));
        } else {
            EXPECT_NEAR(tip.y, 299.0f - m * 58.0f, 1e-3f);
            EXPECT_EQ(clip, paint::Rect::from_min_max({426, tip.y}, {534, 300}));
        }
    }
}

TEST_F(Entrances, FromAnchorEntersFromTheAnchorSide) {
    model::Element e = testing::picture(200, 100);
    const float travel = std::hypot(960.0f, 540.0f) + std::hypot(100.0f, 50.0f);
    e.anchor = {1.0f, 0.5f};
    // The anchor lies to the right, so the item starts 1213.3 points to the right of home at an
    // unchanged height.
    ItemPose pose = entered(e, Reveal::FromAnchor, 0.0f);
    EXPECT_NEAR(pose.position.x, 480.0f + travel, 1e-2f);
    EXPECT_NEAR(pose.position.y, 270.0f, 1e-3f);
    // Turned a quarter, the right-hand anchor points down.
    e.rotation = 90.0f;
    pose = entered(e, Reveal::FromAnchor, 0.0f);
    EXPECT_NEAR(pose.position.x, 480.0f, 1e-2f);
    EXPECT_NEAR(pose.position.y, 270.0f + travel, 1e-2f);
}

TEST_F(Entrances, CarryTimings) {
    model::Element e = testing::picture(200, 100);
    // For this item T is draw_secs less 0.2 s, and the item lands at 0.9 × T = 0.45 s. Dividing a
    // time by 0.7 turns it into the progress that entered expects.
    e.draw_secs = 0.7f;  // T = 0.5: carried for 0.45 s, the hand gone by 0.7 s
    const Pos2 away = hand_exit_point(view.rect, false);
    // At the start the item waits beyond the right edge.
    ItemPose pose = entered(e, Reveal::Carry, 0.0f);
    EXPECT_NEAR(pose.position.x, 960.0f + 100.0f, 1e-3f);
    // Landed after 0.45 s, the hand still holding it.
    pose = entered(e, Reveal::Carry, 0.45f / 0.7f);
    EXPECT_NEAR(pose.position.x, 480.0f, 1e-3f);
    ASSERT_TRUE(pose.pen_tip);
    EXPECT_NEAR(pose.pen_tip->x, 480.0f + 42.0f, 1e-3f);
    EXPECT_NEAR(pose.pen_tip->y, 270.0f + 11.0f, 1e-3f);
    // Leaving: at 0.6 s it is smoothstep(0.6) of the way out.
    pose = entered(e, Reveal::Carry, 0.6f / 0.7f);
    ASSERT_TRUE(pose.pen_tip);
    // The departure lasts from 0.45 to 0.7 s, so at 0.6 s it is 0.15 / 0.25 = 0.6 through.
    // Smoothstep makes that 0.648, and the tip is 0.352 of the holding point plus 0.648 of the
    // exit point.
    const float k = smoothstep(0.6f);
    EXPECT_NEAR(pose.pen_tip->x, (1 - k) * 522.0f + k * away.x, 1e-2f);
    EXPECT_NEAR(pose.pen_tip->y, (1 - k) * 281.0f + k * away.y, 1e-2f);
    // Gone at 0.7 s.
    EXPECT_FALSE(entered(e, Reveal::Carry, 1.0f).pen_tip);

    // Left-handed: in from the left, held on the left.
    pose = entered(e, Reveal::Carry, 0.0f, Motion::Calm, true, true);
    EXPECT_NEAR(pose.position.x, -100.0f, 1e-3f);
    pose = entered(e, Reveal::Carry, 0.45f / 0.7f, Motion::Calm, true, true);
    ASSERT_TRUE(pose.pen_tip);
    // The grip is mirrored about the item's centre: 42 points to the left instead of to the right.
    EXPECT_NEAR(pose.pen_tip->x, 480.0f - 42.0f, 1e-3f);

    // Very short carries use T = 0.05: landed at 0.045 s, the hand still there at the end.
    e.draw_secs = 0.05f;
    // 0.9 of 0.05 s is 0.045 s, the landing time.
    pose = entered(e, Reveal::Carry, 0.9f);
    EXPECT_NEAR(pose.position.x, 480.0f, 1e-3f);
    pose = entered(e, Reveal::Carry, 0.999f);
    ASSERT_TRUE(pose.pen_tip);
}

TEST_F(Entrances, NothingBeforeTheStartOrAfterTheExit) {
    const model::Element e = testing::drawing("House");
    std::vector<paint::ClippedShape> shapes;
    // NaN fails every ordered comparison, so it needs its own case to show that it counts as not
    // started.
    for (float p : {0.0f, -1.0f, std::numeric_limits<float>::quiet_NaN()}) {
        EXPECT_FALSE(draw(e, true, p, 0.0f, -1.0f, &shapes));
        EXPECT_TRUE(shapes.empty());
    }
    // An exit progress of 1 hides the item even though its entrance is only half done.
    EXPECT_FALSE(draw(e, true, 0.5f, 1.0f, -1.0f, &shapes));
    EXPECT_TRUE(shapes.empty());
    // Fully shown: painted, no tip even with the hand.
    EXPECT_FALSE(draw(e, true, 1.0f, 0.0f, -1.0f, &shapes));
    EXPECT_FALSE(shapes.empty());
    // A drawing the catalogue lacks paints nothing and has no tip.
    model::Element unknown = testing::drawing("No such drawing");
    EXPECT_FALSE(draw(unknown, true, 0.5f, 0.0f, -1.0f, &shapes));
    EXPECT_TRUE(shapes.empty());
}

TEST_F(Entrances, HandApproachAndDepartureOfDrawnItems) {
    const model::Element e = testing::drawing("House");
    const library::Drawing* house = library::find_drawing("House");
    ASSERT_NE(house, nullptr);
    // Points per drawing unit: a width of 220 board units, halved by the view, spread over the 200
    // units of drawing space, gives 0.55.
    const float k = 220.0f * 0.5f / 200.0f;
    const Pos2 away = hand_exit_point(view.rect, false);
    // A share of 0 is the off-screen exit point and 1 is the pen tip, so one formula serves both
    // approach and departure.
    const auto blend = [&](Pos2 tip, float share) {
        return Pos2{away.x + share * (tip.x - away.x), away.y + share * (tip.y - away.y)};
    };

    // At p = 0.02 the hand is smoothstep(0.25) = 15.6 % of the way to the first point.
    const Pos2 first = map_drawing_point_at({480, 270}, 0.0f, k, house->strokes.front().front());
    auto tip = draw(e, true, 0.02f);
    ASSERT_TRUE(tip);
    const Pos2 expected = blend(first, 0.15625f);
    EXPECT_NEAR(tip->x, expected.x, 1e-3f);
    EXPECT_NEAR(tip->y, expected.y, 1e-3f);

    // Mid-drawing the tip is the strokes' own tip.
    tip = draw(e, true, 0.5f);
    ASSERT_TRUE(tip);
    std::optional<Pos2> strokes_tip;
    record(*gui, [&](paint::Painter& p) {
        // Rebuilds the tip from the stroke painter. Progress 0.5 gives a reveal of 0.488, and the
        // strokes fill the first 0.82 of the reveal, so they are 0.488 / 0.82 = 0.596 done.
        strokes_tip = draw_strokes_partially(p, house->strokes, house->pacing, map_drawing_point({480, 270}, 0, k),
                                             (0.42f / 0.86f) / 0.82f, 2.0f, 14.0f, paint::Color32::black(),
                                             StrokeStyler{});
    });
    ASSERT_TRUE(strokes_tip);
    EXPECT_NEAR(tip->x, strokes_tip->x, 1e-3f);
    EXPECT_NEAR(tip->y, strokes_tip->y, 1e-3f);

    // At p = 0.97 the pen rests at the lower right and the hand is halfway gone.
    tip = draw(e, true, 0.97f);
    ASSERT_TRUE(tip);
    // Drawing point (150, 160) maps to (507.5, 303), since drawing space is centred on (100, 100).
    // The departure share is (1 - 0.97) / 0.06 = 0.5.
    const Pos2 rest = blend(map_drawing_point_at({480, 270}, 0.0f, k, {150, 160}), smoothstep(0.5f));
    EXPECT_NEAR(tip->x, rest.x, 1e-3f);
    EXPECT_NEAR(tip->y, rest.y, 1e-3f);

    // Stages on a drawing is the Draw entrance.
    model::Element staged = e;
    staged.reveal = Reveal::Stages;
    EXPECT_EQ(draw(staged, true, 0.3f), draw(e, true, 0.3f));
}

TEST_F(Entrances, TipsOfOtherStylesNeedTheHand) {
    model::Element e = testing::drawing("House");
    for (Reveal style : {Reveal::MoveIn, Reveal::Wipe, Reveal::Carry}) {
        SCOPED_TRACE(model::stored_name(style));
        e.reveal = style;
        EXPECT_FALSE(draw(e, false, 0.5f));
        const auto tip = draw(e, true, 0.5f);
        ASSERT_TRUE(tip);
        EXPECT_EQ(tip, entered(e, style, 0.5f).pen_tip);  // passed on as set, not blended
    }
    // These styles set no pen tip, so asking for a hand makes no difference.
    for (Reveal style : {Reveal::Fade, Reveal::Pop, Reveal::Instant, Reveal::SlideDown}) {
        e.reveal = style;
        EXPECT_FALSE(draw(e, true, 0.5f));
    }
    // Typewriter on a picture wipes.
    model::Element pic = testing::picture(300, 200);
    pic.reveal = Reveal::Typewriter;
    const auto typed = draw(pic, true, 0.4f);
    pic.reveal = Reveal::Wipe;
    ASSERT_TRUE(typed);
    EXPECT_EQ(typed, draw(pic, true, 0.4f));
}

TEST_F(Entrances, DrawingPaintedPartWayCoversPartOfItsInk) {
    model::Element e = testing::drawing("House");
    const int whole = paint_frame(e, false, 1.0f).count(128);
    ASSERT_GT(whole, 600);
    // Without the hand the strokes take the first 82 % of the progress.
    const int quarter = paint_frame(e, false, 0.82f * 0.25f).count(128);
    const int half = paint_frame(e, false, 0.82f * 0.5f).count(128);
    const int most = paint_frame(e, false, 0.82f * 0.8f).count(128);
    // The tolerance is wide because half of the stroke progress need not cover exactly half of the
    // pixels.
    EXPECT_NEAR(double(half) / whole, 0.5, 0.15);
    EXPECT_LT(quarter, half);
    EXPECT_LT(half, most);
    EXPECT_LT(most, whole);
    // Strokes are complete from 0.82 on, so at 0.9 the ink must already equal that of the finished
    // drawing.
    EXPECT_EQ(paint_frame(e, false, 0.9f).count(128), whole);
}

TEST_F(Entrances, FadeAtHalfwayPaintsHalfAlpha) {
    model::Element e = testing::drawing("House");
    e.reveal = Reveal::Fade;
    const testing::Frame frame = paint_frame(e, true, 0.5f);
    // Alpha 127 (0.5 × 255 truncated) is the commonest solid alpha; only
    // where strokes overlap does it build up, and never to full cover.
    int at_half = 0;
    int above = 0;
    // Pixels are four bytes each with alpha last, so starting at 3 and stepping by 4 visits the
    // alphas alone.
    for (std::size_t i = 3; i < frame.rgba.size(); i += 4) {
        at_half += frame.rgba[i] == 127;
        above += frame.rgba[i] > 127;
    }
    // Two overlapping layers of 127 build up to about 191, which is why a few pixels above 127 are
    // accepted as long as they stay under a quarter of the plain ones.
    EXPECT_GT(at_half, 300);
    EXPECT_GT(at_half, 4 * above);
    EXPECT_LT(frame.max_alpha(), 255);
    // The solid core carries the item colour at that alpha.
    const paint::Color32 expected = color_with_opacity(e.color, 0.5f);
    bool found = false;
    for (std::uint32_t y = 0; y < frame.height && !found; ++y)
        for (std::uint32_t x = 0; x < frame.width && !found; ++x) found = frame.at(x, y) == expected;
    EXPECT_TRUE(found);
    EXPECT_EQ(paint_frame(e, true, 1.0f).max_alpha(), 255);
}

TEST_F(Entrances, WipeLeavesTheFarSideEmpty) {
    model::Element e = testing::drawing("House");
    e.reveal = Reveal::Wipe;
    const auto tip = draw(e, true, 0.5f);
    ASSERT_TRUE(tip);
    EXPECT_NEAR(tip->x, 480.0f, 0.5f);  // halfway across the box
    const testing::Frame frame = paint_frame(e, false, 0.5f);
    const testing::Frame full = paint_frame(e, false, 1.0f);
    // Rounding up gives the first whole pixel column beyond the clip edge, where no ink at all is
    // allowed.
    const int edge = int(std::ceil(tip->x));
    EXPECT_EQ(frame.count(1, edge, 0), 0);
    EXPECT_GT(full.count(128, edge, 0), 500);
    // Left of the edge the drawing is whole.
    EXPECT_EQ(frame.count(128, 0, 0, edge - 1), full.count(128, 0, 0, edge - 1));
    // A top anchor wipes downward: the bottom stays empty.
    e.anchor = {0.5f, 0.0f};
    const testing::Frame down = paint_frame(e, false, 0.5f);
    // The clip now ends near y = 270, the middle of the box; starting the check at 271 leaves a
    // row of margin.
    EXPECT_EQ(down.count(1, 0, 271), 0);
    EXPECT_GT(down.count(128, 0, 0, -1, 268), 200);
}

TEST_F(Entrances, FillAppearsOnlyInTheLastPartOfTheReveal) {
    model::Element e = testing::drawing("Light bulb");
    e.fill = model::Rgb{250, 200, 0};
    // Inside the bulb's glass, clear of its strokes: drawing point (100, 60).
    const std::uint32_t x = 480;
    // The scale is 0.55 and drawing space is centred on 100, so y is 270 - 22 = 248.
    const std::uint32_t y = std::uint32_t(270.0f + (60.0f - 100.0f) * 0.55f);
    EXPECT_EQ(paint_frame(e, false, 0.8f).at(x, y).a, 0);
    // The fill fades in over the last 0.18 of the reveal: 0.13 / 0.18 = 0.722 at progress 0.95. At
    // 0.8 it has not begun.
    const float q = (0.95f - 0.82f) / 0.18f;
    EXPECT_EQ(paint_frame(e, false, 0.95f).at(x, y), color_with_opacity(*e.fill, q));
    EXPECT_EQ(paint_frame(e, false, 1.0f).at(x, y), (paint::Color32{250, 200, 0, 255}));

    // While it fills, the hand scribbles over the first fill shape.
    const library::Drawing* bulb = library::find_drawing("Light bulb");
    ASSERT_NE(bulb, nullptr);
    float cx = 0.0f, cy = 0.0f;
    for (const library::Point& pt : bulb->fills.front()) {
        cx += pt.x;
        cy += pt.y;
    }
    // The scribble centres on the plain average of the outline's points, not on the centre of its
    // area.
    cx /= float(bulb->fills.front().size());
    cy /= float(bulb->fills.front().size());
    // Inverts the hand timing, (p - 0.08) / 0.86, to find the progress whose reveal is 0.9: p =
    // 0.854.
    const float p = 0.08f + 0.86f * 0.9f;  // f = 0.9 with the hand
    const float fq = (0.9f - 0.82f) / 0.18f;
    const auto tip = draw(e, true, p);
    ASSERT_TRUE(tip);
    // (1 - 0.854) / 0.06 is about 2.4 and is capped at 1, so the hand has not begun to leave and
    // the expected tip is the scribble point itself.
    const float share = smoothstep(std::min(1.0f, (1.0f - p) / 0.06f));
    // With fq = 0.444 the pen swings sideways by up to 30 drawing units and moves steadily from 25
    // units above the centre to 25 below as the fill completes.
    const Pos2 scribble =
        map_drawing_point_at({480, 270}, 0.0f, 0.55f, {cx + 30.0f * std::sin(40.0f * fq), cy + 50.0f * (fq - 0.5f)});
    const Pos2 away = hand_exit_point(view.rect, false);
    EXPECT_NEAR(tip->x, away.x + share * (scribble.x - away.x), 0.01f);
    EXPECT_NEAR(tip->y, away.y + share * (scribble.y - away.y), 0.01f);
}

}  // namespace
}  // namespace ovrane::render

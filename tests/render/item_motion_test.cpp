// The shared operations of item painting: eases and motion-feel tables, item
// colours, anchor directions, the hand's off-screen point, the wobble clock,
// pen styles, the board view and the reveal style an item is drawn with.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "item_support.hpp"
#include "render/board_item.hpp"
#include "render/motion.hpp"

namespace ovrane::render {
namespace {

using model::Motion;
using model::Reveal;

// The helpers are called directly with hand-picked inputs, without painting anything, so a failure
// here points at a formula and not at the painter. Curves and clocks are tested inside their
// range, at its ends and beyond it, because callers may pass progress or time that overshoots or
// is not a number. The mapping and style tests fix the rules that turn board positions, anchors,
// pens and item kinds into what is painted. The tests share no state and can run in any order.
TEST(SettleEase, PeaksOfEachMotionFeel) {
    struct Case {
        Motion motion;
        float peak;
        float at;
    };
    const Case cases[] = {
        {Motion::Calm, 1.0f, 1.0f},
        {Motion::Lively, 1.041f, 0.64f},
        {Motion::Bouncy, 1.109f, 0.61f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(model::stored_name(c.motion));
        float best = -1.0f;
        float best_x = 0.0f;
        float previous = -1.0f;
        bool monotone = true;
        // Sampling in steps of 0.0001 locates the peak well within the 0.01 allowed for its
        // position.
        for (int i = 0; i <= 10000; ++i) {
            const float x = float(i) / 10000.0f;
            const float v = settle_ease(c.motion, x);
            if (v > best) {
                best = v;
                best_x = x;
            }
            // The small allowance keeps float rounding on flat stretches from counting as a fall.
            if (v < previous - 1e-6f) monotone = false;
            previous = v;
        }
        EXPECT_NEAR(best, c.peak, 0.001f);
        // Calm has no peak position worth checking: near the end it is so flat that rounding can
        // reach 1 early. At x = 0.98 the remainder is 0.02⁵ = 3.2e-9, too small for a float next
        // to 1.
        if (c.motion != Motion::Calm) {
            EXPECT_NEAR(best_x, c.at, 0.01f);
        }
        // Only Calm may rise without turning back; the other two must fall after their peak to
        // settle at 1.
        EXPECT_EQ(monotone, c.motion == Motion::Calm);
        EXPECT_FLOAT_EQ(settle_ease(c.motion, 0.0f), 0.0f);
        EXPECT_FLOAT_EQ(settle_ease(c.motion, 1.0f), 1.0f);
        // Outside 0..1 the ease holds its ends.
        EXPECT_FLOAT_EQ(settle_ease(c.motion, 1.5f), 1.0f);
        EXPECT_FLOAT_EQ(settle_ease(c.motion, -0.5f), 0.0f);
    }
    // Calm is the plain quintic ease-out.
    EXPECT_NEAR(settle_ease(Motion::Calm, 0.5f), 1.0f - 0.03125f, 1e-6f);
}

TEST(SettleEase, MotionTablesIndexedByFeel) {
    // Each table holds one amplitude per motion feel, so reordering the feels without the tables
    // would pick the wrong strength.
    EXPECT_FLOAT_EQ(motion_amplitude(ENTRANCE_OVERSHOOT, Motion::Bouncy), 0.12f);
    EXPECT_FLOAT_EQ(motion_amplitude(SETTLE_POP, Motion::Lively), 0.025f);
    EXPECT_FLOAT_EQ(motion_amplitude(EXIT_ANTICIPATION, Motion::Bouncy), 0.072f);
    EXPECT_FLOAT_EQ(motion_amplitude(EXIT_ANTICIPATION, Motion::Calm), 0.0f);
    // x² × (3 - 2x) at 0.25 is 0.0625 × 2.5. Inputs outside 0 to 1 are clamped first; unclamped, 2
    // would give -4.
    EXPECT_FLOAT_EQ(smoothstep(0.25f), 0.15625f);
    EXPECT_FLOAT_EQ(smoothstep(2.0f), 1.0f);
    EXPECT_FLOAT_EQ(smoothstep(-1.0f), 0.0f);
}

TEST(ColorWithOpacity, TruncatesAndPremultiplies) {
    const model::Rgb red{200, 40, 10};
    EXPECT_EQ(color_with_opacity(red, 1.0f), (paint::Color32{200, 40, 10, 255}));
    EXPECT_EQ(color_with_opacity(red, 2.0f), (paint::Color32{200, 40, 10, 255}));
    EXPECT_EQ(color_with_opacity(red, 0.0f), paint::Color32::transparent());
    EXPECT_EQ(color_with_opacity(red, -1.0f), paint::Color32::transparent());
    // NaN passes through ordinary clamping comparisons unpredictably, so the result is fixed as
    // fully transparent.
    EXPECT_EQ(color_with_opacity(red, std::numeric_limits<float>::quiet_NaN()), paint::Color32::transparent());
    // 0.5 × 255 = 127.5 truncates to 127; 0.999 × 255 = 254.7 to 254.
    EXPECT_EQ(color_with_opacity(red, 0.5f).a, 127);
    EXPECT_EQ(color_with_opacity(red, 0.999f).a, 254);
    const paint::Color32 half = color_with_opacity(red, 0.5f);
    EXPECT_EQ(half, paint::Color32::from_rgba_unmultiplied(200, 40, 10, 127));
    // The stored red is below 200 because the channels are already multiplied by alpha.
    EXPECT_LT(half.r, 200);
}

TEST(AnchorDirection, UnitVectorTurnedByRotation) {
    EXPECT_FALSE(anchor_direction(0.5f, 0.5f, 0.0f));
    // An offset of 0.03 each way is too short to give a reliable direction, so it counts as
    // centred and there is no result. Callers need a fallback for that.
    EXPECT_FALSE(anchor_direction(0.53f, 0.53f, 0.0f));  // length 0.042
    const auto right = anchor_direction(1.0f, 0.5f, 0.0f);
    ASSERT_TRUE(right);
    EXPECT_NEAR(right->x, 1.0f, 1e-6f);
    EXPECT_NEAR(right->y, 0.0f, 1e-6f);
    // Turned a quarter clockwise on the screen: right becomes down.
    const auto turned = anchor_direction(1.0f, 0.5f, 1.5707964f);
    ASSERT_TRUE(turned);
    EXPECT_NEAR(turned->x, 0.0f, 1e-6f);
    EXPECT_NEAR(turned->y, 1.0f, 1e-6f);
    const auto corner = anchor_direction(0.0f, 0.0f, 0.0f);
    ASSERT_TRUE(corner);
    // The offset (-0.5, -0.5) is scaled to length 1, so both parts become -0.707.
    EXPECT_NEAR(corner->x, -std::sqrt(0.5f), 1e-6f);
    EXPECT_NEAR(corner->y, -std::sqrt(0.5f), 1e-6f);
}

TEST(HandExitPoint, BelowAndBesideTheScreen) {
    const paint::Rect screen = paint::Rect::from_min_size({100.0f, 50.0f}, {1000.0f, 500.0f});
    // The screen's right edge is at 1100 and its bottom at 550, so the point lies 100 beyond each.
    // The left-handed point is 100 beyond the left edge at the same height.
    EXPECT_EQ(hand_exit_point(screen, false), (paint::Pos2{1200.0f, 650.0f}));
    EXPECT_EQ(hand_exit_point(screen, true), (paint::Pos2{0.0f, 650.0f}));
}

TEST(WobbleTick, EightTicksASecondSaturating) {
    EXPECT_EQ(wobble_tick(0.0f), 0u);
    // The tick is the time multiplied by 8 and rounded down: 0.124 × 8 = 0.992 is still tick 0,
    // and 1.1 × 8 = 8.8 is tick 8.
    EXPECT_EQ(wobble_tick(0.124f), 0u);
    EXPECT_EQ(wobble_tick(0.125f), 1u);
    EXPECT_EQ(wobble_tick(1.1f), 8u);
    EXPECT_EQ(wobble_tick(-3.0f), 0u);
    EXPECT_EQ(wobble_tick(std::numeric_limits<float>::quiet_NaN()), 0u);
    // Converting a float too large for the integer type is undefined in C++, so the value has to
    // be limited to the largest 32-bit tick.
    EXPECT_EQ(wobble_tick(1e12f), 4294967295u);
}

TEST(PenStyles, RoughLookFromPenAndBoard) {
    using model::BoardTexture;
    using model::Pen;
    struct Case {
        BoardTexture texture;
        Pen pen;
        bool rough;
    };
    // Either the board or the pen can make strokes rough: a chalk board roughens even a marker,
    // and a chalk pen is rough on a clean board. Paper alone does not do it, as the brush pen
    // shows.
    const Case cases[] = {
        {BoardTexture::Chalk, Pen::Marker, true},    {BoardTexture::Paper, Pen::Pencil, true},
        {BoardTexture::Paper, Pen::BrushPen, false}, {BoardTexture::Clean, Pen::Marker, false},
        {BoardTexture::Clean, Pen::Chalk, true},     {BoardTexture::Paper, Pen::None, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(model::stored_name(c.texture)) + " " + std::string(model::stored_name(c.pen)));
        EXPECT_EQ(rough_strokes(c.texture, c.pen), c.rough);
    }
}

TEST(BoardViewMapping, CameraCentreZoomAndReferenceWidth) {
    EXPECT_FLOAT_EQ(reference_width(model::VideoShape::Wide), 1920.0f);
    EXPECT_FLOAT_EQ(reference_width(model::VideoShape::Tall), 1080.0f);
    EXPECT_FLOAT_EQ(reference_width(model::VideoShape::Square), 1080.0f);

    BoardView view;
    view.rect = paint::Rect::from_min_size({10.0f, 20.0f}, {540.0f, 960.0f});
    view.reference_width = reference_width(model::VideoShape::Tall);
    view.center = {100.0f, -50.0f};
    view.zoom = 2.0f;
    // 540 points over 1080 reference units is 0.5, doubled by the zoom to 1.
    EXPECT_FLOAT_EQ(view.pixel_scale(), 1.0f);
    const paint::Pos2 p = view.to_screen({150.0f, -50.0f});
    // The camera centre lands in the middle of the rect, at (280, 500). The point is 50 units to
    // its right, so x is 330.
    EXPECT_FLOAT_EQ(p.x, 10.0f + 270.0f + 50.0f);
    EXPECT_FLOAT_EQ(p.y, 20.0f + 480.0f);
}

TEST(NormalizedReveal, KindDecidesTheStyle) {
    const model::Kind drawing = model::DrawingKind{"House"};
    const model::Kind text = model::TextKind{"Hi", 40.0f, ""};
    const model::Kind image = model::ImageKind{"a.png", 10, 10};
    const model::Kind web = model::WebKind{};
    EXPECT_EQ(normalized_reveal(Reveal::Stages, drawing), Reveal::Draw);
    EXPECT_EQ(normalized_reveal(Reveal::Stages, text), Reveal::Draw);
    // Images keep Stages, whereas drawings and text turn it into Draw.
    EXPECT_EQ(normalized_reveal(Reveal::Stages, image), Reveal::Stages);
    // These three reveal text piece by piece, so a kind without text falls back to Wipe.
    for (Reveal r : {Reveal::Typewriter, Reveal::WordByWord, Reveal::Cascade}) {
        EXPECT_EQ(normalized_reveal(r, text), r);
        EXPECT_EQ(normalized_reveal(r, image), Reveal::Wipe);
        EXPECT_EQ(normalized_reveal(r, drawing), Reveal::Wipe);
        EXPECT_EQ(normalized_reveal(r, web), Reveal::Wipe);
    }
    EXPECT_EQ(normalized_reveal(Reveal::Carry, image), Reveal::Carry);
}

}  // namespace
}  // namespace ovrane::render

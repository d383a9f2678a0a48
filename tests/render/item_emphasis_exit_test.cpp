// Emphasis and exits: the settle pop, pulse, wiggle and float poses, the
// highlighter, underline and circle marks, and every exit's path.
#include <gtest/gtest.h>

#include "model/emphasis_reach.hpp"
#include "render/text_item.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numbers>
#include <string>
#include <vector>

#include "item_support.hpp"
#include "render/board_item.hpp"
#include "render/emphasis_exit.hpp"
#include "render/motion.hpp"
#include "render/element_size.hpp"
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

// Works at two depths: emphasised and leaving compute a pose and paint nothing, so positions and
// scales can be compared with formulas, while shapes and frame run draw_board_item whole, to see
// which marks it paints and where. GoogleTest builds a new fixture for each test, so the context
// is not shared between them.
class EmphasisExit : public ::testing::Test {
protected:
    std::shared_ptr<paint::PaintContext> gui = testing::new_context();
    BoardView view = testing::wide_view();

    // Applies emphasis alone to the resting pose, with no entrance, exit or pivot. A negative t
    // leaves the pose at rest, as the cases with -1 below expect.
    ItemPose emphasised(const model::Element& e, float t, Motion motion = Motion::Calm) {
        const ItemPaintContext ctx = testing::item_context(gui, motion);
        ItemPose pose = start_pose(*gui, view, e);
        // The stored reveal is normalised for the item's kind first, so the result depends on
        // both: the same Reveal::Draw that makes a drawing pop leaves a text at scale 1. The pixel
        // scale is passed because floating is measured in board units and the pose in points.
        apply_emphasis(pose, ctx, e, normalized_reveal(e.reveal, e.kind), view.pixel_scale(), t);
        return pose;
    }

    // Applies the exit alone, with ex running from 0 (still in place) to 1 (gone). No emphasis is
    // mixed in, so a changed position, scale, opacity or clip comes from the exit.
    ItemPose leaving(const model::Element& e, float ex, Motion motion = Motion::Calm) {
        const ItemPaintContext ctx = testing::item_context(gui, motion);
        ItemPose pose = start_pose(*gui, view, e);
        apply_exit(pose, ctx, view, e, ex);
        return pose;
    }

    // Records shapes instead of pixels, so that coordinates, colours and vertex counts can be
    // checked exactly. p is the entrance's progress, ex the exit's and t the emphasis time; below
    // p = 1 the marks are left out, and a negative t gives them complete.
    std::vector<paint::ClippedShape> shapes(const model::Element& e, float p, float ex, float t) {
        const ItemPaintContext ctx = testing::item_context(gui);
        return record(*gui, [&](paint::Painter& painter) { draw_board_item(painter, ctx, view, e, true, p, ex, t); });
    }

    // The same drawing call as in shapes, but rasterised, for what can only be judged on screen,
    // such as ink beside or below the item.
    testing::Frame frame(const model::Element& e, float p, float ex, float t) {
        const ItemPaintContext ctx = testing::item_context(gui);
        return render(*gui, [&](paint::Painter& painter) { draw_board_item(painter, ctx, view, e, true, p, ex, t); });
    }
};

// The pop is half a sine over 0.4 s, expected only after a reveal drawn by hand and sized by the
// motion setting.
TEST_F(EmphasisExit, SettlePopAfterHandDrawing) {
    model::Element e = testing::drawing("House");
    struct Case {
        Reveal reveal;
        model::Kind kind;
        float t;
        Motion motion;
        float scale;
    };
    // The scale is 1 + a · sin(π t / 0.4), with a = 0.06 when bouncy, 0.025 when lively and 0 when
    // calm. At 0.1 s the bouncy pop is at sin(π / 4), about 1.042; at 0.2 s it peaks at 1.06; at
    // 0.4 s it is back to 1. Stages on a picture pops as well, but neither Fade on a drawing nor
    // Draw on a text does.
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
        // One element serves all the cases, so both reveal and kind are set every time; otherwise
        // the picture or the text of one case would carry over into the next.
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
    // The pulse makes 1.1 turns a second, so 1 / 4.4 s is a quarter turn, where the sine is 1 and
    // the scale at its peak.
    EXPECT_NEAR(emphasised(e, 1.0f / 4.4f).scale, 1.06f, 1e-5f);
    // With a hand-drawn reveal the pulse multiplies the settle pop.
    e.reveal = Reveal::Draw;
    e.kind = model::DrawingKind{"House"};
    // At 0.2 s the pop is at its peak of 1.06 and the pulse is 1.1 × 0.2 = 0.22 of a turn in,
    // about 1.0589. Multiplied they give about 1.1225; added they would give about 1.1189, well
    // outside the tolerance.
    EXPECT_NEAR(emphasised(e, 0.2f, Motion::Bouncy).scale, 1.06f * (1.0f + 0.06f * std::sin(2.0f * PI * 0.22f)),
                1e-5f);
    // The kind stays a drawing from here on, so Fade is needed again to keep the pop out of the
    // checks below.
    e.reveal = Reveal::Fade;

    e.emphasis = Emphasis::Wiggle;
    EXPECT_FLOAT_EQ(emphasised(e, -1.0f).rotation, 0.0f);
    // In radians: sin(5.5) is about -0.71 and exp(-0.3) about 0.74, so the item leans by about
    // -0.031 half a second in.
    EXPECT_NEAR(emphasised(e, 0.5f).rotation, 0.06f * std::sin(5.5f) * std::exp(-0.3f), 1e-6f);
    // Ten seconds on it still wobbles by up to a quarter of its start.
    float widest = 0.0f;
    // The wiggle runs at 11 radians a second, so 600 steps of a millisecond cover 6.6 radians,
    // just over a full turn, and are sure to pass a peak.
    for (int i = 0; i < 600; ++i) widest = std::max(widest, std::fabs(emphasised(e, 10.0f + i * 0.001f).rotation));
    EXPECT_LE(widest, 0.015f + 1e-6f);
    // The lower bound shows that the decay stops at a quarter: carried on at the early rate it
    // would leave 0.06 · exp(-6), about 0.00015, after ten seconds.
    EXPECT_GT(widest, 0.0149f);

    e.emphasis = Emphasis::Float;
    EXPECT_FLOAT_EQ(emphasised(e, -1.0f).position.y, 270.0f);
    // The 16 board units of travel are 8 points at this view's scale, so after one second the item
    // stands about 6.5 points below its resting 270.
    EXPECT_NEAR(emphasised(e, 1.0f).position.y, 270.0f + 16.0f * s * std::sin(2.2f), 1e-4f);

    for (Emphasis none : {Emphasis::None, Emphasis::Underline, Emphasis::Circle, Emphasis::Highlight}) {
        e.emphasis = none;
        const ItemPose pose = emphasised(e, 1.3f);
        // Compared exactly: these four paint a mark or nothing and must leave the pose untouched,
        // or the item would shift under its own mark.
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
    // The pivot comes after the emphasis because it makes up for the scale already in the pose. At
    // scale 1.06 the half sizes are 53 and 26.5 points, so the centre has to move from (480, 270)
    // to (483, 268.5) for the bottom left corner to stay at (430, 295).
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
    // The mark grows evenly for half a second and then stays. Its full width is 100 + 16 × 0.5 =
    // 108 points, so at 0.25 s it is 54 wide; a negative time shows it complete.
    const Case cases[] = {{-1.0f, 1.0f}, {0.25f, 0.5f}, {0.5f, 1.0f}, {3.0f, 1.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.t);
        const auto rects = highlights(shapes(e, 1.0f, 0.0f, c.t));
        ASSERT_EQ(rects.size(), 1u);
        const paint::RectShape& r = rects[0];
        // The left, top and bottom edges are the same in every case, at 426, 244 and 296; only the
        // right edge travels.
        EXPECT_FLOAT_EQ(r.rect.min.x, 430.0f - 8 * s);
        EXPECT_FLOAT_EQ(r.rect.min.y, 245.0f - 2 * s);
        EXPECT_FLOAT_EQ(r.rect.max.y, 295.0f + 2 * s);
        EXPECT_NEAR(r.rect.width(), (100.0f + 16 * s) * c.share, 1e-4f);
        EXPECT_EQ(r.rounding, paint::Rounding::same(2));
        EXPECT_EQ(r.fill, paint::Color32::from_rgba_unmultiplied(255, 226, 64, 150));
    }
    // At time 0 no rectangle is painted at all, not even one of zero width.
    EXPECT_TRUE(highlights(shapes(e, 1.0f, 0.0f, 0.0f)).empty());
    // Half faded, the highlighter is at alpha 75.
    e.exit = Exit::FadeOut;
    // The exit's opacity multiplies the mark's own alpha: halfway out it is 0.5, and 150 × 0.5 =
    // 75. A mark that ignored the exit would stay behind while its item faded.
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
    // The first pixel lies just inside the mark's top left corner, where the house leaves the
    // highlighter bare, so the exact colour can be expected. The second lies to the left of the
    // mark and must stay transparent.
    EXPECT_EQ(f.at(422, 216), paint::Color32::from_rgba_unmultiplied(255, 226, 64, 150));
    EXPECT_EQ(f.at(410, 270).a, 0);
}

TEST_F(EmphasisExit, UnderlineAndCircleDrawThemselvesIn) {
    model::Element e = testing::picture(200, 100);  // its placeholder box paints no meshes
    e.emphasis = Emphasis::Underline;
    const auto mesh_points = [&](float t) -> std::size_t {
        const auto meshes = shapes_of<paint::Mesh>(shapes(e, 1.0f, 0.0f, t));
        // The stroke's mesh has four vertices across at each point of its path, so a quarter of
        // the vertex count is the number of points drawn so far. No mesh at all counts as 0.
        return meshes.empty() ? 0 : meshes[0].vertices.size() / 4;
    };
    EXPECT_EQ(mesh_points(0.0f), 0u);
    EXPECT_EQ(mesh_points(0.35f), 13u);  // ceil(24 × 0.5) + 1
    EXPECT_EQ(mesh_points(0.7f), 25u);
    EXPECT_EQ(mesh_points(-1.0f), 25u);
    EXPECT_TRUE(shapes_of<paint::Mesh>(shapes(e, 0.5f, 0.0f, 2.0f)).empty());  // not during the entrance
    e.emphasis = Emphasis::Circle;
    EXPECT_EQ(mesh_points(-1.0f), 61u);
    // The ring has 60 steps, so halfway through its 0.7 s it has ceil(60 × 0.5) + 1 = 31 points.
    EXPECT_EQ(mesh_points(0.35f), 31u);

    // The circle is an ellipse about the item's centre that starts at the
    // upper left and runs on past a full turn, ending 0.16 π past its start;
    // it sways in and out by 3 % of its radius three times a turn.
    const auto meshes = shapes_of<paint::Mesh>(shapes(e, 1.0f, 0.0f, -1.0f));
    ASSERT_EQ(meshes.size(), 1u);
    const paint::Mesh& m = meshes[0];
    // Of the four vertices across the stroke, numbers 1 and 2 lie on either side of its middle, so
    // their midpoint is the path itself, whatever the stroke's width.
    const auto point = [&](std::size_t i) {
        const Pos2 a = m.vertices[4 * i + 1].pos;
        const Pos2 b = m.vertices[4 * i + 2].pos;
        return Pos2{(a.x + b.x) / 2, (a.y + b.y) / 2};
    };
    const auto sway = [](float theta) { return 1.0f + 0.03f * std::sin(3.0f * theta); };
    const float start = -0.75f * PI;
    const float end = start + 2.16f * PI;
    // The radii are worked back from the first point by dividing out its angle and sway, then used
    // to predict the last one. At -0.75 π both cosine and sine are about -0.71, far from zero, so
    // the division is steady; the sway there is about 0.979.
    const float rx = (point(0).x - 480.0f) / (std::cos(start) * sway(start));
    const float ry = (point(0).y - 270.0f) / (std::sin(start) * sway(start));
    EXPECT_NEAR(point(60).x, 480.0f + std::cos(end) * rx * sway(end), 1e-3f);
    EXPECT_NEAR(point(60).y, 270.0f + std::sin(end) * ry * sway(end), 1e-3f);
    // Swayed inwards it still passes the corners of the item's box (100 × 50
    // points) with half the stroke, its wobble and 3 points of paper to spare,
    // and swayed inwards it lies as far beyond the box across as down.
    const float margin = 3.0f + 2.5f * 0.8f;
    // The margin is 3 + 2 = 5 points, so the corner to clear lies 55 across and 30 down from the
    // centre. Measured in radii shrunk to 97 %, its two squares add up to 1 when the ellipse just
    // passes through it; more than 1 would let the ring cut into the corner.
    const float cx = (50.0f + margin) / (0.97f * rx);
    const float cy = (25.0f + margin) / (0.97f * ry);
    EXPECT_NEAR(cx * cx + cy * cy, 1.0f, 1e-3f);
    // Many ellipses pass through that corner. Asking for equal room across and down picks out one
    // of them, so the two checks together fix both radii.
    EXPECT_NEAR(0.97f * rx - 50.0f, 0.97f * ry - 25.0f, 1e-2f);
    // The mark's colour and width: max(5 s, 1.5) = 2.5.
    EXPECT_EQ(m.vertices[1].color, (paint::Color32{228, 72, 58, 255}));

    // The underline on screen: red below the item, nothing above it.
    e = testing::drawing("House");  // 110 points high about y = 270
    e.emphasis = Emphasis::Underline;
    const testing::Frame f = frame(e, 1.0f, 0.0f, -1.0f);
    int red = 0;
    // The rows begin at 325, the item's lower edge (270 + 55). Only pixels of the mark's exact
    // colour count, so the feathered edges of the stroke add nothing.
    for (std::uint32_t y = 325; y < 340; ++y)
        for (std::uint32_t x = 420; x < 540; ++x) red += f.at(x, y) == paint::Color32{228, 72, 58, 255};
    EXPECT_GT(red, 60);
}

// The pixels a mark changed: where a frame with the mark differs from the
// same frame without it.
struct MarkInk {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    // Row by row, at y × width + x. It is sized from width and height, which must stay declared
    // before it, since members are initialised in the order of their declaration.
    std::vector<bool> mask;
    // The same pixels as the mask, as a list: the mask answers whether one place is inked, the
    // list saves going over the whole frame for counts and bounds.
    std::vector<Pos2> pixels;

    // The two frames must have the same size and differ in nothing but the mark. A different
    // wobble tick or time could move the item's own strokes, and those would then count as the
    // mark's ink.
    MarkInk(const testing::Frame& marked, const testing::Frame& plain)
        : width(marked.width), height(marked.height), mask(std::size_t(width) * height, false) {
        for (std::uint32_t y = 0; y < height; ++y)
            for (std::uint32_t x = 0; x < width; ++x) {
                const paint::Color32 a = marked.at(x, y);
                const paint::Color32 b = plain.at(x, y);
                // A channel has to differ by more than 24 of 255, which leaves out the faintest
                // feathering: 200 against 224 counts as the same, 200 against 225 as changed.
                const auto far = [](std::uint8_t p, std::uint8_t q) { return std::abs(int(p) - int(q)) > 24; };
                if (far(a.r, b.r) || far(a.g, b.g) || far(a.b, b.b) || far(a.a, b.a)) {
                    mask[std::size_t(y) * width + x] = true;
                    pixels.push_back({float(x), float(y)});
                }
            }
    }
    bool at(float x, float y) const {
        // Places outside the frame count as bare. The test has to come before the conversion, as
        // turning a negative float into an unsigned index is undefined.
        if (x < 0 || y < 0 || x >= float(width) || y >= float(height)) return false;
        return mask[std::size_t(y) * width + std::size_t(x)];
    }
    // The bounds of the pixels that `keep` accepts.
    template <class F>
    paint::Rect bounds(F&& keep) const {
        // Starts from the empty rectangle, so if no pixel is accepted the result is empty, which
        // callers check before they use it. Each pixel counts as a square of one point, so the far
        // edges lie one past the last inked column and row.
        paint::Rect r = paint::Rect::nothing();
        for (const Pos2 p : pixels)
            if (keep(p)) r = r.union_with(paint::Rect::from_min_size(p, {1, 1}));
        return r;
    }
};

// Black text of size 60, which is 30 points at this view's scale. It carries no emphasis, so that
// a test can paint it plain first and set the mark afterwards.
model::Element text_item(std::string text, std::string font = "Clean") {
    model::Element e;
    e.id = 5;
    e.kind = model::TextKind{std::move(text), 60.0f, std::move(font)};
    e.color = {0, 0, 0};
    e.reveal = Reveal::Typewriter;
    e.draw_secs = 2.0f;
    return e;
}

TEST_F(EmphasisExit, CircleRingsTheWholeTextClearOfItsLetters) {
    struct Case {
        const char* text;
        const char* font;
        bool rough;
    };
    const Case cases[] = {
        {"Takeaway: keep every slide to one idea", "Clean", false},
        {"Takeaway: keep every slide to one idea", "Clean", true},
        {"Go", "Clean", false},
        {"Two lines\nof takeaway", "Typewriter", true},
        {"Written with the pen", "Handwriting (pen)", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.text << " in " << c.font << (c.rough ? ", rough" : ""));
        model::Element e = text_item(c.text, c.font);
        ItemPaintContext ctx = testing::item_context(gui);
        ctx.rough = c.rough;
        // The fixed tick gives the plain and the ringed frame the same wobble, so that the ring is
        // all that differs between them.
        ctx.wobble_tick = 17;
        const auto paint_at = [&](float t) {
            return render(*gui,
                          [&](paint::Painter& painter) { draw_board_item(painter, ctx, view, e, true, 1, 0, t); });
        };
        // Three seconds is well past the 0.7 s the ring takes to draw itself, so both frames are
        // taken with the marks at rest.
        const testing::Frame plain = paint_at(3.0f);
        e.emphasis = Emphasis::Circle;
        const MarkInk ring(paint_at(3.0f), plain);  // the ring complete
        const paint::Rect letters = plain.ink_bounds(1);
        ASSERT_GT(letters.width(), 10.0f);
        ASSERT_FALSE(ring.pixels.empty());

        // Nothing of the ring within two points of the letters' ink: not
        // through the columns of the first and last letters, not through the
        // tops or the tails of the letters.
        const paint::Rect clear = letters.expand(2.0f);
        // Measured against the letters' own ink in the plain frame and not the text's box, since
        // it is the ink that the ring must not touch.
        EXPECT_EQ(std::ranges::count_if(ring.pixels, [&](Pos2 p) { return clear.contains(p); }), 0);
        // Every way out from the middle of the letters crosses the ring.
        for (int k = 0; k < 72; ++k) {
            const float angle = float(k) * 2.0f * PI / 72.0f;
            const Vec2 dir{std::cos(angle), std::sin(angle)};
            bool crossed = false;
            // Walks outwards in steps of half a point, too short to jump over a stroke 2.5 points
            // wide, and stops at the ring or at the frame's edge. With 72 directions, 5 degrees
            // apart, a ring left open or running off the frame on one side is noticed.
            for (Pos2 q = letters.center(); !crossed && q.x >= 0 && q.y >= 0 && q.x < 960 && q.y < 540;
                 q = q + dir * 0.5f) {
                crossed = ring.at(q.x, q.y);
            }
            EXPECT_TRUE(crossed) << "at " << k * 5 << " degrees";
        }
    }
}

TEST_F(EmphasisExit, UnderlineRunsUnderEachLineOfAText) {
    struct Case {
        const char* text;
        const char* font;
    };
    // Capitals only, so that a line's ink ends at its baseline.
    const Case cases[] = {{"THE FIRST LINE IS LONG\nSHORT", "Clean"},
                          {"THE FIRST LINE IS LONG\nSHORT", "Handwriting (pen)"},
                          {"A LONG LINE, AN EMPTY ONE\n\nAND A LAST", "Clean"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.text << " in " << c.font);
        model::Element e = text_item(c.text, c.font);
        const testing::Frame plain = frame(e, 1.0f, 0.0f, -1.0f);
        e.emphasis = Emphasis::Underline;
        const MarkInk marks(frame(e, 1.0f, 0.0f, -1.0f), plain);

        // The lines' ink: rows holding letters, parted at the widest gap.
        std::vector<int> rows;
        // A row counts when it holds any ink at all. The lists come from the plain frame, so the
        // underlines cannot fill the gap between the lines.
        for (std::uint32_t y = 0; y < plain.height; ++y)
            if (plain.count(1, 0, int(y), -1, int(y) + 1) > 0) rows.push_back(int(y));
        ASSERT_GE(rows.size(), 2u);
        // Finds the first row after the widest gap; the check above makes sure that rows[1]
        // exists. With rows 10, 11, 12, 30, 31 the widest step is from 12 to 30, so split is 3,
        // the first line ends at 12 and the second starts at 30.
        std::size_t split = 1;
        for (std::size_t i = 1; i < rows.size(); ++i)
            if (rows[i] - rows[i - 1] > rows[split] - rows[split - 1]) split = i;
        const int first_bottom = rows[split - 1];
        const int second_top = rows[split];
        const auto ink_columns = [&](int y0, int y1) {
            paint::Rect r = paint::Rect::nothing();
            for (int y = y0; y <= y1; ++y)
                for (std::uint32_t x = 0; x < plain.width; ++x)
                    if (plain.at(x, std::uint32_t(y)).a > 0) {
                        r = r.union_with(paint::Rect::from_min_size({float(x), float(y)}, {1, 1}));
                    }
            return r;
        };
        const paint::Rect first = ink_columns(rows.front(), first_bottom);
        const paint::Rect second = ink_columns(second_top, rows.back());
        // The marks are told apart at the middle of the second line's letters and not in the gap
        // between the lines, because the first underline lies in that gap and may come close to
        // the second line's top.
        const float middle = (second.min.y + second.max.y) / 2.0f;

        // Each line's underline is below it and spans its own ink, within
        // the stroke's round ends: the short line's is short.
        const paint::Rect under_first = marks.bounds([&](Pos2 p) { return p.y < middle; });
        const paint::Rect under_second = marks.bounds([&](Pos2 p) { return p.y > middle; });
        ASSERT_FALSE(under_first.is_empty());
        ASSERT_FALSE(under_second.is_empty());
        EXPECT_GT(under_first.center().y, first.max.y);
        // The first underline may dip up to 3 points into the top of the line below, but no
        // further.
        EXPECT_LT(under_first.max.y, second.min.y + 3.0f);
        EXPECT_GT(under_second.center().y, second.max.y);
        EXPECT_NEAR(under_first.min.x, first.min.x, 4.0f);
        EXPECT_NEAR(under_first.max.x, first.max.x, 4.0f);
        EXPECT_NEAR(under_second.min.x, second.min.x, 4.0f);
        EXPECT_NEAR(under_second.max.x, second.max.x, 4.0f);
        // Fails if the short line's underline were given the width of the whole text box instead
        // of its own line's.
        EXPECT_LT(under_second.width(), 0.6f * under_first.width());

        // The pen goes along the lines in turn: part of the way through, only
        // the first line has (part of) its underline.
        const MarkInk early(frame(e, 1.0f, 0.0f, 0.3f), plain);
        const paint::Rect drawn = early.bounds([](Pos2) { return true; });
        ASSERT_FALSE(drawn.is_empty());
        EXPECT_LT(drawn.max.y, middle);
        EXPECT_LT(drawn.width(), under_first.width() - 4.0f);
    }

    // A one-line text keeps one underline across its whole box.
    model::Element one = text_item("ONE LINE");
    const testing::Frame plain = frame(one, 1.0f, 0.0f, -1.0f);
    one.emphasis = Emphasis::Underline;
    const paint::Rect line = MarkInk(frame(one, 1.0f, 0.0f, -1.0f), plain).bounds([](Pos2) { return true; });
    const ItemPose pose = start_pose(*gui, view, one);
    // With a single line the mark is measured against the text's box, not the ink of its letters
    // as above, and the last check wants all of it below the box.
    EXPECT_NEAR(line.min.x, pose.position.x - pose.size.x / 2.0f, 2.5f);
    EXPECT_NEAR(line.max.x, pose.position.x + pose.size.x / 2.0f, 2.5f);
    EXPECT_GT(line.min.y, pose.position.y + pose.size.y / 2.0f);
}

TEST_F(EmphasisExit, ReachHoldsEachMarkAndNoMore) {
    struct Case {
        Emphasis emphasis;
        model::Element item;
        bool tight_y;  // the mark goes as far above or below the box as the reach says
    };
    const Case cases[] = {
        {Emphasis::Circle, text_item("Takeaway: keep every slide to one idea"), true},
        {Emphasis::Circle, text_item("Go"), true},
        {Emphasis::Circle, testing::drawing("House"), true},
        {Emphasis::Underline, text_item("Takeaway"), true},
        {Emphasis::Underline, text_item("Two lines\nof text"), false},
        {Emphasis::Circle, text_item("Pen text\nwith descenders: gyp", "Handwriting (pen)"), true},
        {Emphasis::Highlight, text_item("Takeaway"), true},
    };
    const float s = view.pixel_scale();
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << model::stored_name(c.emphasis) << " "
                                          << (std::holds_alternative<model::TextKind>(c.item.kind)
                                                  ? std::get<model::TextKind>(c.item.kind).text
                                                  : std::string("drawing")));
        // The plain frame is taken before the emphasis is set; their difference is the mark's ink.
        model::Element e = c.item;
        const testing::Frame plain = frame(e, 1.0f, 0.0f, -1.0f);
        e.emphasis = c.emphasis;
        const paint::Rect ink = MarkInk(frame(e, 1.0f, 0.0f, -1.0f), plain).bounds([](Pos2) { return true; });
        ASSERT_FALSE(ink.is_empty());
        const model::Pair size = element_size(*gui, e);
        // Where the ink lies as shares of the box. It is asked for drawings too, so emphasis_reach
        // is called the same way in every case.
        const paint::Rect share = text_ink_extent(e);
        const model::Pair reach =
            model::emphasis_reach(e, size, model::BoardRect{share.min.x, share.min.y, share.max.x, share.max.y});
        const paint::Rect box = paint::Rect::from_center_size({480, 270}, Vec2{size[0], size[1]} * s);
        // The reach is the distance past each side in board units, so it is scaled to points and
        // added on both sides of the box.
        const Vec2 grow = Vec2{reach[0], reach[1]} * s;
        const paint::Rect held = paint::Rect::from_min_max(box.min - grow, box.max + grow);
        // Everything the mark paints lies within the reach (a point of
        // feathering aside), and on one side at least the mark goes about as
        // far as the reach says.
        EXPECT_GE(ink.min.x, held.min.x - 1.0f);
        EXPECT_LE(ink.max.x, held.max.x + 1.0f);
        EXPECT_GE(ink.min.y, held.min.y - 1.0f);
        EXPECT_LE(ink.max.y, held.max.y + 1.0f);
        // The smaller of the two gaps counts, so one side has to come within 4 points: gaps of 1
        // and 6 pass, 5 and 6 do not. Without this a reach far too large would pass the four
        // checks above.
        EXPECT_LT(std::min(ink.min.x - held.min.x, held.max.x - ink.max.x), 4.0f);
        if (c.tight_y) {
            EXPECT_LT(std::min(ink.min.y - held.min.y, held.max.y - ink.max.y), 4.0f);
        }
    }
    // Without emphasis nothing reaches past the box; the moving ones reach as
    // far as they move.
    model::Element moving = text_item("Pulse");
    // Worked out for a box of 300 × 80 board units. The pulse adds 6 % of each half side: 0.06 ×
    // 150 = 9 and 0.06 × 40 = 2.4. The wiggle turns by up to 0.06 radians, which moves the ends of
    // one side along the other, so the same two numbers change places. Floating only goes up and
    // down, by 16.
    const std::pair<Emphasis, model::Pair> motions[] = {{Emphasis::None, {0.0f, 0.0f}},
                                                        {Emphasis::Pulse, {9.0f, 2.4f}},
                                                        {Emphasis::Wiggle, {2.4f, 9.0f}},
                                                        {Emphasis::Float, {0.0f, 16.0f}}};
    for (const auto& [emphasis, reach] : motions) {
        moving.emphasis = emphasis;
        const model::Pair got = model::emphasis_reach(moving, {300.0f, 80.0f});
        EXPECT_NEAR(got[0], reach[0], 1e-4f) << model::stored_name(emphasis);
        EXPECT_NEAR(got[1], reach[1], 1e-4f) << model::stored_name(emphasis);
    }
}

TEST_F(EmphasisExit, MissingDrawingKeepsItsHighlighterOnly) {
    model::Element e = testing::drawing("Not in the catalogue");
    e.emphasis = Emphasis::Highlight;
    const auto hl = shapes(e, 1.0f, 0.0f, -1.0f);
    // A drawing that is not in the catalogue paints nothing of its own, so the one shape left is
    // the highlighter. The pen marks are left out along with the drawing.
    ASSERT_EQ(hl.size(), 1u);
    EXPECT_TRUE(std::holds_alternative<paint::RectShape>(hl[0].shape));
    e.emphasis = Emphasis::Underline;
    EXPECT_TRUE(shapes(e, 1.0f, 0.0f, -1.0f).empty());
    e.emphasis = Emphasis::Circle;
    EXPECT_TRUE(shapes(e, 1.0f, 0.0f, -1.0f).empty());
}

TEST_F(EmphasisExit, SlideExitsLeaveInTheirDirection) {
    model::Element e = testing::picture(200, 100);
    // The view's diagonal plus the item's, about 1101.5 + 111.8 = 1213.3 points, which takes an
    // item from the middle wholly out of view in whichever direction it leaves.
    const float travel = std::hypot(960.0f, 540.0f) + std::hypot(100.0f, 50.0f);
    // Makes the diagonal directions unit vectors, so that a diagonal slide covers the same
    // distance as a straight one.
    const float r = std::sqrt(0.5f);
    struct Case {
        Exit exit;
        float exit_angle;
        model::Pair anchor;
        float rotation;
        Vec2 dir;
    };
    // Angles run clockwise from the right, as y points down: 90 is down, 180 is left. The 45 in
    // the other rows must have no effect. TowardAnchor goes from the centre towards the anchor and
    // turns with the item, so a right-hand anchor on an item turned by 90 degrees leads down; an
    // anchor in the centre gives no direction, and the item leaves downwards.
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
            // The distance grows with the cube of the progress: halfway through, the item has gone
            // an eighth of the way, about 152 points.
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
        // 15 % is the middle of the back-off, where it is at its full amplitude. Bouncy gives
        // 0.003375 - 0.072 = -0.068625 of the travel, so an item leaving to the left first stands
        // about 83 points to the right of its place.
        const float d = 0.15f * 0.15f * 0.15f - c.amplitude;
        EXPECT_NEAR(pose.position.x, 480.0f - d * travel, 0.01f);
        EXPECT_GT(pose.position.x, 480.0f);
        // After 30 % the back-off is over.
        EXPECT_NEAR(leaving(e, 0.5f, c.motion).position.x, 480.0f - 0.125f * travel, 0.01f);
    }
    // The same value once more as a plain number, so that it does not rest on the formula in the
    // loop.
    EXPECT_NEAR((leaving(e, 0.15f, Motion::Bouncy).position.x - 480.0f) / travel, 0.0686f, 0.0005f);
}

TEST_F(EmphasisExit, FadeAndShrink) {
    model::Element e = testing::picture(200, 100);
    e.exit = Exit::FadeOut;
    EXPECT_FLOAT_EQ(leaving(e, 0.5f).opacity, 0.5f);
    // The fade follows a smoothstep: at a quarter, 3 × 0.0625 - 2 × 0.015625 = 0.15625 is gone.
    EXPECT_FLOAT_EQ(leaving(e, 0.25f).opacity, 1.0f - 0.15625f);
    // Progress past the end is held at 1, so the opacity cannot go below zero.
    EXPECT_FLOAT_EQ(leaving(e, 2.0f).opacity, 0.0f);
    e.exit = Exit::ShrinkOut;
    // The scale is 1 - x³, so 0.875 halfway. It stops at 0.01: at 0.9999 the formula would give
    // about 0.0003, and the item keeps a size above zero to the end.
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
    // No pixel may be fully opaque, not even where the drawing's shapes overlap.
    EXPECT_LT(f.max_alpha(), 255);
}

TEST_F(EmphasisExit, EraseSweepsTowardTheAnchorSide) {
    model::Element e = testing::picture(200, 100);  // box grown by 6: 424..536 × 239..301
    e.exit = Exit::Erase;
    struct Case {
        model::Pair anchor;
        paint::Rect clip;
    };
    // The progress after easing; smoothstep leaves one half where it is, so the edge has swept
    // half of the box, 56 points across or 31 down.
    const float d = 0.5f;  // smoothstep(0.5)
    // The clip is what remains, on the anchor's side. An anchor off centre sideways decides first,
    // so the bottom right corner erases from the left like the right side, to x = 480. Only an
    // anchor centred across but not down sweeps vertically, to y = 270; one in the very centre
    // erases from the left too.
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
    // The box of 112 × 62 points now stands 62 wide and 112 high, from 449 to 511 across. The
    // sweep is complete, so the clip's left edge has reached 511 and nothing is left to show.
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
    // Not even faint ink may remain left of the centre, hence the threshold of 1. The right half
    // is compared from column 481, leaving out the one at the clip's edge.
    EXPECT_EQ(gone.count(1, 0, 0, 480), 0);
    EXPECT_EQ(gone.count(128, 481, 0), whole.count(128, 481, 0));
    // Makes sure the whole drawing has ink on the left, as otherwise the count of zero above would
    // prove nothing.
    EXPECT_GT(whole.count(128, 0, 0, 480), 300);
}

}  // namespace
}  // namespace ovrane::render

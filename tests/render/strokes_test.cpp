// Strokes: the ribbon mesh of one polyline (fringes, tapers, caps, wobble)
// and the walk of a stroke list up to a progress (pen travel, lifts, tips).
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "item_support.hpp"
#include "library/pacing.hpp"
#include "render/strokes.hpp"

namespace ovrane::render {
namespace {

using paint::Color32;
using paint::Pos2;
using testing::record;
using testing::shapes_of;

// Tests the two layers of stroke painting and the styles and point mapping they use. The lower
// layer, paint_stroke, turns a polyline into a ribbon mesh with four vertices per point, plus
// circles for round caps, or into a single dot; those tests read the shapes back through
// stroke_shapes. The upper one, draw_strokes_partially, walks a list of strokes with a pacing
// table: progress times the table's total is a budget spent stroke by stroke and gap by gap, and
// the pen tip is where it runs out. The StrokeWalk tests check that tip, the ribbons and the
// rendered ink.
constexpr Color32 INK{10, 20, 30, 255};

StrokeStyle smooth(bool taper_start = false, bool taper_end = false) {
    StrokeStyle s;
    s.taper_start = taper_start;
    s.taper_end = taper_end;
    s.min_taper = 0.45f;
    return s;
}

std::vector<paint::ClippedShape> stroke_shapes(paint::PaintContext& ctx, std::vector<Pos2> points,
                                               const StrokeStyle& style, float width, Color32 color = INK) {
    return record(ctx, [&](paint::Painter& p) { paint_stroke(p, points, color, style, width); });
}

// The middle of a vertex quadruple: the (wobbled) stroke point.
Pos2 stroke_point(const paint::Mesh& mesh, std::size_t i) {
    // A point's vertices run outer fringe, core, core, outer fringe. The two core vertices lie
    // evenly either side of the line, so their mean is the line itself at any width: (95.5 +
    // 104.5) / 2 = 100.
    const Pos2 a = mesh.vertices[4 * i + 1].pos;
    const Pos2 b = mesh.vertices[4 * i + 2].pos;
    return {(a.x + b.x) / 2.0f, (a.y + b.y) / 2.0f};
}

class Strokes : public ::testing::Test {
protected:
    std::shared_ptr<paint::PaintContext> gui = testing::new_context();
};

TEST_F(Strokes, ThinTwoPointStrokeIsOneQuadStripWithoutCaps) {
    const auto shapes = stroke_shapes(*gui, {{10, 10}, {50, 10}}, smooth(true, true), 1.0f);
    const auto meshes = shapes_of<paint::Mesh>(shapes);
    ASSERT_EQ(meshes.size(), 1u);
    // Two points of four vertices. The single segment gives two fringe quads of six indices each;
    // a core quad would make it 18.
    EXPECT_EQ(meshes[0].vertices.size(), 8u);
    // A pixel wide, the fringes meet on the line: no core between them.
    EXPECT_EQ(meshes[0].indices.size(), 12u);
    EXPECT_TRUE(shapes_of<paint::CircleShape>(shapes).empty());
    for (const paint::Vertex& v : meshes[0].vertices) EXPECT_EQ(v.uv, paint::WHITE_UV);
}

TEST_F(Strokes, SolidCoreWithHalfPointTransparentFringes) {
    // Untapered, width 10: the core reaches 4.5 either side, the fringe 5.5.
    const auto shapes = stroke_shapes(*gui, {{0, 100}, {50, 100}, {100, 100}}, smooth(), 10.0f);
    const auto meshes = shapes_of<paint::Mesh>(shapes);
    ASSERT_EQ(meshes.size(), 1u);
    const paint::Mesh& m = meshes[0];
    ASSERT_EQ(m.vertices.size(), 12u);
    const float expected_y[4] = {94.5f, 95.5f, 104.5f, 105.5f};
    for (std::size_t i = 0; i < 3; ++i) {
        for (std::size_t j = 0; j < 4; ++j) {
            EXPECT_NEAR(m.vertices[4 * i + j].pos.y, expected_y[j], 1e-4f);
            // Colour is interpolated across the fringe, from ink to transparent over one unit
            // centred on the true edge at 5, which gives a soft edge without widening the stroke.
            EXPECT_EQ(m.vertices[4 * i + j].color, (j == 1 || j == 2) ? INK : Color32::transparent());
        }
    }
    // Round caps of the full half width at both ends.
    const auto caps = shapes_of<paint::CircleShape>(shapes);
    ASSERT_EQ(caps.size(), 2u);
    EXPECT_FLOAT_EQ(caps[0].radius, 5.0f);
    EXPECT_EQ(caps[0].center, (Pos2{0, 100}));
    EXPECT_EQ(caps[1].center, (Pos2{100, 100}));
}

TEST_F(Strokes, TaperedEndsNarrowToTheMinimumFactor) {
    // Length 200, width 10: taper length min(35, 44) = 35.
    const auto shapes = stroke_shapes(*gui, {{0, 0}, {100, 0}, {200, 0}}, smooth(true, true), 10.0f);
    const paint::Mesh m = shapes_of<paint::Mesh>(shapes).at(0);
    const auto half_core = [&](std::size_t i) { return std::fabs(m.vertices[4 * i + 1].pos.y); };
    // The half width at the end is 0.45 × 5 = 2.25, less half a unit for the fringe: 1.75. The
    // middle point, 100 from either end, is past the 35 of taper and keeps 4.5.
    EXPECT_NEAR(half_core(0), 0.45f * 5.0f - 0.5f, 1e-4f);
    EXPECT_NEAR(half_core(1), 5.0f - 0.5f, 1e-4f);
    EXPECT_NEAR(half_core(2), 0.45f * 5.0f - 0.5f, 1e-4f);
    const auto caps = shapes_of<paint::CircleShape>(shapes);
    ASSERT_EQ(caps.size(), 2u);
    EXPECT_FLOAT_EQ(caps[0].radius, 2.25f);
    EXPECT_FLOAT_EQ(caps[1].radius, 2.25f);

    // A growing stroke keeps its end blunt: full width and a full cap there.
    const auto growing = stroke_shapes(*gui, {{0, 0}, {100, 0}, {200, 0}}, smooth(true, false), 10.0f);
    const paint::Mesh g = shapes_of<paint::Mesh>(growing).at(0);
    // Vertex 9 is 4 × 2 + 1, the first core vertex of the third and last point.
    EXPECT_NEAR(std::fabs(g.vertices[9].pos.y), 4.5f, 1e-4f);
    const auto growing_caps = shapes_of<paint::CircleShape>(growing);
    ASSERT_EQ(growing_caps.size(), 2u);
    EXPECT_FLOAT_EQ(growing_caps[1].radius, 5.0f);
}

TEST_F(Strokes, PointsWithinAFiftiethPixelMakeADot) {
    // No point is more than 0.04 from the first, too short a way to give a ribbon a direction, so
    // the first point alone becomes the dot's centre.
    const std::vector<Pos2> cluster{{40, 40}, {40.03f, 40}, {40, 40.04f}, {40.02f, 40.02f}};
    auto shapes = stroke_shapes(*gui, cluster, smooth(true, true), 8.0f);
    ASSERT_EQ(shapes.size(), 1u);
    const auto dots = shapes_of<paint::CircleShape>(shapes);
    ASSERT_EQ(dots.size(), 1u);
    EXPECT_EQ(dots[0].center, (Pos2{40, 40}));
    EXPECT_FLOAT_EQ(dots[0].radius, 0.5f * 8.0f / 2.0f);  // max(0.45, 0.5) × width / 2
    // Thin dots, transparent colours and zero widths leave nothing.
    EXPECT_TRUE(stroke_shapes(*gui, cluster, smooth(), 1.5f).empty());
    EXPECT_TRUE(stroke_shapes(*gui, {{0, 0}, {50, 0}}, smooth(), 4.0f, Color32::transparent()).empty());
    EXPECT_TRUE(stroke_shapes(*gui, {{0, 0}, {50, 0}}, smooth(), 0.0f).empty());
    EXPECT_TRUE(stroke_shapes(*gui, {}, smooth(), 4.0f).empty());
}

TEST_F(Strokes, WobbleFollowsTheSeededValueNoise) {
    // Wavelength 100 puts the two points on lattice points 0 and 1, where the
    // noise is exactly the hashed value; the stroke runs right, so its normal
    // is straight down the screen.
    struct Case {
        std::uint32_t seed;
        float first;
        float second;
    };
    // These values pin the noise itself: a change to its hash or its use of the seed would alter
    // the wobble of rough strokes. Seed 0 puts the first point at 10 × -1 = -10 and the second at
    // about -3.52.
    const Case cases[] = {
        {0, -1.0f, -0.35175634f},
        {1, -0.76549577f, -0.94604328f},
        {12345, 0.22025208f, -0.45454268f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seed);
        StrokeStyle style = smooth();
        style.rough = true;
        style.seed = c.seed;
        style.amplitude = 10.0f;
        style.wavelength = 100.0f;
        const auto shapes = stroke_shapes(*gui, {{0, 0}, {100, 0}}, style, 4.0f);
        const paint::Mesh m = shapes_of<paint::Mesh>(shapes).at(0);
        EXPECT_NEAR(stroke_point(m, 0).y, 10.0f * c.first, 1e-3f);
        EXPECT_NEAR(stroke_point(m, 1).y, 10.0f * c.second, 1e-3f);
        EXPECT_NEAR(stroke_point(m, 0).x, 0.0f, 1e-4f);
    }
}

TEST_F(Strokes, RoughnessChangesEachTickAndStaysWithinItsAmplitude) {
    std::vector<Pos2> line;
    for (int i = 0; i <= 40; ++i) line.push_back({float(i) * 10.0f, 200.0f});
    // Builds the style from a tick and a stroke index, as the item's context would give it. The
    // index stays at 3 because it feeds the seed too, so two rough meshes can differ by tick
    // alone.
    const auto mesh_at = [&](float t, bool rough) {
        ItemPaintContext ctx;
        ctx.rough = rough;
        ctx.wobble_tick = wobble_tick(t);
        const StrokeStyler styler = drawing_stroke_style(ctx, 6.0f, 1.0f);
        auto shapes = stroke_shapes(*gui, line, styler(3), 6.0f);
        return shapes_of<paint::Mesh>(shapes).at(0);
    };
    const paint::Mesh a = mesh_at(1.0f, true);
    const paint::Mesh b = mesh_at(1.1f, true);    // the same eighth of a second
    const paint::Mesh c = mesh_at(1.125f, true);  // the next tick
    EXPECT_EQ(a.vertices, b.vertices);
    EXPECT_NE(a.vertices, c.vertices);

    float largest = 0.0f;
    for (std::size_t i = 0; i < line.size(); ++i) largest = std::max(largest, std::fabs(stroke_point(a, i).y - 200.0f));
    // A line that did not wobble would pass the amplitude check below, so a lower bound is needed
    // as well. The upper limit is 0.32 × 6 = 1.92, with a little slack for rounding.
    EXPECT_GT(largest, 0.5f);
    EXPECT_LE(largest, 0.32f * 6.0f * 1.0001f);

    const paint::Mesh flat = mesh_at(1.0f, false);
    for (std::size_t i = 0; i < line.size(); ++i) EXPECT_FLOAT_EQ(stroke_point(flat, i).y, 200.0f);
}

TEST(StrokeStyles, DrawingStyleSeedsAndSizes) {
    ItemPaintContext ctx;
    ctx.rough = true;
    ctx.wobble_tick = 1000000;
    const StrokeStyler styler = drawing_stroke_style(ctx, 5.0f, 2.0f);
    const StrokeStyle s = styler(3);
    EXPECT_TRUE(s.rough);
    // Unsigned arithmetic makes the wrap well defined: 7,919,000,000 + 314,187 passes 2^32 once
    // and leaves 3,624,346,891.
    EXPECT_EQ(s.seed, 1000000u * 7919u + 3u * 104729u);  // wraps at 32 bits
    EXPECT_FLOAT_EQ(s.amplitude, 1.6f);
    EXPECT_FLOAT_EQ(s.wavelength, 76.0f);
    EXPECT_FLOAT_EQ(s.min_taper, 0.45f);
    EXPECT_TRUE(s.taper_start && s.taper_end);
}

TEST(StrokeStyles, PolylineDirectionsAtEndsAndCorners) {
    const std::vector<Pos2> pts{{0, 0}, {10, 0}, {10, 5}};
    // The first result adds the unit directions into and out of the point, without normalising; an
    // end has one segment and counts it twice, hence (2, 0). The second is the unit direction
    // onwards, or at the last point the one arriving.
    const auto [s0, o0] = polyline_directions(pts, 0);
    EXPECT_EQ(s0, (paint::Vec2{2, 0}));
    EXPECT_EQ(o0, (paint::Vec2{1, 0}));
    const auto [s1, o1] = polyline_directions(pts, 1);
    EXPECT_EQ(s1, (paint::Vec2{1, 1}));
    EXPECT_EQ(o1, (paint::Vec2{0, 1}));
    const auto [s2, o2] = polyline_directions(pts, 2);
    EXPECT_EQ(s2, (paint::Vec2{0, 2}));
    EXPECT_EQ(o2, (paint::Vec2{0, 1}));
}

TEST(PointMappers, DrawingBoxAboutItsCentre) {
    // Half scale puts the point 50 to the right of the centre and level with it. The quarter turn
    // below carries the offset (50, 0) to (0, 50), which is downwards because y grows down the
    // screen.
    EXPECT_EQ(map_drawing_point_at({500, 300}, 0.0f, 0.5f, {200, 100}), (Pos2{550, 300}));
    const Pos2 turned = map_drawing_point_at({500, 300}, std::numbers::pi_v<float> / 2.0f, 0.5f, {200, 100});
    EXPECT_NEAR(turned.x, 500.0f, 1e-4f);
    EXPECT_NEAR(turned.y, 350.0f, 1e-4f);
}

// A hand-made table: stroke 0 costs 100 (5 + 95 of travel along x), then a
// gap of 50, then stroke 1 costs 50; total 200.
struct TwoStrokes {
    std::vector<library::Stroke> strokes{{{0, 0}, {95, 0}}, {{95, 40}, {140, 40}}};
    // gaps[1] is the gap before stroke 1, and gaps[0] is zero. Each cost is 5 more than the
    // stroke's travel, 95 + 5 and 45 + 5; the walk spends that 5 first, with the pen resting at
    // the start.
    library::StrokePacing pacing{{0.0f, 50.0f}, {{0.0f, 95.0f}, {0.0f, 45.0f}}, {100.0f, 50.0f}, 200.0f};
};

class StrokeWalk : public Strokes {
protected:
    // The mapper passes coordinates through unchanged, so tips can be read in the units of the
    // table. `tip` is set inside the painting callback, and `shapes` is filled only for callers
    // that ask.
    std::optional<Pos2> walk(const std::vector<library::Stroke>& strokes, const library::StrokePacing& pacing,
                             float progress, float lift, std::vector<paint::ClippedShape>* shapes = nullptr,
                             float width = 4.0f) {
        std::optional<Pos2> tip;
        auto recorded = record(*gui, [&](paint::Painter& p) {
            tip = draw_strokes_partially(p, strokes, pacing, PointMapper({0, 0}, {0, 0}, 1.0f, 0.0f), progress,
                                         width, lift, INK, StrokeStyler{});
        });
        if (shapes) *shapes = std::move(recorded);
        return tip;
    }
};

TEST_F(StrokeWalk, TipAlongTheTable) {
    TwoStrokes two;
    struct Case {
        float progress;
        float x;
        float y;
        std::size_t meshes;
    };
    // The budget is progress × 200. A ribbon counts once the pen has moved along its stroke, so
    // the pause at the start of stroke 0 shows none. Progress above 1 ends like 1.
    const Case cases[] = {
        {0.0f, 0.0f, 0.0f, 0},       // the first stroke's start, a dot only
        {0.01f, 0.0f, 0.0f, 0},      // the first 5 units are a pause
        {0.25f, 45.0f, 0.0f, 1},     // 50 of budget: 45 along
        {0.5f, 95.0f, 0.0f, 1},      // used up exactly: complete, the pen not yet lifted
        {0.875f, 115.0f, 40.0f, 2},  // 175 − 100 − 50 − the 5 pause: 20 along stroke 1
        {1.0f, 140.0f, 40.0f, 2},
        {2.0f, 140.0f, 40.0f, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.progress);
        std::vector<paint::ClippedShape> shapes;
        const auto tip = walk(two.strokes, two.pacing, c.progress, 14.0f, &shapes);
        ASSERT_TRUE(tip);
        EXPECT_NEAR(tip->x, c.x, 1e-3f);
        EXPECT_NEAR(tip->y, c.y, 1e-3f);
        EXPECT_EQ(shapes_of<paint::Mesh>(shapes).size(), c.meshes);
    }
}

TEST_F(StrokeWalk, PenLiftsAlongAnArcBetweenStrokes) {
    // Halfway through the gap: smoothstep(0.5) = 0.5 of the way, lifted by
    // min(0.18 × distance, maximum).
    TwoStrokes two;
    // 0.625 × 200 = 125, which is 25 into the gap of 50. The strokes are 40 apart, so the lift is
    // 7.2, below the limit of 14, and y is 20 - 7.2 = 12.8.
    const auto tip = walk(two.strokes, two.pacing, 0.625f, 14.0f);
    ASSERT_TRUE(tip);
    EXPECT_NEAR(tip->x, 95.0f, 1e-3f);
    EXPECT_NEAR(tip->y, 20.0f - 0.18f * 40.0f, 1e-3f);

    struct Case {
        float apart;
        float lift;
        float rise;
    };
    // 0.18 × 100 = 18 is cut to 14 and to 6 by the limit, while 0.18 × 20 = 3.6 stays under it.
    const Case cases[] = {{100.0f, 14.0f, 14.0f}, {20.0f, 14.0f, 3.6f}, {100.0f, 6.0f, 6.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.apart);
        const std::vector<library::Stroke> strokes{{{0, 50}, {10, 50}}, {{10 + c.apart, 50}, {20 + c.apart, 50}}};
        const library::StrokePacing pacing = library::pace_strokes(strokes);
        // Sample the whole gap; the pen never rises above its limit.
        float highest = 0.0f;
        const float gap_start = pacing.stroke_costs[0] / pacing.total;
        const float gap_end = (pacing.stroke_costs[0] + pacing.gaps[1]) / pacing.total;
        for (int i = 1; i < 100; ++i) {
            const float progress = gap_start + (gap_end - gap_start) * float(i) / 100.0f;
            const auto lifted = walk(strokes, pacing, progress, c.lift);
            ASSERT_TRUE(lifted);
            highest = std::max(highest, 50.0f - lifted->y);
        }
        EXPECT_NEAR(highest, c.rise, 0.01f);
    }
}

TEST_F(StrokeWalk, EmptyTablesAndEmptyStrokes) {
    // No pacing entries: every stroke is complete.
    const std::vector<library::Stroke> one{{{0, 0}, {30, 0}}};
    std::vector<paint::ClippedShape> shapes;
    // The progress of 0.2 has no effect here, as there is no table to measure it against.
    const auto tip = walk(one, library::StrokePacing{}, 0.2f, 14.0f, &shapes);
    ASSERT_TRUE(tip);
    EXPECT_EQ(*tip, (Pos2{30, 0}));
    EXPECT_EQ(shapes_of<paint::Mesh>(shapes).size(), 1u);
    // Nothing to draw: no tip.
    EXPECT_FALSE(walk({}, library::StrokePacing{}, 0.5f, 14.0f));
}

TEST_F(StrokeWalk, HalfTheProgressDrawsAboutHalfTheInk) {
    // Points every 10 units: tapers narrow the ends only.
    std::vector<library::Stroke> line(1);
    for (int x = 100; x <= 860; x += 10) line[0].push_back({float(x), 270.0f});
    const library::StrokePacing pacing = library::pace_strokes(line);
    const auto ink = [&](float progress) {
        const auto frame = testing::render(*gui, [&](paint::Painter& p) {
            draw_strokes_partially(p, line, pacing, PointMapper({0, 0}, {0, 0}, 1.0f, 0.0f), progress, 8.0f, 14.0f,
                                   INK, StrokeStyler{});
        });
        return frame.count(128);
    };
    const int whole = ink(1.0f);
    // The line is 760 long and 8 wide. Asking for six rows' worth keeps the division below from
    // resting on a blank or thin rendering, and leaves room for faint edge pixels and narrowed
    // ends.
    ASSERT_GT(whole, 760 * 6);
    const double half = double(ink(0.5f)) / whole;
    EXPECT_NEAR(half, 0.5, 0.03);
    EXPECT_LT(ink(0.25f), ink(0.5f));
}

}  // namespace
}  // namespace ovrane::render

/*
 * Checks the points that the stroke-shape functions return: arcs, circles, ellipse loops, curves,
 * stars, rounded boxes and arrowheads. Each test samples a shape, then compares the point count
 * and selected points with values worked out by hand. Counts are asserted before the points are
 * indexed where both are tested, so a short stroke ends the test instead of being read out of
 * bounds. Coordinates have y growing downwards, so increasing angles turn clockwise on screen.
 */
#include "library/sampling.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace ovrane::library {
namespace {

// The default tolerance suits expected values written to three decimals. Failures are reported at
// these lines, not at the caller's, which is why loops add a SCOPED_TRACE.
void expect_point(Point got, float x, float y, float tolerance = 1e-3f) {
    EXPECT_NEAR(got.x, x, tolerance);
    EXPECT_NEAR(got.y, y, tolerance);
}

TEST(ArcPoints, StepCountFollowsTheSweepNotTheRadius) {
    struct Case {
        float sweep;
        std::size_t points;
    };
    // The counts fit about 7.64 steps per degree, rounded up, plus one for the starting point: 90
    // degrees gives 687.5, so 688 steps and 689 points.
    const Case cases[] = {{57, 437}, {60, 460}, {80, 613}, {90, 689},   {130, 995}, {140, 1071},
                          {180, 1377}, {290, 2217}, {360, 2752}, {50, 383}, {136, 1040}, {240, 1835},
                          {260, 1988}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sweep);
        EXPECT_EQ(arc_points(0, 0, 1, 1, 10, 10 + c.sweep).size(), c.points);
        // Swapping the angles and stretching the radii must leave the count alone: only the size
        // of the sweep matters, not its sign.
        EXPECT_EQ(arc_points(0, 0, 300, 50, 10 + c.sweep, 10).size(), c.points);
    }
}

TEST(ArcPoints, RunsFromTheFirstAngleToTheSecondWithYDown) {
    const Stroke arc = arc_points(100, 82, 50, 50, 125, 415);
    expect_point(arc.front(), 71.321f, 122.958f);
    expect_point(arc.back(), 128.679f, 122.958f);
    // Half way along, 270 degrees is straight up on screen.
    expect_point(arc[arc.size() / 2], 100, 32);
    // Backwards arcs run backwards.
    const Stroke back = arc_points(0, 0, 10, 20, 90, 0);
    expect_point(back.front(), 0, 20);
    expect_point(back.back(), 10, 0);
}

TEST(ArcPoints, AnEmptySweepStillGivesFinitePoints) {
    const Stroke arc = arc_points(5, 5, 10, 10, 30, 30);
    ASSERT_EQ(arc.size(), 2u);
    EXPECT_TRUE(std::isfinite(arc[0].x) && std::isfinite(arc[1].y));
    // Only one coordinate of each point is tested for being finite above; equality extends that to
    // the other two.
    EXPECT_EQ(arc[0], arc[1]);
}

TEST(CirclePoints, AnyRadiusHas2752PointsFromTheTopBackToTheTop) {
    for (float r : {5.0f, 24.0f, 76.0f}) {
        SCOPED_TRACE(r);
        const Stroke circle = circle_points(100, 90, r);
        ASSERT_EQ(circle.size(), 2752u);
        expect_point(circle.front(), 100, 90 - r, 1e-4f);
        expect_point(circle.back(), 100, 90 - r, 1e-4f);
        // A quarter of the way round (688 of 2751 steps) is at the right-hand side.
        expect_point(circle[688], 100 + r, 90, r * 1e-3f);
    }
}

TEST(EllipseLoopPoints, ClosedLoopWithTiltAndStart) {
    const Stroke plain = ellipse_loop_points(100, 100, 30, 74);
    ASSERT_EQ(plain.size(), 61u);
    expect_point(plain.front(), 130, 100);
    // Compared exactly, since a rounding gap would leave the loop open.
    EXPECT_EQ(plain.back(), plain.front());
    // Point 15 of 60 steps is a quarter turn, so only the vertical radius counts: 100 + 74.
    expect_point(plain[15], 100, 174);

    const Stroke tilted = ellipse_loop_points(100, 100, 86, 22, -18);
    // The start (86, 0) turned by -18 degrees becomes (81.791, -26.575), then moves to the centre.
    expect_point(tilted.front(), 181.791f, 73.425f);
    EXPECT_EQ(tilted.back(), tilted.front());

    // The last three arguments are tilt, starting angle and step count: -90 starts at the top, and
    // 30 steps give 31 points.
    const Stroke bubble = ellipse_loop_points(180, 0, 16, 10, 0, -90, 30);
    ASSERT_EQ(bubble.size(), 31u);
    expect_point(bubble.front(), 180, -10);
    EXPECT_EQ(bubble.back(), bubble.front());
}

TEST(QuadraticCurvePoints, TwentyFivePointsThroughTheBezier) {
    const Stroke curve = quadratic_curve_points({0, 0}, {10, 20}, {20, 0});
    ASSERT_EQ(curve.size(), 25u);
    EXPECT_EQ(curve.front(), (Point{0, 0}));
    EXPECT_EQ(curve.back(), (Point{20, 0}));
    expect_point(curve[12], 10, 10, 1e-5f);
    // Point 6 of 24 steps is t = 0.25, with weights 0.5625, 0.375 and 0.0625, giving (5, 7.5).
    expect_point(curve[6], 0.5625f * 0 + 0.375f * 10 + 0.0625f * 20, 0.375f * 20, 1e-5f);
}

TEST(StarPoints, ElevenPointsAlternatingOuterAndInner) {
    const Stroke star = star_points(100, 108, 84, 36);
    ASSERT_EQ(star.size(), 11u);
    const Point expected[] = {{100, 24},       {121.16f, 78.875f},  {179.889f, 82.043f}, {134.238f, 119.125f},
                              {149.374f, 175.957f}, {100, 144},     {50.626f, 175.957f}, {65.762f, 119.125f},
                              {20.111f, 82.043f},   {78.84f, 78.875f}, {100, 24}};
    for (std::size_t i = 0; i < star.size(); ++i) {
        SCOPED_TRACE(i);
        expect_point(star[i], expected[i].x, expected[i].y);
    }
}

TEST(FourPointStar, TipsOnTheAxesWaistBetween) {
    const Stroke star = four_point_star(150, 60, 10, 4);
    ASSERT_EQ(star.size(), 9u);
    expect_point(star[0], 150, 50);
    // The waist lies on the diagonal at radius 4, so each offset is 4 x 0.7071 = 2.828.
    expect_point(star[1], 152.828f, 57.172f);
    expect_point(star[2], 160, 60);
    expect_point(star[4], 150, 70);
    expect_point(star[6], 140, 60);
    expect_point(star[8], 150, 50);
}

TEST(RoundedRectStroke, FourQuarterArcsClosedOnTheFirstPoint) {
    const Stroke box = rounded_rect_stroke(22, 30, 156, 100, 22);
    // Four 90-degree arcs of 689 points make 2756, and the repeated first point closes the box.
    ASSERT_EQ(box.size(), 2757u);
    expect_point(box.front(), 156, 30, 1e-4f);
    EXPECT_EQ(box.back(), box.front());
    // Corner arcs end where the straight sides begin.
    expect_point(box[688], 178, 52);   // top-right arc ends on the right side
    expect_point(box[689], 178, 108);  // bottom-right arc starts lower on it
    expect_point(box[1377], 156, 130);
    expect_point(box[1378], 44, 130);
    expect_point(box[2066], 22, 108);
    expect_point(box[2067], 22, 52);
    expect_point(box[2755], 44, 30);
}

TEST(OpenArrowhead, BarbsBackAndToEitherSideClockwiseFirst) {
    const Stroke right = open_arrowhead({180, 100}, 24, {1, 0});
    ASSERT_EQ(right.size(), 3u);
    // The barb goes back the full 24 and sideways 0.6 of that, 14.4.
    expect_point(right[0], 156, 114.4f, 1e-4f);
    EXPECT_EQ(right[1], (Point{180, 100}));
    expect_point(right[2], 156, 85.6f, 1e-4f);

    const Stroke slanted = open_arrowhead({172, 37}, 24, unit_vector(60, -90));
    expect_point(slanted[0], 170.669f, 64.957f);
    expect_point(slanted[2], 146.706f, 48.982f);

    const Stroke by_angle = open_arrowhead({174, 62}, 22, direction_at(22.166f));
    expect_point(by_angle[0], 148.646f, 65.924f);
    expect_point(by_angle[2], 158.606f, 41.475f);
}

}  // namespace
}  // namespace ovrane::library

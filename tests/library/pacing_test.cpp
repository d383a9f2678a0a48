/*
 * Checks the cost table that pace_strokes builds from a list of strokes, and how pen_place turns a
 * share of the total cost into a pen position. A stroke costs a surcharge of 5 plus its running
 * cost, which adds up length and charges for corners; a gap for the pen's travel can come before
 * it. The pen_place tests build a table first and pass it on, so their expected places rest on the
 * costs fixed by the tests before them.
 */
#include "library/pacing.hpp"

#include <gtest/gtest.h>

#include <variant>

namespace ovrane::library {
namespace {

// The total is 1 although there is nothing to add up, while the three lists have no entry to
// index.
TEST(PaceStrokes, NoStrokesCostOneAndHaveNoRows) {
    const StrokePacing pacing = pace_strokes({});
    EXPECT_EQ(pacing.total, 1.0f);
    EXPECT_TRUE(pacing.gaps.empty());
    EXPECT_TRUE(pacing.cumulative.empty());
    EXPECT_TRUE(pacing.stroke_costs.empty());
}

TEST(PaceStrokes, OnePointStrokeCostsOnlyItsSurcharge) {
    const StrokePacing pacing = pace_strokes({{{3, 4}}});
    EXPECT_EQ(pacing.cumulative, (std::vector<std::vector<float>>{{0.0f}}));
    EXPECT_EQ(pacing.stroke_costs, std::vector<float>{5.0f});
    EXPECT_EQ(pacing.gaps, std::vector<float>{0.0f});
    EXPECT_EQ(pacing.total, 5.0f);
}

// Travel is measured from the last point of one stroke to the first of the next: from x 10 to 70
// is 60, and a third of that is 20. The first stroke has a gap of 0.
TEST(PaceStrokes, GapIsATravelThirdButAtLeastEight) {
    // Second stroke starts where the first ends: the minimum lift still counts.
    EXPECT_EQ(pace_strokes({{{0, 0}, {10, 0}}, {{10, 0}, {20, 0}}}).gaps, (std::vector<float>{0.0f, 8.0f}));
    // A long move costs a third of its length.
    EXPECT_EQ(pace_strokes({{{0, 0}, {10, 0}}, {{70, 0}, {80, 0}}}).gaps, (std::vector<float>{0.0f, 20.0f}));
}

// From (10, 0) to (100, 0) would cost 90 / 3 = 30, but the empty stroke between them has no point
// to measure from, so its own gap and the next are 0. It still pays the surcharge: 15 + 5 + 15 =
// 35.
TEST(PaceStrokes, EmptyStrokeBreaksTheGapChain) {
    const StrokePacing pacing = pace_strokes({{{0, 0}, {10, 0}}, {}, {{100, 0}, {110, 0}}});
    EXPECT_EQ(pacing.gaps, (std::vector<float>{0.0f, 0.0f, 0.0f}));
    EXPECT_EQ(pacing.cumulative[1], std::vector<float>{0.0f});
    EXPECT_EQ(pacing.stroke_costs, (std::vector<float>{15.0f, 5.0f, 15.0f}));
    EXPECT_EQ(pacing.total, 35.0f);
}

TEST(PaceStrokes, CornersAreChargedByTheAngleTurned) {
    struct Case {
        const char* what;
        Stroke stroke;
        std::vector<float> running;
        float total;
    };
    // A right angle costs 9 and a reversal 18, shared equally by the two segments that meet there.
    // In the last row the middle segment would take 9 from each end, but its corner share stops at
    // 13.5, so it costs 23.5 and the running cost goes from 19 to 42.5.
    const Case cases[] = {
        {"straight line turns nothing", {{0, 0}, {10, 0}, {20, 0}}, {0, 10, 20}, 25},
        {"right angle costs 9, half on each segment", {{0, 0}, {10, 0}, {10, 10}}, {0, 14.5f, 29}, 34},
        {"a reversal is split over its two segments", {{0, 0}, {10, 0}, {0, 0}}, {0, 19, 38}, 43},
        {"a segment reversing at both ends is capped at 13.5",
         {{0, 0}, {10, 0}, {0, 0}, {10, 0}},
         {0, 19, 42.5f, 61.5f},
         66.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const StrokePacing pacing = pace_strokes({c.stroke});
        ASSERT_EQ(pacing.cumulative.size(), 1u);
        ASSERT_EQ(pacing.cumulative[0].size(), c.running.size());
        for (std::size_t k = 0; k < c.running.size(); ++k) {
            EXPECT_NEAR(pacing.cumulative[0][k], c.running[k], 1e-4f) << "point " << k;
        }
        EXPECT_NEAR(pacing.total, c.total, 1e-4f);
        EXPECT_NEAR(pacing.stroke_costs[0], c.running.back() + 5.0f, 1e-4f);
    }
}

TEST(PaceStrokes, SegmentTooShortToHaveADirectionMakesItsCornersFree) {
    // A hairpin through a 0.00005-long segment would cost 18 in corners if
    // the short segment counted as a direction.
    const StrokePacing hairpin = pace_strokes({{{0, 0}, {10, 0}, {10, 0.00005f}, {0, 0.00005f}}});
    EXPECT_NEAR(hairpin.total, 25.0f, 1e-3f);
    // The same bend on a real segment is charged.
    const StrokePacing charged = pace_strokes({{{0, 0}, {10, 0}, {10, 1}, {0, 1}}});
    EXPECT_NEAR(charged.total, 26.0f + 18.0f, 1e-3f);
    // A point standing twice in a row: no charge at either side of it.
    const StrokePacing doubled = pace_strokes({{{0, 0}, {10, 0}, {10, 0}, {10, 10}}});
    EXPECT_NEAR(doubled.total, 25.0f, 1e-4f);
}

TEST(PaceStrokes, ClosingPointOfAnOutlineGetsNoTurn) {
    // A square: three interior right angles are charged, the closing one is not.
    const StrokePacing square = pace_strokes({{{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}}});
    // Four sides of 10, three corners at 9 and the surcharge.
    EXPECT_NEAR(square.total, 40.0f + 27.0f + 5.0f, 1e-4f);
}

TEST(PaceStrokes, TotalSumsGapsSurchargesAndStrokes) {
    const StrokePacing pacing = pace_strokes({{{0, 0}, {30, 0}}, {{0, 30}, {0, 0}}, {{0, 0}}});
    // Gap to the second: sqrt(30^2 + 30^2) / 3; to the third: 8.
    EXPECT_NEAR(pacing.gaps[1], 14.142136f, 1e-4f);
    EXPECT_EQ(pacing.gaps[2], 8.0f);
    // In order: first stroke, gap, second stroke, gap, dot. The last gap costs 8 although the pen
    // is already at (0, 0).
    EXPECT_NEAR(pacing.total, 35.0f + 14.142136f + 35.0f + 8.0f + 5.0f, 1e-4f);
}

// Two 10-long strokes 30 apart: costs 15 and 15, gap 10, total 40.
StrokePacing two_dashes() { return pace_strokes({{{0, 0}, {10, 0}}, {{40, 0}, {50, 0}}}); }

TEST(PenPlace, EndsAndEmptyTablesAreComplete) {
    const StrokePacing pacing = two_dashes();
    EXPECT_TRUE(std::holds_alternative<DrawingComplete>(pen_place(pacing, 1.0f)));
    EXPECT_TRUE(std::holds_alternative<DrawingComplete>(pen_place(pacing, 7.0f)));
    EXPECT_TRUE(std::holds_alternative<DrawingComplete>(pen_place(pace_strokes({}), 0.3f)));
}

TEST(PenPlace, StartOfTheDrawingIsTheFirstPoint) {
    const StrokePacing pacing = two_dashes();
    EXPECT_EQ(pen_place(pacing, 0.0f), (PenPlace{PenOnStroke{0, 0, 0.0f}}));
    EXPECT_EQ(pen_place(pacing, -3.0f), (PenPlace{PenOnStroke{0, 0, 0.0f}}));
}

TEST(PenPlace, WalksSurchargeStrokeGapAndNextStroke) {
    const StrokePacing pacing = two_dashes();
    // The cases are fractions of 40, so another total would shift them all.
    ASSERT_EQ(pacing.total, 40.0f);
    struct Case {
        float progress;
        PenPlace expected;
    };
    // Each numerator is the cost spent so far. At 10, the surcharge has taken 5 and the other 5
    // cover half of the dash. The second stroke begins at 15 + 10 = 25, so its surcharge is spent
    // at 30. At exactly 15 the place already belongs to the gap.
    const Case cases[] = {
        {2.0f / 40, PenOnStroke{0, 0, 0.0f}},    // still spending the stroke's surcharge
        {10.0f / 40, PenOnStroke{0, 0, 0.5f}},   // half way along the first dash
        {15.0f / 40, PenTravelling{1, 0.0f}},    // first dash done, pen lifts
        {20.0f / 40, PenTravelling{1, 0.5f}},    // half way to the second dash
        {30.0f / 40, PenOnStroke{1, 0, 0.0f}},   // arrived, surcharge spent
        {38.0f / 40, PenOnStroke{1, 0, 0.8f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.progress);
        const PenPlace place = pen_place(pacing, c.progress);
        // Must come before the std::get calls, which throw when the variant holds another
        // alternative.
        ASSERT_EQ(place.index(), c.expected.index());
        if (const auto* on = std::get_if<PenOnStroke>(&place)) {
            const auto& want = std::get<PenOnStroke>(c.expected);
            EXPECT_EQ(on->stroke, want.stroke);
            EXPECT_EQ(on->point, want.point);
            EXPECT_NEAR(on->fraction, want.fraction, 1e-5f);
        } else {
            const auto& got = std::get<PenTravelling>(place);
            const auto& want = std::get<PenTravelling>(c.expected);
            EXPECT_EQ(got.stroke, want.stroke);
            EXPECT_NEAR(got.fraction, want.fraction, 1e-5f);
        }
    }
}

TEST(PenPlace, FindsTheSegmentByRunningCost) {
    // Straight: running costs 0, 10, 20, 30; stroke cost 35.
    const StrokePacing pacing = pace_strokes({{{0, 0}, {10, 0}, {20, 0}, {30, 0}}});
    // Takes cost spent instead of progress; 35 is the total, made of 30 for length and 5 for the
    // surcharge.
    const auto at = [&](float spent) { return std::get<PenOnStroke>(pen_place(pacing, spent / 35.0f)); };
    // 25 past the surcharge lies between the running costs 20 and 30, so it is halfway along
    // segment 2.
    EXPECT_EQ(at(5.0f + 25.0f).point, 2u);
    EXPECT_NEAR(at(5.0f + 25.0f).fraction, 0.5f, 1e-4f);
    EXPECT_EQ(at(5.0f + 12.0f).point, 1u);
    EXPECT_NEAR(at(5.0f + 12.0f).fraction, 0.2f, 1e-4f);
    // Never past the last segment.
    EXPECT_EQ(at(34.99f).point, 2u);
    EXPECT_NEAR(at(34.99f).fraction, 1.0f, 1e-3f);
}

// One empty stroke is not an empty drawing: it costs 5 and has a place at 0.5, whereas a table
// with no strokes is already complete at 0.3.
TEST(PenPlace, OnePointAndEmptyStrokesStayAtTheirStart) {
    const StrokePacing dot = pace_strokes({{{5, 5}}});
    EXPECT_EQ(pen_place(dot, 0.9f), (PenPlace{PenOnStroke{0, 0, 0.0f}}));
    const StrokePacing empty = pace_strokes({{}});
    EXPECT_EQ(pen_place(empty, 0.5f), (PenPlace{PenOnStroke{0, 0, 0.0f}}));
}

}  // namespace
}  // namespace ovrane::library

// Nature: plants, weather and the sky.
#include "library/drawing_sets.hpp"

#include <cmath>
#include <numbers>
#include <utility>

namespace ovrane::library {
namespace {

// The sun, built in drawings_first.cpp, spells this category out for itself, so a change of the
// text has to be made there too.
constexpr std::string_view NATURE = "Nature";
constexpr float PI = std::numbers::pi_v<float>;

// Petals come first, then the heart, stem and leaf. The leaf is two curves between the same two
// points, out from the stem and back.
Drawing flower() {
    std::vector<Stroke> strokes;
    for (int k = 0; k < 6; ++k) {
        // Petal centres 30 from the middle at 60 degree steps are also 30 from each other. With a
        // radius of 18 neighbours overlap by six units, and the heart of radius 15 overlaps each
        // petal by three.
        const Point petal = point_at(100, 72, 30, 60.0f * static_cast<float>(k));
        strokes.push_back(circle_points(petal.x, petal.y, 18));
    }
    const Stroke heart = circle_points(100, 72, 15);
    strokes.push_back(heart);
    // The stem starts at y 104, where the two lowest petals still overlap, so it is attached to
    // the flower.
    strokes.push_back({{100, 104}, {100, 188}});
    strokes.push_back(quadratic_curve_points({100, 160}, {130, 130}, {150, 140}));
    strokes.push_back(quadratic_curve_points({150, 140}, {130, 160}, {100, 160}));
    return make_drawing_in(NATURE, "Flower", std::move(strokes), {heart});
}

// The two triangles overlap between x 96 and x 148 at the base. The snow line's ends at y 86 lie
// on the left peak's slopes, which are there at about x 63 and x 101.
Drawing mountains() {
    const Stroke left{{16, 172}, {82, 52}, {148, 172}, {16, 172}};
    const Stroke right{{96, 172}, {144, 90}, {190, 172}, {96, 172}};
    return make_drawing_in(NATURE, "Mountains",
                           {left, right, {{64, 86}, {74, 96}, {84, 84}, {94, 96}, {100, 86}}},
                           {left, right});
}

Drawing leaf() {
    // An ellipse pinched towards its middle line the further it is from the
    // middle, so it tapers to both ends.
    constexpr int STEPS = 80;
    Stroke outline;
    outline.reserve(STEPS + 1);
    for (int i = 0; i <= STEPS; ++i) {
        const float t = 2.0f * PI * static_cast<float>(i) / static_cast<float>(STEPS) - PI / 2.0f;
        const float x = 100.0f + 40.0f * std::cos(t);
        const float y = 100.0f + 78.0f * std::sin(t);
        // The factor falls from 1 at mid-height to 0.415 at the tips. An eighth of a turn from the
        // tip, the offsets are about 28 across and 55 down, so the factor is 1 - 0.6 * 55 / 80,
        // about 0.59, and the width shrinks from 28 to under 17.
        outline.push_back({100.0f + (x - 100.0f) * (1.0f - 0.6f * std::fabs(y - 100.0f) / 80.0f), y});
    }
    return make_drawing_in(NATURE, "Leaf",
                           {
                               outline,
                               {{100, 22}, {100, 192}},
                               {{100, 80}, {126, 60}},
                               {{100, 110}, {74, 90}},
                               {{100, 140}, {124, 120}},
                           },
                           {outline});
}

Drawing raindrop() {
    // The arc goes from -30 through 90, the bottom, to 210 degrees, leaving out the top third of
    // the circle. Straight lines from its ends to (100, 22) form the point.
    const Stroke drop = joined({{{100, 22}}, arc_points(100, 128, 50, 50, -30, 210), {{100, 22}}});
    return make_drawing_in(NATURE, "Raindrop", {drop, arc_points(100, 128, 30, 30, 110, 160)}, {drop});
}

// Both arcs pass through 180 degrees, the left side, so the crescent opens to the right. At
// mid-height it is 56 thick, from x 28 to x 84. The arcs are separate open strokes and there is no
// fill.
Drawing moon() {
    return make_drawing_in(NATURE, "Moon",
                           {
                               arc_points(100, 100, 72, 72, 60, 300),
                               arc_points(140, 100, 56, 72, 112, 248),
                               four_point_star(150, 60, 10, 4),
                           },
                           {});
}

Drawing snowflake() {
    std::vector<Stroke> strokes;
    // Each of the three strokes runs right through the centre and so makes two opposite arms.
    for (float a : {0.0f, 60.0f, 120.0f}) {
        strokes.push_back({point_at(100, 100, 76, a + 180.0f), point_at(100, 100, 76, a)});
    }
    // Two side branches on each of the six arms, 0.6 radians either side of it.
    for (int k = 0; k < 6; ++k) {
        const float arm = 60.0f * static_cast<float>(k);
        const Point base = point_at(100, 100, 52, arm);
        for (float turn : {-0.6f, 0.6f}) {
            // The arm is in degrees but the turn in radians, so the arm is converted before they
            // are added. The branches start at radius 52 and reach about 67 along the arm, short
            // of its end at 76.
            const float t = radians(arm) + turn;
            strokes.push_back({base, {base.x + 18.0f * std::cos(t), base.y + 18.0f * std::sin(t)}});
        }
    }
    return make_drawing_in(NATURE, "Snowflake", std::move(strokes), {});
}

// The ring is a full loop, wider than the globe (86 against 46) and much flatter (22), and only
// the globe is filled.
Drawing planet() {
    const Stroke globe = circle_points(100, 100, 46);
    return make_drawing_in(NATURE, "Planet", {globe, ellipse_loop_points(100, 100, 86, 22, -18)}, {globe});
}

// The shared edge runs from (110, 82) to (96, 108). Both points occur in the outline and in the
// two fills, so moving one means changing all three.
Drawing lightning() {
    // Filled as two pieces that meet along the bolt's inner edge.
    return make_drawing_in(NATURE, "Lightning",
                           {{{112, 16}, {134, 16}, {110, 82}, {150, 82}, {78, 186}, {96, 108}, {56, 108}, {112, 16}}},
                           {
                               {{112, 16}, {134, 16}, {110, 82}, {96, 108}, {56, 108}, {112, 16}},
                               {{96, 108}, {110, 82}, {150, 82}, {78, 186}, {96, 108}},
                           });
}

// Each leaf is a pair of curves, out from the stem and back to the same point, at y 100 on the
// left and y 80 on the right. The stem ends on the pot's rim at y 130.
Drawing potted_plant() {
    const Stroke pot{{64, 130}, {136, 130}, {124, 184}, {76, 184}, {64, 130}};
    return make_drawing_in(NATURE, "Potted plant",
                           {
                               pot,
                               {{100, 130}, {100, 60}},
                               quadratic_curve_points({100, 100}, {60, 90}, {56, 56}),
                               quadratic_curve_points({56, 56}, {90, 64}, {100, 100}),
                               quadratic_curve_points({100, 80}, {140, 70}, {146, 36}),
                               quadratic_curve_points({146, 36}, {110, 44}, {100, 80}),
                           },
                           {pot});
}

}  // namespace

// Appends nine drawings in the order of the calls; the sun is not among them, as it is added with
// the first icons.
void push_nature_drawings(std::vector<Drawing>& list) {
    list.push_back(flower());
    list.push_back(mountains());
    list.push_back(leaf());
    list.push_back(raindrop());
    list.push_back(moon());
    list.push_back(snowflake());
    list.push_back(planet());
    list.push_back(lightning());
    list.push_back(potted_plant());
}

}  // namespace ovrane::library

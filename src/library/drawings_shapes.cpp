// Shapes: plain outlines and containers to write in.
#include "library/drawing_sets.hpp"

#include <cmath>
#include <numbers>
#include <utility>

namespace ovrane::library {
namespace {

// Builds the "Shapes" drawings and appends them in a fixed order to the caller's list. Shapes that
// are one closed line share a helper that uses the same points for the pen and the fill. The
// thought bubble, ribbon, and database have further strokes, so they name their fills themselves.
// Curved or spiked outlines are computed point by point, with loops that run one step past the
// last new point to come back to the start.
constexpr std::string_view SHAPES = "Shapes";
constexpr float PI = std::numbers::pi_v<float>;

// A drawing of one closed outline, filled.
Drawing outline_shape(std::string_view name, Stroke outline) {
    // Nothing here closes the outline: the caller has to repeat the first point at the end, or the
    // pen leaves the last side undrawn.
    return make_drawing_in(SHAPES, name, {outline}, {outline});
}

Drawing hexagon() {
    Stroke outline;
    // Seven points for six corners: k = 6 gives 360 degrees, the same place as k = 0, and so draws
    // the sixth side.
    for (int k = 0; k <= 6; ++k) {
        outline.push_back(point_at(100, 100, 80, 60.0f * static_cast<float>(k)));
    }
    return outline_shape("Hexagon", std::move(outline));
}

Drawing thought_bubble() {
    // Twelve bulges round an ellipse.
    constexpr int STEPS = 120;
    Stroke cloud;
    cloud.reserve(STEPS + 1);
    for (int i = 0; i <= STEPS; ++i) {
        // Runs from -90 to 270 degrees, so the outline starts and ends at the top. Step 0 and step
        // 120 meet there, which is why the loop includes STEPS and 121 points are reserved.
        const float t = 2.0f * PI * static_cast<float>(i) / static_cast<float>(STEPS) - PI / 2.0f;
        // The absolute value doubles the six waves of the cosine into twelve bulges, ten steps
        // each. The factor f runs from 1 in a notch to 1.12 on a bulge: i = 0 gives 1.12 and a top
        // at 84 - 58.24 = 25.76, while i = 5 is a notch.
        const float f = 1.0f + 0.12f * std::fabs(std::cos(6.0f * t));
        cloud.push_back({100.0f + 78.0f * f * std::cos(t), 84.0f + 52.0f * f * std::sin(t)});
    }
    return make_drawing_in(SHAPES, "Thought bubble", {cloud, circle_points(60, 158, 12), circle_points(40, 182, 7)},
                           {cloud});
}

Drawing ribbon_banner() {
    const Stroke band{{36, 70}, {164, 70}, {164, 126}, {36, 126}, {36, 70}};
    // The tails mirror each other about x = 100. Each starts on a side of the band at y = 84 and
    // ends on its lower edge at y = 126, so they must move with the band.
    return make_drawing_in(SHAPES, "Ribbon banner",
                           {
                               band,
                               {{36, 84}, {8, 84}, {22, 112}, {8, 140}, {52, 140}, {52, 126}},
                               {{164, 84}, {192, 84}, {178, 112}, {192, 140}, {148, 140}, {148, 126}},
                           },
                           {band});
}

Drawing starburst() {
    // Fourteen spikes.
    Stroke outline;
    // Even k is a spike's tip and odd k the notch after it, 180 / 14 or about 12.9 degrees apart.
    // The 28 steps make a full turn, and as 28 is even the last point has the tip's radius and
    // closes the outline.
    for (int k = 0; k <= 28; ++k) {
        const float radius = k % 2 == 0 ? 86.0f : 62.0f;
        outline.push_back(point_at(100, 100, radius, -90.0f + 180.0f * static_cast<float>(k) / 14.0f));
    }
    return outline_shape("Starburst", std::move(outline));
}

Drawing database() {
    // The body rectangle is painted first, then the top over it.
    const Stroke top = ellipse_loop_points(100, 46, 66, 20);
    return make_drawing_in(SHAPES, "Database",
                           {
                               top,
                               {{34, 46}, {34, 156}},
                               {{166, 46}, {166, 156}},
                               arc_points(100, 156, 66, 20, 0, 180),
                               arc_points(100, 100, 66, 20, 0, 180),
                           },
                           {{{34, 46}, {166, 46}, {166, 156}, {34, 156}, {34, 46}}, top});
}

}  // namespace

void push_shape_drawings(std::vector<Drawing>& list) {
    list.push_back(outline_shape("Rectangle", {{26, 46}, {174, 46}, {174, 154}, {26, 154}, {26, 46}}));
    list.push_back(outline_shape("Rounded box", rounded_rect_stroke(26, 46, 148, 108, 26)));
    list.push_back(outline_shape("Circle", circle_points(100, 100, 76)));
    list.push_back(outline_shape("Triangle", {{100, 22}, {180, 168}, {20, 168}, {100, 22}}));
    list.push_back(outline_shape("Diamond", {{100, 18}, {182, 100}, {100, 182}, {18, 100}, {100, 18}}));
    list.push_back(hexagon());
    list.push_back(thought_bubble());
    list.push_back(ribbon_banner());
    list.push_back(starburst());
    list.push_back(database());
}

}  // namespace ovrane::library

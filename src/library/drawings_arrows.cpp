// Arrows: curved, double, bent and cyclic arrows with open heads.
#include "library/drawing_sets.hpp"

#include <utility>

namespace ovrane::library {
namespace {

constexpr std::string_view ARROWS = "Arrows";

// Unit directions along the axes, exact rather than through a sine.
constexpr Point RIGHT{1, 0};
constexpr Point LEFT{-1, 0};
// The y axis grows downwards, so up is negative.
constexpr Point UP{0, -1};
constexpr Point DOWN{0, 1};

Drawing curved_arrow() {
    return make_drawing_in(ARROWS, "Curved arrow",
                           {
                               quadratic_curve_points({24, 160}, {60, 30}, {170, 60}),
                               open_arrowhead({174, 62}, 22, direction_at(22.166f)),
                           },
                           {});
}

// The shaft runs from 22 to 178 and the heads sit at 20 and 180, two units past each end, which
// keeps the drawing symmetric about x = 100.
Drawing double_arrow() {
    return make_drawing_in(ARROWS, "Double arrow",
                           {
                               {{22, 100}, {178, 100}},
                               open_arrowhead({180, 100}, 24, RIGHT),
                               open_arrowhead({20, 100}, 24, LEFT),
                           },
                           {});
}

// One stroke traces the whole outline and repeats {86, 180} to close it. The fill is split into
// shaft and head; the shaft starts at y = 88, two units above the head's base at 90, so the parts
// overlap without a gap. The head needs no repeated point, as fills are taken as closed.
Drawing up_arrow() {
    return make_drawing_in(ARROWS, "Up arrow",
                           {{{86, 180}, {86, 90}, {50, 90}, {100, 24}, {150, 90}, {114, 90}, {114, 180}, {86, 180}}},
                           {
                               {{86, 88}, {114, 88}, {114, 180}, {86, 180}, {86, 88}},
                               {{50, 90}, {100, 24}, {150, 90}},
                           });
}

Drawing cycle_arrows() {
    // Two arcs of one circle, 40 degrees apart at each side, each with its
    // head at its end pointing along the circle.
    Stroke upper = arc_points(100, 100, 66, 66, -160, -20);
    // Copies the arc's last point now, before the arc is moved into the drawing.
    Stroke upper_head = open_arrowhead(upper.back(), 18, direction_at(69.804f));
    // The upper arc turned by half a circle: -160 + 180 = 20 and -20 + 180 = 160. The head's angle
    // follows suit, 69.804 + 180 = 249.804.
    Stroke lower = arc_points(100, 100, 66, 66, 20, 160);
    Stroke lower_head = open_arrowhead(lower.back(), 18, direction_at(249.804f));
    return make_drawing_in(ARROWS, "Cycle arrows",
                           {std::move(upper), std::move(upper_head), std::move(lower), std::move(lower_head)}, {});
}

// The head's direction is the last segment's own, {170, 40} minus {110, 130} = {60, -90}. Its
// position lies on the same line, {2, -3} past the end, so moving either of those points means
// working out both again.
Drawing zigzag_arrow() {
    return make_drawing_in(ARROWS, "Zigzag arrow",
                           {
                               {{20, 150}, {70, 70}, {110, 130}, {170, 40}},
                               open_arrowhead({172, 37}, 24, unit_vector(60, -90)),
                           },
                           {});
}

// All four shafts are drawn from the centre before any head, and the heads follow in the same
// order: up, down, left, right.
Drawing four_way_arrows() {
    return make_drawing_in(ARROWS, "Four-way arrows",
                           {
                               {{100, 100}, {100, 22}},
                               {{100, 100}, {100, 178}},
                               {{100, 100}, {22, 100}},
                               {{100, 100}, {178, 100}},
                               open_arrowhead({100, 20}, 18, UP),
                               open_arrowhead({100, 180}, 18, DOWN),
                               open_arrowhead({20, 100}, 18, LEFT),
                               open_arrowhead({180, 100}, 18, RIGHT),
                           },
                           {});
}

// The control point {30, 150} is the corner of the bend. It is level with the end {160, 150}, so
// the curve arrives horizontally and RIGHT fits the head exactly.
Drawing bent_arrow() {
    return make_drawing_in(ARROWS, "Bent arrow",
                           {
                               quadratic_curve_points({30, 40}, {30, 150}, {160, 150}),
                               open_arrowhead({166, 150}, 22, RIGHT),
                           },
                           {});
}

}  // namespace

// The order here sets the entries' positions in the catalogue; inserting one shifts everything
// after it, the shapes and marks included.
void push_arrow_drawings(std::vector<Drawing>& list) {
    list.push_back(curved_arrow());
    list.push_back(double_arrow());
    list.push_back(up_arrow());
    list.push_back(cycle_arrows());
    list.push_back(zigzag_arrow());
    list.push_back(four_way_arrows());
    list.push_back(bent_arrow());
}

}  // namespace ovrane::library

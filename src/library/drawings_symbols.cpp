// Symbols: signs, tokens and ornaments.
#include "library/drawing_sets.hpp"

#include <utility>

namespace ovrane::library {
namespace {

// Builds the "Symbols" drawings and appends them in a fixed order to the caller's list. Each
// builder lists its strokes in pen order and then the outlines to fill, usually by reusing a named
// stroke so that line and fill cannot drift apart. The shield and the bell are single outlines
// pieced together from lines and curves, which must meet end to end. Details such as the tick, the
// key's teeth or the bows stay plain lines.
constexpr std::string_view SYMBOLS = "Symbols";

Drawing warning_sign() {
    const Stroke triangle{{100, 22}, {182, 168}, {18, 168}, {100, 22}};
    return make_drawing_in(SYMBOLS, "Warning sign",
                           {triangle, {{100, 70}, {100, 122}}, circle_points(100, 144, 6)}, {triangle});
}

// The pieces run clockwise from the top and the last one returns to (100, 20), which closes the
// outline for the fill. A doubled join makes a segment of no length, and turn_angles in the pacing
// code gives such a point no turn, so the corner there costs nothing.
Drawing shield() {
    // Each curve keeps its own first point, so the joins stand twice.
    const Stroke outline = joined({
        {{100, 20}, {168, 44}, {164, 104}},
        quadratic_curve_points({164, 104}, {150, 160}, {100, 184}),
        quadratic_curve_points({100, 184}, {50, 160}, {36, 104}),
        {{32, 44}, {100, 20}},
    });
    return make_drawing_in(SYMBOLS, "Shield", {outline, {{70, 100}, {92, 124}, {134, 76}}}, {outline});
}

// The pieces have to meet: the left curve ends at (60, 90), where the arc begins at 180 degrees,
// since 100 - 40 = 60. The arc passes over the top at y = 40 and ends at (140, 90) for the right
// curve. The final single point draws the straight lower rim back to the start.
Drawing bell() {
    const Stroke outline = joined({
        {{40, 150}},
        quadratic_curve_points({40, 150}, {60, 130}, {60, 90}),
        arc_points(100, 90, 40, 50, 180, 360),
        quadratic_curve_points({140, 90}, {140, 130}, {160, 150}),
        {{40, 150}},
    });
    return make_drawing_in(SYMBOLS, "Bell", {outline, circle_points(100, 166, 12), {{100, 40}, {100, 28}}},
                           {outline});
}

Drawing key() {
    // The circle's right edge is at 54 + 32 = 86, where the shaft starts. The fill is this whole
    // disc; the smaller circle inside it is just a line.
    const Stroke bow = circle_points(54, 100, 32);
    return make_drawing_in(SYMBOLS, "Key",
                           {
                               bow,
                               circle_points(54, 100, 12),
                               {{86, 100}, {182, 100}},
                               {{150, 100}, {150, 124}},
                               {{170, 100}, {170, 118}},
                           },
                           {bow});
}

Drawing gift() {
    const Stroke box{{36, 88}, {164, 88}, {164, 176}, {36, 176}, {36, 88}};
    // The lid is 8 units wider than the box on each side and reaches 2 units below its top, 90
    // against 88. It comes second in the fills so that it covers the box in that strip.
    const Stroke lid{{28, 64}, {172, 64}, {172, 90}, {28, 90}, {28, 64}};
    return make_drawing_in(SYMBOLS, "Gift",
                           {
                               box,
                               lid,
                               {{100, 64}, {100, 176}},
                               quadratic_curve_points({100, 64}, {60, 20}, {62, 60}),
                               quadratic_curve_points({100, 64}, {140, 20}, {138, 60}),
                           },
                           {box, lid});
}

Drawing sparkle() {
    const Stroke large = four_point_star(100, 100, 70, 26);
    return make_drawing_in(SYMBOLS, "Sparkle",
                           {large, four_point_star(160, 40, 18, 6), four_point_star(40, 160, 14, 5)}, {large});
}

// Since the fill has its own points, a change to the outline does not carry over to it. The two
// share the bottom tip (100, 176), but the fill rises to y = 24 while the outline's top edge is at
// 40.
Drawing diamond_gem() {
    // The fill is a rhombus of its own, not the outline.
    return make_drawing_in(SYMBOLS, "Diamond gem",
                           {
                               {{60, 40}, {140, 40}, {176, 80}, {100, 176}, {24, 80}, {60, 40}},
                               {{24, 80}, {176, 80}},
                               {{60, 40}, {80, 80}, {100, 176}, {120, 80}, {140, 40}},
                           },
                           {{{100, 24}, {168, 100}, {100, 176}, {32, 100}, {100, 24}}});
}

Drawing badge() {
    const Stroke star{{100, 30}, {122, 64}, {160, 70}, {130, 98}, {138, 138}, {100, 118},
                      {62, 138},  {70, 98},  {40, 70},  {78, 64},  {100, 30}};
    // The ribbon tails begin and end on the circle's rim: (64, 148) is 36 across and 60 down from
    // the centre (100, 88), about 70 away, which is the radius. A new radius or centre means new
    // tail ends.
    return make_drawing_in(SYMBOLS, "Badge",
                           {
                               circle_points(100, 88, 70),
                               star,
                               {{64, 148}, {50, 192}, {76, 180}, {88, 196}, {96, 158}},
                               {{136, 148}, {150, 192}, {124, 180}, {112, 196}, {104, 158}},
                           },
                           {star});
}

}  // namespace

void push_symbol_drawings(std::vector<Drawing>& list) {
    list.push_back(warning_sign());
    list.push_back(shield());
    list.push_back(bell());
    list.push_back(key());
    list.push_back(gift());
    list.push_back(sparkle());
    list.push_back(diamond_gem());
    list.push_back(badge());
}

}  // namespace ovrane::library

// Travel: vehicles, places and luggage.
#include "library/drawing_sets.hpp"

#include <utility>

namespace ovrane::library {
namespace {

// Builds the "Travel" drawings and appends them in a fixed order to the caller's list. Each
// builder gives its strokes in pen order, then the closed outlines to fill: mostly one, two for
// the sailboat and the shop, none for the bicycle. Filled outlines are named locals that appear
// among the strokes as well, so line and fill keep the same points. Where two fills overlap, the
// later one lies on top.
constexpr std::string_view TRAVEL = "Travel";

Drawing car() {
    const Stroke body{{18, 140}, {18, 112}, {48, 106}, {70, 74}, {134, 74}, {160, 106}, {184, 114}, {184, 140}, {18, 140}};
    // The wheels are centred at y = 144 with radius 18, so they cross the body's lower edge at 140
    // and show 22 units below it. The windows' lower edges at 106 are level with the points where
    // the roof line meets the front and back.
    return make_drawing_in(TRAVEL, "Car",
                           {
                               body,
                               {{76, 82}, {62, 106}, {98, 106}, {98, 82}, {76, 82}},
                               {{106, 82}, {106, 106}, {146, 106}, {130, 82}, {106, 82}},
                               circle_points(56, 144, 18),
                               circle_points(148, 144, 18),
                           },
                           {body});
}

Drawing airplane() {
    const Stroke fuselage = ellipse_loop_points(100, 100, 86, 14);
    // The wings mirror each other about y = 100, the fuselage's own middle line, with 40 facing
    // 160. They start and end on that line, inside the ellipse, and are left open there.
    return make_drawing_in(TRAVEL, "Airplane",
                           {
                               fuselage,
                               {{90, 100}, {60, 40}, {80, 40}, {126, 100}},
                               {{90, 100}, {60, 160}, {80, 160}, {126, 100}},
                               {{24, 96}, {16, 70}, {30, 70}, {44, 92}},
                           },
                           {fuselage});
}

Drawing sailboat() {
    const Stroke hull{{26, 132}, {174, 132}, {148, 166}, {52, 166}, {26, 132}};
    const Stroke mainsail{{104, 28}, {104, 124}, {166, 124}, {104, 28}};
    // The mast stands on the hull's upper edge at y = 132, and the sails keep clear of it by 4
    // units on the right and 6 on the left. The two waves meet at (50, 184). A curve goes half way
    // to its control point, so the first crests at y = 178 and the second dips to 190.
    return make_drawing_in(TRAVEL, "Sailboat",
                           {
                               hull,
                               {{100, 132}, {100, 22}},
                               mainsail,
                               {{94, 46}, {50, 124}, {94, 124}},
                               quadratic_curve_points({10, 184}, {30, 172}, {50, 184}),
                               quadratic_curve_points({50, 184}, {70, 196}, {90, 184}),
                           },
                           {hull, mainsail});
}

Drawing location_pin() {
    // Sweeps 260 degrees clockwise from the lower left, over the top, to the lower right. Ending
    // at 400 rather than 40 keeps it one rising range across the 360 mark.
    const Stroke head = arc_points(100, 76, 52, 52, 140, 400);
    // From the arc's end at about (139.8, 109.4) the line goes to the tip and back to the arc's
    // start. Taking head.front() closes the outline on the exact computed point, which a typed
    // number such as 60.2 would only come near.
    const Stroke pin = joined({head, {{100, 186}, head.front()}});
    return make_drawing_in(TRAVEL, "Location pin", {pin, circle_points(100, 76, 20)}, {pin});
}

Drawing flag() {
    // The cloth's left edge runs along the pole at x = 52, from 30 to 98, so both have to move
    // together.
    const Stroke cloth{{52, 30}, {100, 20}, {150, 38}, {170, 32}, {170, 100}, {150, 106}, {100, 88}, {52, 98}, {52, 30}};
    return make_drawing_in(TRAVEL, "Flag", {{{52, 186}, {52, 22}}, cloth}, {cloth});
}

Drawing bicycle() {
    // The fill list is empty, so this drawing is lines alone. The frame's strokes share their
    // joints by repeating coordinates: the hubs (50, 136) and (150, 136) are the wheel centres,
    // and (82, 80), (130, 80) and (100, 136) each occur in two strokes or more.
    return make_drawing_in(TRAVEL, "Bicycle",
                           {
                               circle_points(50, 136, 34),
                               circle_points(150, 136, 34),
                               {{50, 136}, {82, 80}, {130, 80}, {150, 136}},
                               {{82, 80}, {100, 136}, {130, 80}},
                               {{50, 136}, {100, 136}},
                               {{76, 66}, {94, 66}},
                               {{124, 64}, {130, 80}},
                               {{118, 62}, {136, 60}},
                           },
                           {});
}

Drawing suitcase() {
    // The case spans 38 to 162 and 40 to 160. The handle and the straps start on its top edge, and
    // the straps end on its bottom edge. The wheels' tops are at 168 - 7 = 161, just below it.
    const Stroke case_outline = rounded_rect_stroke(38, 40, 124, 120, 14);
    return make_drawing_in(TRAVEL, "Suitcase",
                           {
                               {{78, 40}, {78, 22}, {122, 22}, {122, 40}},
                               case_outline,
                               {{70, 40}, {70, 160}},
                               {{130, 40}, {130, 160}},
                               circle_points(60, 168, 7),
                               circle_points(140, 168, 7),
                           },
                           {case_outline});
}

Drawing shop() {
    // The roof overhangs the front by 10 units on each side and its base at y = 74 lies 4 units
    // below the front's top at 70. In that strip the order of the fills decides which one is seen.
    const Stroke roof{{30, 74}, {100, 20}, {170, 74}, {30, 74}};
    const Stroke front{{40, 70}, {160, 70}, {160, 176}, {40, 176}, {40, 70}};
    // The front is filled first and the roof over it.
    return make_drawing_in(TRAVEL, "Shop",
                           {
                               roof,
                               front,
                               {{84, 120}, {116, 120}, {116, 176}, {84, 176}, {84, 120}},
                               {{52, 90}, {76, 90}, {76, 114}, {52, 114}, {52, 90}},
                               {{124, 90}, {148, 90}, {148, 114}, {124, 114}, {124, 90}},
                           },
                           {front, roof});
}

}  // namespace

void push_travel_drawings(std::vector<Drawing>& list) {
    list.push_back(car());
    list.push_back(airplane());
    list.push_back(sailboat());
    list.push_back(location_pin());
    list.push_back(flag());
    list.push_back(bicycle());
    list.push_back(suitcase());
    list.push_back(shop());
}

}  // namespace ovrane::library

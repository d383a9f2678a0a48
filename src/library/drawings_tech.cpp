// Tech: devices, connectivity and machines.
#include "library/drawing_sets.hpp"

#include <utility>

namespace ovrane::library {
namespace {

// Builds the "Tech" drawings and appends them in a fixed order to the caller's list. Each builder
// gives its strokes in pen order and then exactly one of them again as the filled part, such as a
// screen, a body or a head. That stroke is a named local, so that its line and its fill share the
// same points. The parts are placed by absolute coordinates, so those that touch depend on each
// other's numbers.
constexpr std::string_view TECH = "Tech";
// The casing spans 58 to 142 across and 18 to 182 down. The short line at y = 27 sits midway
// between its top and the screen's at 36, and the small circle fits between the screen's end at
// 156 and the casing's at 182.
Drawing phone() {
    const Stroke screen{{68, 36}, {132, 36}, {132, 156}, {68, 156}, {68, 36}};
    return make_drawing_in(TECH, "Phone",
                           {
                               rounded_rect_stroke(58, 18, 84, 164, 14),
                               screen,
                               circle_points(100, 168, 5),
                               {{90, 27}, {110, 27}},
                           },
                           {screen});
}

// The frame lies 8 units outside the screen on each side, 22 against 30 and 134 against 126, and
// the two legs start on its lower edge.
Drawing monitor() {
    const Stroke screen{{30, 30}, {170, 30}, {170, 126}, {30, 126}, {30, 30}};
    return make_drawing_in(TECH, "Monitor",
                           {
                               {{22, 22}, {178, 22}, {178, 134}, {22, 134}, {22, 22}},
                               screen,
                               {{90, 134}, {84, 166}},
                               {{110, 134}, {116, 166}},
                               {{62, 168}, {138, 168}},
                           },
                           {screen});
}

Drawing cloud_upload() {
    // The plain cloud's outline, a little smaller and lower.
    const Stroke cloud = cloud_outline(100, 110, 74, 42);
    // The shaft is listed from its lower end, so the pen moves the way the arrow points. It stops
    // at y = 88, 6 units short of the tip at 82, and the head's two wings lie 10.8 units either
    // side of x = 100.
    return make_drawing_in(TECH, "Cloud upload",
                           {
                               cloud,
                               {{100, 140}, {100, 88}},
                               {{110.8f, 100}, {100, 82}, {89.2f, 100}},
                           },
                           {cloud});
}

Drawing wifi() {
    const Stroke dot = circle_points(100, 152, 8);
    // The arcs share one centre and shrink by 28 units from 90 to 62 to 34, drawn from the outside
    // in. The range 225 to 315 is 45 degrees either side of straight up, because 270 points to the
    // top when y grows downwards.
    return make_drawing_in(TECH, "Wi-Fi",
                           {
                               arc_points(100, 150, 90, 90, 225, 315),
                               arc_points(100, 150, 62, 62, 225, 315),
                               arc_points(100, 150, 34, 34, 225, 315),
                               dot,
                           },
                           {dot});
}

Drawing padlock() {
    // The body's top edge, y = 92, is also the centre line of the shackle's arc, so the half
    // ellipse ends on it at x = 64 and 136. The keyhole's slot starts at 136, where its circle of
    // radius 10 round y = 126 ends.
    const Stroke body = rounded_rect_stroke(48, 92, 104, 84, 10);
    return make_drawing_in(TECH, "Padlock",
                           {
                               arc_points(100, 92, 36, 44, 180, 360),
                               body,
                               circle_points(100, 126, 10),
                               {{100, 136}, {100, 156}},
                           },
                           {body});
}

Drawing battery() {
    // The charge sits 10 units inside the case, which spans 30 to 160 and 70 to 130. Its right
    // edge at 110 sets the level shown; beyond 118 the fill would run under the bolt.
    const Stroke charge{{40, 80}, {110, 80}, {110, 120}, {40, 120}, {40, 80}};
    return make_drawing_in(TECH, "Battery",
                           {
                               rounded_rect_stroke(30, 70, 130, 60, 8),
                               {{160, 86}, {172, 86}, {172, 114}, {160, 114}, {160, 86}},
                               charge,
                               {{128, 82}, {118, 102}, {132, 100}, {122, 120}},
                           },
                           {charge});
}

Drawing robot() {
    // The head ends at y = 40 + 76 = 116, leaving 4 units before the body at 120. The antenna
    // starts on its top edge at y = 40, and the arms start on the body's sides at x = 62 and 138.
    const Stroke head = rounded_rect_stroke(50, 40, 100, 76, 16);
    return make_drawing_in(TECH, "Robot",
                           {
                               {{100, 40}, {100, 20}},
                               circle_points(100, 16, 6),
                               head,
                               circle_points(78, 74, 10),
                               circle_points(122, 74, 10),
                               {{80, 100}, {120, 100}},
                               {{62, 120}, {138, 120}, {138, 176}, {62, 176}, {62, 120}},
                               {{62, 140}, {40, 160}},
                               {{138, 140}, {160, 160}},
                           },
                           {head});
}

Drawing chat() {
    // The answer overlaps the first bubble's lower right corner, x from 70 to 130 and y from 92 to
    // 100. Each tail is an open stroke with both ends on its bubble's lower edge, 100 for the
    // first and 158 for the answer, so no line is repeated there.
    const Stroke answer = rounded_rect_stroke(70, 92, 110, 66, 16);
    return make_drawing_in(TECH, "Chat",
                           {
                               rounded_rect_stroke(20, 30, 110, 70, 16),
                               {{44, 100}, {36, 124}, {66, 100}},
                               answer,
                               {{150, 158}, {160, 180}, {132, 158}},
                               {{40, 58}, {110, 58}},
                               {{40, 76}, {90, 76}},
                           },
                           {answer});
}

Drawing globe() {
    const Stroke outline = circle_points(100, 100, 74);
    // The inner ellipse has the circle's full half height of 74, so it touches the top and bottom.
    // The two arcs bend towards the middle line: the upper is lowest at 30 + 30 = 60 and the lower
    // highest at 170 - 30 = 140, both 40 units from it.
    return make_drawing_in(TECH, "Globe",
                           {
                               outline,
                               ellipse_loop_points(100, 100, 30, 74),
                               {{26, 100}, {174, 100}},
                               arc_points(100, 30, 66, 30, 25, 155),
                               arc_points(100, 170, 66, 30, 205, 335),
                           },
                           {outline});
}

}  // namespace

void push_tech_drawings(std::vector<Drawing>& list) {
    list.push_back(phone());
    list.push_back(monitor());
    list.push_back(cloud_upload());
    list.push_back(wifi());
    list.push_back(padlock());
    list.push_back(battery());
    list.push_back(robot());
    list.push_back(chat());
    list.push_back(globe());
}

}  // namespace ovrane::library

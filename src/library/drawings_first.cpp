// The general-purpose icons that open the catalogue. Their categories come
// from their names, except the sun's.
#include "library/drawing_sets.hpp"

#include <cmath>

namespace ovrane::library {
namespace {

// A two-point stroke along the ray at `degrees` about a centre.
Stroke ray(float cx, float cy, float degrees, float from, float to) {
    // The argument orders differ: this function takes the angle before the two radii, while
    // point_at takes the radius before the angle. Both are floats, so a swap would compile without
    // complaint.
    return {point_at(cx, cy, from, degrees), point_at(cx, cy, to, degrees)};
}

// The glass is used twice, as the first stroke and as the fill, so the painted area always matches
// its outline.
Drawing light_bulb() {
    // The arc runs from 125 up to 415 degrees, a sweep of 290 that passes 270, the top. Its end is
    // the same direction as 55 degrees, but is written as 415 so that the angle keeps rising the
    // long way round. The 70 degrees left open at the bottom are bridged by the straight lines to
    // the neck at y 140.
    const Stroke glass = joined({{{78, 140}}, arc_points(100, 82, 50, 50, 125, 415), {{122, 140}, {78, 140}}});
    std::vector<Stroke> strokes{
        glass,
        {{88, 138}, {90, 100}, {96, 112}, {100, 98}, {104, 112}, {110, 100}, {112, 138}},
        {{80, 140}, {120, 140}, {120, 164}, {80, 164}, {80, 140}},
        {{80, 148}, {120, 148}},
        {{80, 156}, {120, 156}},
        {{90, 164}, {94, 172}, {106, 172}, {110, 164}},
    };
    // The five angles are 35 degrees apart and centred on 270, straight up. Starting at radius 62
    // leaves 12 units between each ray and the glass of radius 50.
    for (float angle : {200.0f, 235.0f, 270.0f, 305.0f, 340.0f}) {
        strokes.push_back(ray(100, 82, angle, 62, 82));
    }
    // The vector holds its own copy of the glass, so moving it away leaves the local one intact
    // for the fill.
    return make_drawing("Light bulb", std::move(strokes), {glass});
}

// The roof overhangs the walls by ten units on each side, and its base at y 100 lies five below
// their top, so the two fills overlap without a gap. The chimney's feet follow the roof's slope,
// which falls 62 over 65 units: at x 128 it is at about y 65 and at x 142 at y 78.
Drawing house() {
    const Stroke walls{{45, 95}, {155, 95}, {155, 180}, {45, 180}, {45, 95}};
    const Stroke roof{{35, 100}, {100, 38}, {165, 100}, {35, 100}};
    return make_drawing("House",
                        {
                            walls,
                            roof,
                            {{128, 64}, {128, 44}, {142, 44}, {142, 78}},
                            {{88, 132}, {114, 132}, {114, 180}, {88, 180}, {88, 132}},
                            {{56, 112}, {80, 112}, {80, 136}, {56, 136}, {56, 112}},
                            {{68, 112}, {68, 136}},
                            {{56, 124}, {80, 124}},
                            {{124, 112}, {144, 112}, {144, 132}, {124, 132}, {124, 112}},
                        },
                        {walls, roof});
}

Drawing tree() {
    // A crown of fourteen bumps.
    Stroke crown;
    // The bound is inclusive: 97 points for 96 steps, the last falling on the first to close the
    // crown.
    for (int i = 0; i <= 96; ++i) {
        const float t = radians(-90.0f + 360.0f * static_cast<float>(i) / 96.0f);
        // The absolute value folds each of the seven sine waves into two bumps. The radius stays
        // between 58 and 65 and is at its largest at the very top, where the point is (100, 82 -
        // 0.9 * 65), so y 23.5.
        const float r = 58.0f + 7.0f * std::fabs(std::sin(7.0f * t));
        crown.push_back({100.0f + r * std::cos(t), 82.0f + 0.9f * r * std::sin(t)});
    }
    return make_drawing("Tree",
                        {
                            {{86, 188}, {91, 132}},
                            {{114, 188}, {109, 132}},
                            {{70, 188}, {130, 188}},
                            crown,
                            {{100, 150}, {118, 120}},
                        },
                        {crown});
}

// The trunk starts at y 62, the head's lowest point (42 + 20), and ends at y 128, where the legs
// branch. The smile runs from 20 to 160 degrees, which is the lower half because y grows
// downwards.
Drawing person() {
    const Stroke head = circle_points(100, 42, 20);
    return make_drawing("Person",
                        {
                            head,
                            {{100, 62}, {100, 128}},
                            {{64, 112}, {100, 82}, {136, 112}},
                            {{74, 186}, {100, 128}, {126, 186}},
                            arc_points(100, 44, 10, 7, 20, 160),
                        },
                        {head});
}

// The rain starts at y 165. The cloud's lowest bumps reach about y 152, so roughly 13 units stay
// clear between them; a larger vertical radius would eat into that.
Drawing cloud() {
    const Stroke outline = cloud_outline(100, 105, 78, 44);
    return make_drawing("Cloud",
                        {
                            outline,
                            {{60, 165}, {55, 180}},
                            {{95, 165}, {90, 182}},
                            {{130, 165}, {125, 180}},
                        },
                        {outline});
}

Drawing sun() {
    const Stroke disc = circle_points(100, 100, 40);
    std::vector<Stroke> strokes{disc};
    for (int k = 0; k < 12; ++k) {
        // Twelve rays at 30 degree steps make a full turn. They start at radius 52, twelve units
        // outside the disc.
        strokes.push_back(ray(100, 100, 30.0f * static_cast<float>(k), 52, 80));
    }
    return make_drawing_in("Nature", "Sun", std::move(strokes), {disc});
}

Drawing star() {
    const Stroke outline = star_points(100, 108, 84, 36);
    return make_drawing("Star", {outline}, {outline});
}

// A parametric curve sampled every five degrees. It starts at the notch between the lobes, reaches
// the lower tip after half a turn and comes back to the notch.
Drawing heart() {
    Stroke outline;
    for (int i = 0; i <= 72; ++i) {
        const float t = radians(360.0f * static_cast<float>(i) / 72.0f);
        const float s = std::sin(t);
        // The formula has y growing upwards. It gives 13 - 5 - 2 - 1 = 5 at the start and -13 - 5
        // + 2 - 1 = -17 at half a turn.
        const float y = 13.0f * std::cos(t) - 5.0f * std::cos(2.0f * t) - 2.0f * std::cos(3.0f * t) -
                        std::cos(4.0f * t);
        // Subtracting y turns the heart the right way up for a y axis that grows downwards: the
        // notch lands at 96 - 25 = 71 and the tip at 96 + 85 = 181. The cubed sine reaches 1 at
        // the sides, so x runs from 20 to 180.
        outline.push_back({100.0f + 5.0f * 16.0f * s * s * s, 96.0f - 5.0f * y});
    }
    return make_drawing("Heart", {outline}, {outline});
}

// The outline is one stroke, but the fill is two pieces, the shaft's rectangle and the head's
// triangle. Their corners are written out separately, so a change to the shape has to be made in
// both lists.
Drawing arrow() {
    // The shaft fill reaches two units under the head so no seam shows.
    return make_drawing("Arrow",
                        {{{18, 86}, {128, 86}, {128, 58}, {186, 100}, {128, 142}, {128, 114}, {18, 114}, {18, 86}}},
                        {
                            {{18, 86}, {130, 86}, {130, 114}, {18, 114}, {18, 86}},
                            {{128, 58}, {186, 100}, {128, 142}},
                        });
}

// The tail's ends lie on the bubble's bottom edge, y 30 + 100 = 130. They have to stay between x
// 44 and x 156, since the rounded corners take up 22 units at each end of that edge.
Drawing speech_bubble() {
    const Stroke bubble = rounded_rect_stroke(22, 30, 156, 100, 22);
    const Stroke tail{{62, 130}, {48, 172}, {94, 130}};
    return make_drawing("Speech bubble",
                        {
                            bubble,
                            tail,
                            {{55, 70}, {145, 70}},
                            {{55, 92}, {120, 92}},
                        },
                        {bubble, tail});
}

// The bars stand on the axis at y 175 with heights of 50, 83 and 120. Each is 26 wide with 18
// between them. The trend line passes above the tops, and its arrowhead is a separate stroke.
Drawing bar_chart() {
    const Stroke low{{48, 125}, {74, 125}, {74, 175}, {48, 175}, {48, 125}};
    const Stroke middle{{92, 92}, {118, 92}, {118, 175}, {92, 175}, {92, 92}};
    const Stroke high{{136, 55}, {162, 55}, {162, 175}, {136, 175}, {136, 55}};
    return make_drawing("Bar chart",
                        {
                            {{28, 25}, {28, 175}, {182, 175}},
                            low,
                            middle,
                            high,
                            {{40, 112}, {105, 74}, {165, 34}},
                            {{148, 34}, {168, 32}, {162, 51}},
                        },
                        {low, middle, high});
}

// The dial is filled as a whole, while the ticks and hands are lines only.
Drawing clock() {
    const Stroke face = circle_points(100, 100, 76);
    std::vector<Stroke> strokes{face};
    for (int k = 0; k < 12; ++k) {
        // Longer ticks at the quarters.
        const float inner = k % 3 == 0 ? 58.0f : 64.0f;
        // Step 0 points right and step 3 points down, so the multiples of three are the quarters.
        // Their ticks are 12 long and the others 6, and both kinds end six units short of the rim.
        strokes.push_back(ray(100, 100, 30.0f * static_cast<float>(k), inner, 70));
    }
    // One stroke makes both hands by bending at the centre, the first 48 long and the second about
    // 40.
    strokes.push_back({{100, 52}, {100, 100}, {136, 118}});
    return make_drawing("Clock", std::move(strokes), {face});
}

// Ten teeth at 36 degree steps, joined by straight lines between an inner radius of 62 and an
// outer one of 82.
Drawing gear() {
    Stroke teeth;
    for (int k = 0; k < 10; ++k) {
        const float a = 36.0f * static_cast<float>(k);
        // Each tooth adds four points: foot, tip, tip, foot. For the first one they are at -90,
        // -84.6, -73.8 and -68.4 degrees; the next foot is at -54, which leaves a gap of 14.4
        // degrees between teeth. The order matters, as the outline is drawn through the points as
        // they stand.
        teeth.push_back(point_at(100, 100, 62, a - 90.0f));
        teeth.push_back(point_at(100, 100, 82, a - 90.0f + 5.4f));
        teeth.push_back(point_at(100, 100, 82, a - 90.0f + 16.2f));
        teeth.push_back(point_at(100, 100, 62, a - 90.0f + 21.6f));
    }
    // Repeats the first point to close the outline. The argument refers into the same vector,
    // which push_back has to handle even when it reallocates.
    teeth.push_back(teeth.front());
    // The hub is drawn but not cut out of the fill, which covers the whole toothed shape.
    return make_drawing("Gear", {teeth, circle_points(100, 100, 24)}, {teeth});
}

// The body is symmetric about x 100: the arc centres at 122 and 78 with a radius of 38 put the
// walls at x 84 and x 116. Each fin starts and ends on its wall, at y 116 and y 150, and the flame
// begins six units below the base.
Drawing rocket() {
    // The two nose arcs cross just below the tip.
    const Stroke body = joined({
        {{84, 150}, {84, 72}},
        arc_points(122, 72, 38, 50, 180, 237),
        arc_points(78, 72, 38, 50, 303, 360),
        {{116, 150}, {84, 150}},
    });
    const Stroke left_fin{{84, 116}, {62, 158}, {84, 150}};
    const Stroke right_fin{{116, 116}, {138, 158}, {116, 150}};
    return make_drawing("Rocket",
                        {
                            body,
                            circle_points(100, 88, 11),
                            left_fin,
                            right_fin,
                            {{90, 156}, {100, 188}, {110, 156}},
                        },
                        {body, left_fin, right_fin});
}

Drawing checkmark() {
    const Stroke ring = circle_points(100, 100, 76);
    return make_drawing("Checkmark", {ring, {{62, 102}, {90, 132}, {142, 70}}}, {ring});
}

// The rings shrink by 26 each time, from 76 to 24, and only the outermost is filled. The arrow
// runs from the centre up the diagonal and well past the rim; the two short strokes beside its far
// end are parallel to it.
Drawing target() {
    const Stroke outer = circle_points(100, 100, 76);
    return make_drawing("Target",
                        {
                            outer,
                            circle_points(100, 100, 50),
                            circle_points(100, 100, 24),
                            {{100, 100}, {180, 20}},
                            {{168, 20}, {180, 20}, {180, 32}},
                            {{160, 22}, {172, 10}},
                            {{178, 40}, {190, 28}},
                        },
                        {outer});
}

// The filled screen is inset by eight units on all four sides of its frame. The keyboard part
// starts at y 126, four below the frame.
Drawing laptop() {
    const Stroke screen{{52, 52}, {148, 52}, {148, 114}, {52, 114}, {52, 52}};
    return make_drawing("Laptop",
                        {
                            {{44, 44}, {156, 44}, {156, 122}, {44, 122}, {44, 44}},
                            screen,
                            {{28, 126}, {172, 126}, {188, 152}, {12, 152}, {28, 126}},
                            {{86, 140}, {114, 140}},
                        },
                        {screen});
}

// The handle's open end faces the lens. Its corners (126, 116) and (116, 126) are 42 and 32 units
// from the centre along the axes, a distance of about 52.8, so they sit just outside the rim of
// radius 52.
Drawing magnifier() {
    const Stroke lens = circle_points(84, 84, 52);
    return make_drawing("Magnifier",
                        {
                            lens,
                            arc_points(84, 84, 36, 36, 200, 260),
                            {{126, 116}, {176, 166}, {166, 176}, {116, 126}},
                        },
                        {lens});
}

// The flap's line is at about y 93 where x is 80 or 120. The two lower folds end there at y 96, so
// they stop just under the flap and do not cross it.
Drawing envelope() {
    const Stroke outline{{24, 52}, {176, 52}, {176, 152}, {24, 152}, {24, 52}};
    return make_drawing("Envelope",
                        {
                            outline,
                            {{24, 52}, {100, 108}, {176, 52}},
                            {{24, 152}, {80, 96}},
                            {{176, 152}, {120, 96}},
                        },
                        {outline});
}

// The bowl's arc has its lowest point at 80 + 32 = 112, which is where the two stem lines start.
// The handles are half circles centred on the cup's top corners' x values, 58 and 142, bulging
// away from the cup.
Drawing trophy() {
    // The cup's arc starts on the corner before it, which so stands twice.
    const Stroke cup = joined({
        {{58, 34}, {142, 34}, {138, 80}},
        arc_points(100, 80, 38, 32, 0, 180),
        {{58, 34}},
    });
    return make_drawing("Trophy",
                        {
                            cup,
                            arc_points(58, 62, 22, 22, 90, 270),
                            arc_points(142, 62, 22, 22, -90, 90),
                            {{94, 112}, {94, 142}},
                            {{106, 112}, {106, 142}},
                            {{68, 142}, {132, 142}, {132, 164}, {68, 164}, {68, 142}},
                        },
                        {cup});
}

Drawing coin() {
    const Stroke rim = circle_points(100, 100, 72);
    // The S of the currency sign: one full sine wave down the middle.
    Stroke letter;
    for (int i = 0; i <= 40; ++i) {
        const float s = static_cast<float>(i) / 40.0f;
        // The minus sign makes it an S and not its mirror image: a quarter of the way down the
        // curve is at (78, 84), to the left, and at three quarters at (122, 116), to the right. It
        // spans y 68 to 132, and the upright bar reaches 12 further at both ends.
        letter.push_back({100.0f - 22.0f * std::sin(radians(360.0f * s)), 68.0f + 64.0f * s});
    }
    return make_drawing("Coin",
                        {
                            rim,
                            circle_points(100, 100, 58),
                            letter,
                            {{100, 56}, {100, 144}},
                        },
                        {rim});
}

}  // namespace

// Defined outside the unnamed namespace, so other files can link to it, unlike the builders above.
// The result is a closed stroke of 121 points starting at the top.
Stroke cloud_outline(float cx, float cy, float rx, float ry) {
    Stroke outline;
    // 120 steps plus the closing point, so the loop never has to reallocate.
    outline.reserve(121);
    for (int i = 0; i <= 120; ++i) {
        const float t = radians(-90.0f + 360.0f * static_cast<float>(i) / 120.0f);
        // The absolute cosine gives ten bumps a turn and a factor between 1 and 1.13. The radii
        // are therefore the dents, not the outer limit: with a horizontal radius of 78 the sides
        // reach 78 * 1.13, about 88 from the centre, and callers have to leave room for that.
        const float k = 1.0f + 0.13f * std::fabs(std::cos(5.0f * t));
        outline.push_back({cx + rx * k * std::cos(t), cy + ry * k * std::sin(t)});
    }
    return outline;
}

// Appends 21 drawings in the order of the calls. Because it only adds at the end, it has to run
// before the other push functions for these icons to come first.
void push_first_drawings(std::vector<Drawing>& list) {
    list.push_back(light_bulb());
    list.push_back(house());
    list.push_back(tree());
    list.push_back(person());
    list.push_back(cloud());
    list.push_back(sun());
    list.push_back(star());
    list.push_back(heart());
    list.push_back(arrow());
    list.push_back(speech_bubble());
    list.push_back(bar_chart());
    list.push_back(clock());
    list.push_back(gear());
    list.push_back(rocket());
    list.push_back(checkmark());
    list.push_back(target());
    list.push_back(laptop());
    list.push_back(magnifier());
    list.push_back(envelope());
    list.push_back(trophy());
    list.push_back(coin());
}

}  // namespace ovrane::library

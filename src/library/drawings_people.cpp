// People: standing figures built on one shared figure, a team, faces built on
// one shared face, and a thumbs-up.
#include "library/drawing_sets.hpp"

#include <utility>

namespace ovrane::library {

// Builds the "People" drawings and appends them to the caller's list, where existing entries stay
// untouched. Four standing figures go through one function that adds head, torso and legs around
// the arms and extras it is given, and three faces go through another that needs just a mouth. The
// team and the thumbs-up share neither frame, so they build their own strokes and return a drawing
// for the caller to push. Strokes are listed in the order the pen takes them, while a separate
// list says which outlines are filled, the first lying lowest.
void push_people_drawing(std::vector<Drawing>& list, std::string_view name, std::vector<Stroke> arms,
                         std::vector<Stroke> extras) {
    // The circle ends at y = 40 + 18 = 58, which is where the torso line starts; move or resize
    // the head and that line has to follow.
    const Stroke head = circle_points(100, 40, 18);
    std::vector<Stroke> strokes{head, {{100, 58}, {100, 125}}};
    // The arms were passed by value, so their points can be moved out. With no arms the figure is
    // simply head, torso and legs.
    for (Stroke& arm : arms) {
        strokes.push_back(std::move(arm));
    }
    // The legs always follow the arms, before any extras.
    strokes.push_back({{76, 185}, {100, 125}, {124, 185}});
    for (Stroke& extra : extras) {
        strokes.push_back(std::move(extra));
    }
    // The head was copied into the strokes rather than moved, because it is needed again here as
    // the one filled outline.
    list.push_back(make_drawing_in("People", name, std::move(strokes), {head}));
}

// The face circle spans 24 to 176 both ways, with the eyes 28 units either side of its middle. The
// mouth is drawn last and never filled, so an open arc and a closed circle both work.
void push_face_drawing(std::vector<Drawing>& list, std::string_view name, Stroke mouth) {
    const Stroke face = circle_points(100, 100, 76);
    list.push_back(make_drawing_in("People", name,
                                   {face, circle_points(72, 82, 7), circle_points(128, 82, 7), std::move(mouth)},
                                   {face}));
}

namespace {

// The second arm ends at the hand (146, 22), which is also the centre of the arc. Angles run
// clockwise on screen because y grows downwards, so -60 to 20 puts the motion mark to the right of
// the hand.
void waving_person(std::vector<Drawing>& list) {
    push_people_drawing(list, "Waving person",
                        {{{100, 80}, {72, 112}}, {{100, 80}, {134, 56}, {146, 22}}},
                        {arc_points(146, 22, 14, 14, -60, 20)});
}

void pointing_person(std::vector<Drawing>& list) {
    push_people_drawing(list, "Pointing person",
                        {{{100, 80}, {168, 78}}, {{100, 82}, {80, 102}, {96, 118}}},
                        {{{174, 84}, {184, 78}, {174, 72}}});
}

void thinking_person(std::vector<Drawing>& list) {
    // The largest thought bubble reaches above the box.
    push_people_drawing(list, "Thinking person",
                        {{{100, 80}, {78, 104}, {92, 62}}, {{100, 80}, {124, 110}}},
                        {
                            circle_points(140, 22, 5),
                            circle_points(158, 12, 7),
                            ellipse_loop_points(180, 0, 16, 10, 0, -90, 30),
                        });
}

void celebrating_person(std::vector<Drawing>& list) {
    push_people_drawing(list, "Celebrating person",
                        {{{100, 80}, {66, 40}}, {{100, 80}, {134, 40}}},
                        {star_points(46, 22, 12, 5), star_points(158, 20, 10, 4)});
}

Drawing team() {
    std::vector<Stroke> strokes;
    std::vector<Stroke> heads;
    // The middle figure full size, the two beside it smaller.
    for (auto [cx, s] : {std::pair{50.0f, 0.8f}, std::pair{100.0f, 1.0f}, std::pair{150.0f, 0.8f}}) {
        // Head and neck share the scale: the circle's lowest point is 70 - 30s + 14s = 70 - 16s,
        // exactly the neck. For s = 0.8 the centre is at 46, the radius 11.2 and the neck at 57.2.
        const Stroke head = circle_points(cx, 70.0f - 30.0f * s, 14.0f * s);
        const float neck = 70.0f - 16.0f * s;
        const float hips = neck + 60.0f * s;
        strokes.push_back(head);
        strokes.push_back({{cx, neck}, {cx, hips}});
        strokes.push_back({{cx - 20.0f * s, neck + 40.0f * s}, {cx, neck + 15.0f * s}, {cx + 20.0f * s, neck + 40.0f * s}});
        // The feet stay at y = 180 whatever the scale, so the three figures stand on one ground
        // line and differ in height at the top.
        strokes.push_back({{cx - 16.0f * s, 180.0f}, {cx, hips}, {cx + 16.0f * s, 180.0f}});
        heads.push_back(head);
    }
    return make_drawing_in("People", "Team", std::move(strokes), std::move(heads));
}

Drawing thumbs_up() {
    // The radius 14 is half the width 28, which rounds the ends into half circles. The thumb
    // reaches down to 28 + 74 = 102, ten units into the fist that starts at 92, so the fill order
    // shows there.
    const Stroke thumb = rounded_rect_stroke(70, 28, 28, 74, 14);
    const Stroke fist = rounded_rect_stroke(62, 92, 76, 78, 16);
    // The fist is filled first so the thumb's fill lies over it.
    return make_drawing_in("People", "Thumbs up",
                           {
                               thumb,
                               fist,
                               {{62, 118}, {118, 118}},
                               {{62, 144}, {118, 144}},
                               {{138, 98}, {160, 98}, {160, 166}, {138, 166}, {138, 98}},
                           },
                           {fist, thumb});
}

}  // namespace

void push_people_drawings(std::vector<Drawing>& list) {
    waving_person(list);
    pointing_person(list);
    thinking_person(list);
    celebrating_person(list);
    list.push_back(team());
    // With y downwards, 20 to 160 degrees is the lower part of the ellipse, a smile lowest at 105
    // + 34 = 139. The sad mouth takes 205 to 335, the upper part, highest at 160 - 28 = 132.
    push_face_drawing(list, "Happy face", arc_points(100, 105, 42, 34, 20, 160));
    push_face_drawing(list, "Sad face", arc_points(100, 160, 36, 28, 205, 335));
    push_face_drawing(list, "Surprised face", circle_points(100, 135, 14));
    list.push_back(thumbs_up());
}

}  // namespace ovrane::library

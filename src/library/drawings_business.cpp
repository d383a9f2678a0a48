// Business: office things, charts and money.
#include "library/drawing_sets.hpp"

#include <utility>

namespace ovrane::library {
namespace {

// Shared by the drawings below, so renaming the category here moves the whole group at once. The
// view points at a string literal, which lives for the whole program run.
constexpr std::string_view BUSINESS = "Business";

// The handle's two feet stand on the case's top edge at y 66, and the belt line at y 106 runs from
// side to side. The clasp spans y 98 to 114, eight units either side of the belt, so the three
// have to move together.
Drawing briefcase() {
    // The arguments are left, top, width, height and corner radius, so the right edge is 28 + 144
    // = 172 and the bottom is 66 + 100 = 166. The belt's ends repeat 28 and 172 by hand.
    const Stroke case_outline = rounded_rect_stroke(28, 66, 144, 100, 10);
    return make_drawing_in(BUSINESS, "Briefcase",
                           {
                               case_outline,
                               {{78, 66}, {78, 46}, {122, 46}, {122, 66}},
                               {{28, 106}, {172, 106}},
                               {{90, 98}, {110, 98}, {110, 114}, {90, 114}, {90, 98}},
                           },
                           {case_outline});
}

// Three spokes cut the disc into equal slices of 120 degrees. With y growing downwards, -90
// degrees is the top and 30 degrees is lower right: 100 + 76 * cos 30 = 165.8 and 100 + 76 * sin
// 30 = 138. The third spoke mirrors the second, 100 - 65.8 = 34.2.
Drawing pie_chart() {
    // Only one slice, from the top to 30 degrees, is filled.
    const Stroke slice = joined({{{100, 100}}, arc_points(100, 100, 76, 76, -90, 30), {{100, 100}}});
    return make_drawing_in(BUSINESS, "Pie chart",
                           {
                               circle_points(100, 100, 76),
                               {{100, 100}, {100, 24}},
                               {{100, 100}, {165.8f, 138}},
                               {{100, 100}, {34.2f, 138}},
                           },
                           {slice});
}

// The markers and the arrowhead are appended to the axes and the curve, so the strokes are
// gathered in a vector first and then moved into the drawing. There is no closed area to fill,
// hence the empty last argument.
Drawing line_graph() {
    std::vector<Stroke> strokes{
        {{28, 25}, {28, 175}, {182, 175}},
        {{40, 150}, {75, 115}, {105, 130}, {140, 80}, {170, 55}},
    };
    // These five points repeat the corners of the curve above. Moving one there without moving it
    // here leaves its marker off the line.
    for (Point marker : {Point{40, 150}, Point{75, 115}, Point{105, 130}, Point{140, 80}, Point{170, 55}}) {
        strokes.push_back(circle_points(marker.x, marker.y, 5));
    }
    // The head sits on the extension of the last segment, whose direction is (30, -25).
    strokes.push_back(open_arrowhead({176, 50}, 14, unit_vector(30, -25)));
    return make_drawing_in(BUSINESS, "Line graph", std::move(strokes), {});
}

// The currency sign's S is three curves that share their end points (86, 116) and (114, 140), so
// it reads as one line. The neck is left open below, its ends at y 78 meeting the top of the bag,
// where the ellipse's edge is at about y 79 for x 78 and 122.
Drawing money_bag() {
    const Stroke bag = ellipse_loop_points(100, 128, 62, 52, 0, -90);
    return make_drawing_in(BUSINESS, "Money bag",
                           {
                               bag,
                               {{78, 78}, {86, 62}, {70, 40}, {100, 50}, {130, 40}, {114, 62}, {122, 78}},
                               {{80, 70}, {120, 70}},
                               quadratic_curve_points({116, 112}, {96, 98}, {86, 116}),
                               quadratic_curve_points({86, 116}, {100, 130}, {114, 140}),
                               quadratic_curve_points({114, 140}, {104, 156}, {84, 144}),
                               {{100, 100}, {100, 158}},
                           },
                           {bag});
}

Drawing calendar() {
    return make_drawing_in(BUSINESS, "Calendar",
                           {
                               {{34, 46}, {166, 46}, {166, 168}, {34, 168}, {34, 46}},
                               {{34, 76}, {166, 76}},
                               {{66, 34}, {66, 56}},
                               {{134, 34}, {134, 56}},
                               {{34, 106}, {166, 106}},
                               {{34, 136}, {166, 136}},
                               {{67, 76}, {67, 168}},
                               {{100, 76}, {100, 168}},
                               {{133, 76}, {133, 168}},
                               {{108, 120}, {116, 130}, {128, 112}},
                           },
                           {{{34, 46}, {166, 46}, {166, 76}, {34, 76}, {34, 46}}});
}

// The page outline cuts its top right corner from (128, 24) to (154, 50), and the second stroke
// draws the fold by turning at (128, 50). The fold has to start and end on the two ends of that
// cut.
Drawing document() {
    const Stroke page{{50, 24}, {128, 24}, {154, 50}, {154, 176}, {50, 176}, {50, 24}};
    return make_drawing_in(BUSINESS, "Document",
                           {
                               page,
                               {{128, 24}, {128, 50}, {154, 50}},
                               {{66, 74}, {138, 74}},
                               {{66, 96}, {138, 96}},
                               {{66, 118}, {138, 118}},
                               {{66, 140}, {110, 140}},
                           },
                           {page});
}

// The three bars stand on a common base at y 110 and are 30, 48 and 66 high, each 18 taller than
// the one before. Their width is 18 and the gap between them 12. The legs start on the board's
// lower edge at y 124.
Drawing presentation() {
    const Stroke board{{28, 28}, {172, 28}, {172, 124}, {28, 124}, {28, 28}};
    return make_drawing_in(BUSINESS, "Presentation",
                           {
                               board,
                               {{70, 124}, {54, 182}},
                               {{130, 124}, {146, 182}},
                               {{100, 124}, {100, 168}},
                               {{52, 80}, {70, 80}, {70, 110}, {52, 110}, {52, 80}},
                               {{82, 62}, {100, 62}, {100, 110}, {82, 110}, {82, 62}},
                               {{112, 44}, {130, 44}, {130, 110}, {112, 110}, {112, 44}},
                               {{140, 50}, {158, 50}},
                               {{140, 64}, {158, 64}},
                           },
                           {board});
}

// The bell's arc is centred on the horn's mouth at x 132 with a vertical radius of 54, so it
// starts at (132, 46) and ends at (132, 154), exactly the mouth's corners. Both ends of the grip
// lie a little inside the horn's lower edge, so no gap opens there. The outer sound lines mirror
// each other about y 100.
Drawing megaphone() {
    const Stroke horn{{46, 82}, {132, 46}, {132, 154}, {46, 118}, {46, 82}};
    return make_drawing_in(BUSINESS, "Megaphone",
                           {
                               horn,
                               {{26, 80}, {46, 80}, {46, 120}, {26, 120}, {26, 80}},
                               arc_points(132, 100, 12, 54, -90, 90),
                               {{66, 124}, {76, 166}, {94, 160}, {86, 128}},
                               {{158, 78}, {180, 64}},
                               {{162, 100}, {188, 100}},
                               {{158, 122}, {180, 136}},
                           },
                           {horn});
}

// Both glass walls pass through the neck at (100, 100). The sand is two triangles whose tips stop
// at y 98 and y 104, which keeps them apart at the neck, and their sloping sides stay just inside
// the walls.
Drawing hourglass() {
    return make_drawing_in(BUSINESS, "Hourglass",
                           {
                               {{52, 24}, {148, 24}},
                               {{52, 176}, {148, 176}},
                               {{62, 24}, {62, 40}, {100, 100}, {62, 160}, {62, 176}},
                               {{138, 24}, {138, 40}, {100, 100}, {138, 160}, {138, 176}},
                           },
                           {
                               {{62, 34}, {138, 34}, {100, 98}, {62, 34}},
                               {{100, 104}, {138, 166}, {62, 166}, {100, 104}},
                           });
}

// The frame's line passes through (64, 120), the basket's lower left corner, which ties the two
// together. The wheels' tops are at 162 - 12 = 150, eight units under the rail at y 142.
Drawing shopping_cart() {
    const Stroke basket{{50, 60}, {172, 60}, {156, 120}, {64, 120}, {50, 60}};
    return make_drawing_in(BUSINESS, "Shopping cart",
                           {
                               {{18, 38}, {42, 38}, {64, 120}, {70, 142}, {160, 142}},
                               basket,
                               circle_points(82, 162, 12),
                               circle_points(146, 162, 12),
                           },
                           {basket});
}

// The hole sits on the tag's axis of symmetry, y 100, level with the point at the left. It is a
// line only: the fill list holds the whole tag and does not cut the hole out.
Drawing price_tag() {
    const Stroke tag{{30, 100}, {80, 40}, {170, 40}, {170, 160}, {80, 160}, {30, 100}};
    return make_drawing_in(BUSINESS, "Price tag",
                           {
                               tag,
                               circle_points(70, 100, 9),
                               {{104, 82}, {146, 82}},
                               {{104, 118}, {134, 118}},
                           },
                           {tag});
}

}  // namespace

// Appends eleven drawings in the order of the calls and leaves earlier entries in place. The
// builders are local to this file, so a new one reaches the list only through a line here. Growing
// the vector can move its elements, so callers must not hold references into it across this call.
void push_business_drawings(std::vector<Drawing>& list) {
    list.push_back(briefcase());
    list.push_back(pie_chart());
    list.push_back(line_graph());
    list.push_back(money_bag());
    list.push_back(calendar());
    list.push_back(document());
    list.push_back(presentation());
    list.push_back(megaphone());
    list.push_back(hourglass());
    list.push_back(shopping_cart());
    list.push_back(price_tag());
}

}  // namespace ovrane::library

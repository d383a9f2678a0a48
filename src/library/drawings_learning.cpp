// Learning: school, science and questions.
#include "library/drawing_sets.hpp"

#include <cmath>
#include <numbers>
#include <utility>

namespace ovrane::library {
namespace {

constexpr std::string_view LEARNING = "Learning";
constexpr float PI = std::numbers::pi_v<float>;

// The two pages mirror each other about x 100 and both contain the spine from (100, 52) to (100,
// 162), so their fills meet there. The text lines slope with the pages, higher towards the outer
// edges.
Drawing open_book() {
    const Stroke left{{100, 52}, {24, 40}, {24, 150}, {100, 162}, {100, 52}};
    const Stroke right{{100, 52}, {176, 40}, {176, 150}, {100, 162}, {100, 52}};
    return make_drawing_in(LEARNING, "Open book",
                           {
                               left,
                               right,
                               {{40, 66}, {86, 72}},
                               {{114, 72}, {160, 66}},
                               {{40, 88}, {86, 94}},
                               {{114, 94}, {160, 88}},
                               {{40, 110}, {86, 116}},
                               {{114, 116}, {160, 110}},
                           },
                           {left, right});
}

// The cap's sides start on the board's lower edges, which pass x 52 and x 148 at about y 88. The
// arc from 0 to 180 degrees is the lower half of its ellipse and joins the sides at y 132. The
// tassel's cord ends at y 140, the top of the bob (146 - 6).
Drawing graduation_cap() {
    const Stroke board{{16, 74}, {100, 42}, {184, 74}, {100, 106}, {16, 74}};
    return make_drawing_in(LEARNING, "Graduation cap",
                           {
                               board,
                               {{52, 88}, {52, 132}},
                               arc_points(100, 132, 48, 22, 0, 180),
                               {{148, 88}, {148, 132}},
                               {{100, 74}, {168, 90}, {168, 140}},
                               circle_points(168, 146, 6),
                           },
                           {board});
}

// The long edges run at 45 degrees, with x + y equal to 190 on one and 242 on the other. The cross
// lines must keep those sums to end on the edges, as (138, 52) and (164, 78) do.
Drawing pencil() {
    const Stroke body{{44, 170}, {60, 130}, {150, 40}, {176, 66}, {86, 156}, {44, 170}};
    return make_drawing_in(LEARNING, "Pencil",
                           {
                               body,
                               {{60, 130}, {86, 156}},
                               {{138, 52}, {164, 78}},
                               {{44, 170}, {52, 150}, {64, 162}, {44, 170}},
                           },
                           {body});
}

// The three orbits share their centre and radii and differ only in the fifth argument, without
// which they would lie on top of each other.
Drawing atom() {
    const Stroke nucleus = circle_points(100, 100, 12);
    return make_drawing_in(LEARNING, "Atom",
                           {
                               ellipse_loop_points(100, 100, 80, 28),
                               ellipse_loop_points(100, 100, 80, 28, 60),
                               ellipse_loop_points(100, 100, 80, 28, -60),
                               nucleus,
                           },
                           {nucleus});
}

// The level line's ends lie on the sloping walls: these move out 44 over 86 units of height, so at
// y 130 the left one is at about x 60. Raising or lowering the level means changing x as well, in
// both the line and the fill. The bubbles stay below the level.
Drawing flask() {
    // Only the liquid below the level line is filled.
    return make_drawing_in(LEARNING, "Flask",
                           {
                               {{84, 26}, {84, 84}, {40, 170}, {160, 170}, {116, 84}, {116, 26}},
                               {{76, 26}, {124, 26}},
                               {{60, 130}, {140, 130}},
                               circle_points(92, 150, 6),
                               circle_points(116, 142, 4),
                           },
                           {{{60, 130}, {140, 130}, {160, 170}, {40, 170}, {60, 130}}});
}

Drawing brain() {
    // Eighteen bumps round a wide ellipse.
    constexpr int STEPS = 120;
    Stroke outline;
    outline.reserve(STEPS + 1);
    // Runs one step past a plain count so that the last point falls on the first and closes the
    // outline.
    for (int i = 0; i <= STEPS; ++i) {
        const float t = 2.0f * PI * static_cast<float>(i) / static_cast<float>(STEPS) - PI / 2.0f;
        // The absolute value turns nine sine waves into eighteen bumps, with a radius from 66 to
        // 74. About seven samples fall on each bump; many fewer steps would flatten them.
        const float r = 66.0f + 8.0f * std::fabs(std::sin(9.0f * t));
        // The two factors stretch the shape sideways and flatten it. At the top the radius is 74,
        // so the outline reaches y 100 - 62.9 = 37.1, and the middle fold, y 44 to 156, stays
        // inside it.
        outline.push_back({100.0f + 1.1f * r * std::cos(t), 100.0f + 0.85f * r * std::sin(t)});
    }
    return make_drawing_in(LEARNING, "Brain",
                           {
                               outline,
                               quadratic_curve_points({100, 44}, {86, 100}, {100, 156}),
                               quadratic_curve_points({60, 80}, {80, 96}, {64, 120}),
                               quadratic_curve_points({140, 80}, {120, 96}, {136, 120}),
                           },
                           {outline});
}

// The hook is three curves, each starting where the one before ends, followed by a straight piece
// down to y 132. Being open, it is drawn as lines only; the dot is the one filled part.
Drawing question_mark() {
    const Stroke dot = circle_points(104, 164, 9);
    return make_drawing_in(LEARNING, "Question mark",
                           {
                               quadratic_curve_points({64, 64}, {70, 22}, {104, 24}),
                               quadratic_curve_points({104, 24}, {142, 28}, {138, 64}),
                               quadratic_curve_points({138, 64}, {134, 92}, {104, 104}),
                               {{104, 104}, {104, 132}},
                               dot,
                           },
                           {dot});
}

}  // namespace

// Appends seven drawings in the order of the calls. A builder that is not called here never
// reaches the list.
void push_learning_drawings(std::vector<Drawing>& list) {
    list.push_back(open_book());
    list.push_back(graduation_cap());
    list.push_back(pencil());
    list.push_back(atom());
    list.push_back(flask());
    list.push_back(brain());
    list.push_back(question_mark());
}

}  // namespace ovrane::library

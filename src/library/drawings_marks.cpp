// Marks: annotation strokes laid over other items. Only the highlighter
// paints a fill.
#include "library/drawing_sets.hpp"

#include <cmath>
#include <numbers>
#include <utility>

namespace ovrane::library {
namespace {

constexpr std::string_view MARKS = "Marks";
constexpr float PI = std::numbers::pi_v<float>;

// The wavy line is paired with a single flatter curve below it, both without a fill.
Drawing squiggle_underline() {
    // Three waves on a line falling by 8.
    Stroke squiggle;
    for (int i = 0; i <= 40; ++i) {
        const float u = static_cast<float>(i) / 40.0f;
        // The sine's argument reaches 6 pi, three full waves, at about 13 samples each. The line
        // runs from (16, 110) to (184, 102).
        squiggle.push_back({16.0f + 168.0f * u, 110.0f + 5.0f * std::sin(6.0f * PI * u) - 8.0f * u});
    }
    return make_drawing_in(MARKS, "Squiggle underline",
                           {squiggle, quadratic_curve_points({30, 130}, {100, 118}, {170, 126})}, {});
}

Drawing scribble_circle() {
    // 1.12 turns of a wobbly ellipse, so the end runs past the start.
    Stroke loop;
    for (int i = 0; i <= 80; ++i) {
        // 2.24 pi radians is 1.12 turns, so the last 0.24 pi, about 43 degrees, overlaps the
        // start. The offset of -0.6 puts the pen's first point at the upper right.
        const float t = -0.6f + 2.24f * PI * static_cast<float>(i) / 80.0f;
        // Varies the radius by at most four per cent, three times a turn, so the loop stays within
        // about 87 units of the centre across and 58 down.
        const float f = 1.0f + 0.04f * std::sin(3.0f * t);
        loop.push_back({100.0f + 84.0f * f * std::cos(t), 100.0f + 56.0f * f * std::sin(t)});
    }
    return make_drawing_in(MARKS, "Scribble circle", {loop}, {});
}

// The control points lie a few units off the straight diagonals, which bows each stroke slightly
// as if drawn by hand.
Drawing cross_mark() {
    return make_drawing_in(MARKS, "Cross mark",
                           {
                               quadratic_curve_points({40, 40}, {104, 96}, {160, 164}),
                               quadratic_curve_points({162, 36}, {96, 104}, {42, 160}),
                           },
                           {});
}

// Both curves share (76, 158), the corner of the tick. Moving it in one alone would split the
// mark.
Drawing tick() {
    return make_drawing_in(MARKS, "Tick",
                           {
                               quadratic_curve_points({30, 104}, {56, 120}, {76, 158}),
                               quadratic_curve_points({76, 158}, {110, 80}, {176, 36}),
                           },
                           {});
}

// The right bracket mirrors the left about x 100: 58 becomes 142 and 30 becomes 170.
Drawing brackets() {
    return make_drawing_in(MARKS, "Brackets",
                           {
                               {{58, 24}, {30, 24}, {30, 176}, {58, 176}},
                               {{142, 24}, {170, 24}, {170, 176}, {142, 176}},
                           },
                           {});
}

// The band is 46 units high at the left and 48 at the right, and the single line runs close to its
// middle.
Drawing highlighter() {
    return make_drawing_in(MARKS, "Highlighter", {{{16, 104}, {184, 100}}},
                           {{{16, 82}, {184, 76}, {184, 124}, {16, 128}, {16, 82}}});
}

Drawing attention_lines() {
    // Rays fanning up from below the middle; the outer and middle ones longer.
    std::vector<Stroke> strokes;
    for (int k = 0; k < 5; ++k) {
        // The angles are 210, 240, 270, 300 and 330 degrees, centred on 270, straight up.
        const float angle = 210.0f + 30.0f * static_cast<float>(k);
        // Even steps are the outer and middle rays. They are 44 long and the others 26, starting
        // eight units further out.
        const bool long_ray = k % 2 == 0;
        const float from = long_ray ? 40.0f : 48.0f;
        const float to = long_ray ? 84.0f : 74.0f;
        strokes.push_back({point_at(100, 140, from, angle), point_at(100, 140, to, angle)});
    }
    return make_drawing_in(MARKS, "Attention lines", std::move(strokes), {});
}

// The head's tip at (152, 50) lies two units past the end of the shaft's curve.
Drawing hand_arrow() {
    return make_drawing_in(MARKS, "Hand arrow",
                           {
                               quadratic_curve_points({20, 160}, {40, 40}, {150, 50}),
                               {{124, 30}, {152, 50}, {126, 74}},
                           },
                           {});
}

Drawing loop_scribble() {
    // Three and a half loops drawn while moving right.
    Stroke loops;
    for (int i = 0; i <= 90; ++i) {
        const float u = static_cast<float>(i) / 90.0f;
        // The cosine makes x run backwards for part of each turn, and that is what closes the
        // loops. Its greatest speed, 14 * 7 pi or about 308, has to exceed the 140 of the steady
        // drift; with a factor below about 6.4 the loops would open into plain waves.
        loops.push_back({30.0f + 140.0f * u + 14.0f * std::cos(7.0f * PI * u), 100.0f + 30.0f * std::sin(7.0f * PI * u)});
    }
    return make_drawing_in(MARKS, "Loop scribble", {loops}, {});
}

}  // namespace

// Appends nine drawings in the order of the calls, after whatever the list already holds.
void push_mark_drawings(std::vector<Drawing>& list) {
    list.push_back(squiggle_underline());
    list.push_back(scribble_circle());
    list.push_back(cross_mark());
    list.push_back(tick());
    list.push_back(brackets());
    list.push_back(highlighter());
    list.push_back(attention_lines());
    list.push_back(hand_arrow());
    list.push_back(loop_scribble());
}

}  // namespace ovrane::library

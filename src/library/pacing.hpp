#pragma once
// Stroke geometry and the pacing table that turns a draw progress into the
// place of the pen, so that the drawing hand moves at an even speed, slows at
// corners and pauses between strokes.
#include <cstddef>
#include <limits>
#include <variant>
#include <vector>

namespace ovrane::library {

// A point of the 200 by 200 authoring box: x grows to the right, y downwards.
struct Point {
    float x = 0.0f;
    float y = 0.0f;
    bool operator==(const Point&) const = default;
};

// Drawn as straight segments from each point to the next; a closed outline
// repeats its first point at its end.
using Stroke = std::vector<Point>;

// The smallest box holding some points: what painting them can cover before
// the pen's width, so a painter can tell an item lies outside the view
// without walking its strokes. Holds nothing (min above max) at first.
struct PointBox {
    float min_x = std::numeric_limits<float>::infinity();
    float min_y = std::numeric_limits<float>::infinity();
    float max_x = -std::numeric_limits<float>::infinity();
    float max_y = -std::numeric_limits<float>::infinity();

    bool empty() const { return !(min_x <= max_x && min_y <= max_y); }
    // Grown to hold every point of the strokes.
    void add(const std::vector<Stroke>& strokes);
    bool operator==(const PointBox&) const = default;
};

// Costs are in pen units: box units of pen travel plus fixed surcharges.
struct StrokePacing {
    // Per stroke: the cost of lifting the pen and moving it to the stroke's start.
    std::vector<float> gaps;
    // Per stroke: the running cost at each of its points, starting with 0.
    std::vector<std::vector<float>> cumulative;
    // Per stroke: its last running cost plus the fixed 5 spent before the pen moves.
    std::vector<float> stroke_costs;
    // Sum of gap + 5 + last running cost over all strokes; never less than 1.
    float total = 1.0f;
    bool operator==(const StrokePacing&) const = default;
};

StrokePacing pace_strokes(const std::vector<Stroke>& strokes);

// Where the pen is at a draw progress, read from a pacing table.
struct DrawingComplete {
    bool operator==(const DrawingComplete&) const = default;
};
// Strokes before `stroke` are drawn whole; the pen is in the air, `fraction`
// of the way to the start of `stroke`.
struct PenTravelling {
    std::size_t stroke = 0;
    float fraction = 0.0f;
    bool operator==(const PenTravelling&) const = default;
};
// Strokes before `stroke` are drawn whole; `stroke` is drawn up to `point`
// plus `fraction` of the segment from `point` to the next point.
struct PenOnStroke {
    std::size_t stroke = 0;
    std::size_t point = 0;
    float fraction = 0.0f;
    bool operator==(const PenOnStroke&) const = default;
};
using PenPlace = std::variant<DrawingComplete, PenTravelling, PenOnStroke>;

PenPlace pen_place(const StrokePacing& pacing, float progress);

}  // namespace ovrane::library

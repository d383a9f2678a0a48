/*
 * Turns shapes given by centre, radius and angle into strokes, which are sequences of points in
 * drawing order. Angles come in as degrees and go through radians() just before the sine or
 * cosine. Circles and rounded corners are built on arc_points, the stars on point_at, and joined()
 * strings separate pieces into one stroke. The functions keep no state, so they can be called in
 * any order.
 */
#include "library/sampling.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace ovrane::library {
namespace {

constexpr float PI = std::numbers::pi_v<float>;

}  // namespace

float radians(float degrees) { return degrees * (PI / 180.0f); }

Stroke arc_points(float cx, float cy, float rx, float ry, float a0, float a1) {
    // At least one step, so that an empty sweep still gives its two ends
    // instead of dividing by zero.
    const float sweep = std::fabs(a1 - a0);
    // 24 / pi is about 7.64 steps a degree, rounded up: a 90 degree sweep needs about 687.5 and
    // gets 688 steps, so 689 points. The sweep has no sign here but a1 - a0 below keeps it, so an
    // arc may also run backwards.
    const auto steps = std::max<std::size_t>(static_cast<std::size_t>(std::ceil(sweep * 24.0f / PI)), 1);
    const float n = static_cast<float>(steps);
    Stroke points;
    points.reserve(steps + 1);
    for (std::size_t i = 0; i <= steps; ++i) {
        const float t = radians(a0 + (a1 - a0) * static_cast<float>(i) / n);
        points.push_back({cx + rx * std::cos(t), cy + ry * std::sin(t)});
    }
    return points;
}

Stroke circle_points(float cx, float cy, float r) { return arc_points(cx, cy, r, r, -90.0f, 270.0f); }

Stroke ellipse_loop_points(float cx, float cy, float rx, float ry, float tilt, float start,
                           std::size_t steps) {
    // With zero steps the loop would add no point and front() below would have nothing to return.
    steps = std::max<std::size_t>(steps, 1);
    const float turn = radians(tilt);
    const float cos_turn = std::cos(turn);
    const float sin_turn = std::sin(turn);
    const float n = static_cast<float>(steps);
    Stroke points;
    points.reserve(steps + 1);
    for (std::size_t i = 0; i < steps; ++i) {
        const float t = radians(start + 360.0f * static_cast<float>(i) / n);
        const float c = std::cos(t);
        const float s = std::sin(t);
        // The point (rx * c, ry * s) of the upright ellipse, turned by the tilt: at 90 degrees
        // (rx, 0) lands on (0, rx), below the centre.
        points.push_back({cx + rx * c * cos_turn - ry * s * sin_turn, cy + rx * c * sin_turn + ry * s * cos_turn});
    }
    // Closed exactly, rather than by a sine and cosine of one more turn.
    points.push_back(points.front());
    return points;
}

Stroke quadratic_curve_points(Point p0, Point p1, Point p2) {
    constexpr int STEPS = 24;
    Stroke points;
    points.reserve(STEPS + 1);
    for (int i = 0; i <= STEPS; ++i) {
        const float u = static_cast<float>(i) / static_cast<float>(STEPS);
        // The weights add up to 1: halfway they are 0.25, 0.5 and 0.25, while at u = 0 only p0
        // counts and at u = 1 only p2.
        const float a = (1.0f - u) * (1.0f - u);
        const float b = 2.0f * u * (1.0f - u);
        const float c = u * u;
        points.push_back({a * p0.x + b * p1.x + c * p2.x, a * p0.y + b * p1.y + c * p2.y});
    }
    return points;
}

Stroke star_points(float cx, float cy, float outer, float inner) {
    Stroke points;
    points.reserve(11);
    for (int k = 0; k <= 10; ++k) {
        const float radius = k % 2 == 0 ? outer : inner;
        // Even k are the outer points, at -90, -18, 54, 126 and 198 degrees; k = 10 reaches 270,
        // the top again, and closes the star.
        points.push_back(point_at(cx, cy, radius, -90.0f + 36.0f * static_cast<float>(k)));
    }
    return points;
}

Stroke four_point_star(float cx, float cy, float tip, float waist) {
    Stroke points;
    points.reserve(9);
    for (int k = 0; k <= 8; ++k) {
        const float radius = k % 2 == 0 ? tip : waist;
        points.push_back(point_at(cx, cy, radius, -90.0f + 45.0f * static_cast<float>(k)));
    }
    return points;
}

Stroke rounded_rect_stroke(float x, float y, float w, float h, float r) {
    // The order of the corners matters, since the straight sides are just the gaps between one
    // arc's end and the next one's start. With x = y = 0, w = 100, h = 60 and r = 10, the right
    // side runs from (100, 10) to (100, 50).
    Stroke points = joined({
        arc_points(x + w - r, y + r, r, r, -90.0f, 0.0f),
        arc_points(x + w - r, y + h - r, r, r, 0.0f, 90.0f),
        arc_points(x + r, y + h - r, r, r, 90.0f, 180.0f),
        arc_points(x + r, y + r, r, r, 180.0f, 270.0f),
    });
    // The last arc ends at (x + r, y), so going back to the first point draws the top side.
    points.push_back(points.front());
    return points;
}

Stroke open_arrowhead(Point tip, float length, Point direction) {
    // For direction (1, 0) this is (0, 1). A tip at (10, 0) with length 5 then has its barbs at
    // (5, 3) and (5, -3).
    const Point side{-direction.y, direction.x};
    const float back_x = tip.x - length * direction.x;
    const float back_y = tip.y - length * direction.y;
    const float spread = 0.6f * length;
    return {
        {back_x + spread * side.x, back_y + spread * side.y},
        tip,
        {back_x - spread * side.x, back_y - spread * side.y},
    };
}

Point direction_at(float degrees) {
    const float t = radians(degrees);
    return {std::cos(t), std::sin(t)};
}

Point unit_vector(float x, float y) {
    const float length = std::hypot(x, y);
    // (x, y) must not be (0, 0), which has no direction: 0 / 0 gives NaN.
    return {x / length, y / length};
}

Point point_at(float cx, float cy, float radius, float degrees) {
    const float t = radians(degrees);
    return {cx + radius * std::cos(t), cy + radius * std::sin(t)};
}

Stroke joined(std::initializer_list<Stroke> pieces) {
    std::size_t count = 0;
    for (const Stroke& piece : pieces) {
        count += piece.size();
    }
    Stroke points;
    points.reserve(count);
    for (const Stroke& piece : pieces) {
        points.insert(points.end(), piece.begin(), piece.end());
    }
    return points;
}

}  // namespace ovrane::library

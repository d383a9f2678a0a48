#pragma once
// Points, vectors and rectangles of the painting layer, in points (one point is
// one pixel at a pixels-per-point of 1), y growing downwards.
#include <algorithm>
#include <cmath>
#include <limits>

namespace ovrane::paint {

struct Vec2 {
    float x = 0.0f;
    float y = 0.0f;

    constexpr Vec2 operator+(Vec2 o) const { return {x + o.x, y + o.y}; }
    constexpr Vec2 operator-(Vec2 o) const { return {x - o.x, y - o.y}; }
    constexpr Vec2 operator-() const { return {-x, -y}; }
    constexpr Vec2 operator*(float s) const { return {x * s, y * s}; }
    constexpr Vec2 operator/(float s) const { return {x / s, y / s}; }
    float length() const { return std::sqrt(x * x + y * y); }
    constexpr float length_sq() const { return x * x + y * y; }
    // Unit vector, or zero for a zero vector.
    Vec2 normalized() const {
        float l = length();
        return l > 0.0f ? Vec2{x / l, y / l} : Vec2{};
    }
    // The vector turned a quarter to the left on the screen (y down).
    constexpr Vec2 rot90() const { return {y, -x}; }
    constexpr float dot(Vec2 o) const { return x * o.x + y * o.y; }
    bool operator==(const Vec2&) const = default;
};

struct Pos2 {
    float x = 0.0f;
    float y = 0.0f;

    constexpr Pos2 operator+(Vec2 v) const { return {x + v.x, y + v.y}; }
    constexpr Pos2 operator-(Vec2 v) const { return {x - v.x, y - v.y}; }
    constexpr Vec2 operator-(Pos2 o) const { return {x - o.x, y - o.y}; }
    constexpr Vec2 to_vec2() const { return {x, y}; }
    float distance(Pos2 o) const { return (*this - o).length(); }
    bool operator==(const Pos2&) const = default;
};

// Rotation by an angle in radians (positive turns clockwise on the screen).
struct Rot2 {
    float c = 1.0f;
    float s = 0.0f;
    static Rot2 from_angle(float radians) { return {std::cos(radians), std::sin(radians)}; }
    constexpr Vec2 operator*(Vec2 v) const { return {c * v.x - s * v.y, s * v.x + c * v.y}; }
};

struct Rect {
    Pos2 min;
    Pos2 max;

    static constexpr Rect from_min_max(Pos2 a, Pos2 b) { return {a, b}; }
    static constexpr Rect from_min_size(Pos2 a, Vec2 size) { return {a, a + size}; }
    static constexpr Rect from_center_size(Pos2 c, Vec2 size) {
        return {c - size * 0.5f, c + size * 0.5f};
    }
    // The whole plane, and the empty rectangle that grows into anything.
    static constexpr Rect everything() {
        constexpr float inf = std::numeric_limits<float>::infinity();
        return {{-inf, -inf}, {inf, inf}};
    }
    static constexpr Rect nothing() {
        constexpr float inf = std::numeric_limits<float>::infinity();
        return {{inf, inf}, {-inf, -inf}};
    }

    constexpr float width() const { return max.x - min.x; }
    constexpr float height() const { return max.y - min.y; }
    constexpr Vec2 size() const { return {width(), height()}; }
    constexpr Pos2 center() const { return {(min.x + max.x) * 0.5f, (min.y + max.y) * 0.5f}; }
    constexpr Pos2 left_top() const { return min; }
    constexpr Pos2 right_top() const { return {max.x, min.y}; }
    constexpr Pos2 right_bottom() const { return max; }
    constexpr Pos2 left_bottom() const { return {min.x, max.y}; }
    // True when the rectangle encloses no area (also for NaN sides).
    constexpr bool is_empty() const { return !(min.x < max.x && min.y < max.y); }
    constexpr bool contains(Pos2 p) const {
        return min.x <= p.x && p.x <= max.x && min.y <= p.y && p.y <= max.y;
    }
    constexpr bool intersects(const Rect& o) const {
        return min.x <= o.max.x && o.min.x <= max.x && min.y <= o.max.y && o.min.y <= max.y;
    }
    Rect intersect(const Rect& o) const {
        return {{std::max(min.x, o.min.x), std::max(min.y, o.min.y)},
                {std::min(max.x, o.max.x), std::min(max.y, o.max.y)}};
    }
    Rect union_with(const Rect& o) const {
        return {{std::min(min.x, o.min.x), std::min(min.y, o.min.y)},
                {std::max(max.x, o.max.x), std::max(max.y, o.max.y)}};
    }
    Rect union_with(Pos2 p) const {
        return {{std::min(min.x, p.x), std::min(min.y, p.y)},
                {std::max(max.x, p.x), std::max(max.y, p.y)}};
    }
    constexpr Rect expand(float amount) const {
        return {{min.x - amount, min.y - amount}, {max.x + amount, max.y + amount}};
    }
    constexpr Rect translate(Vec2 v) const { return {min + v, max + v}; }
    bool operator==(const Rect&) const = default;
};

}  // namespace ovrane::paint

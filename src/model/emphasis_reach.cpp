#include "model/emphasis_reach.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace ovrane::model {

float mark_ink_spread(float width) { return width * (0.5f + MARK_WOBBLE); }

Pair ring_radii(Pair half, float margin) {
    const float a = std::max(half[0], 0.0f) + margin;
    const float b = std::max(half[1], 0.0f) + margin;
    // The ellipse of half axes (a + d, b + d) passes through the corner (a, b)
    // when a²/(a + d)² + b²/(b + d)² = 1. The left side falls as d grows, and
    // is at most 1 once d is (√2 − 1) × the larger of a and b.
    const auto through = [&](float d) {
        const float x = a / (a + d);
        const float y = b / (b + d);
        return x * x + y * y;
    };
    float lo = 0.0f;
    float hi = (std::numbers::sqrt2_v<float> - 1.0f) * std::max(a, b);
    for (int i = 0; i < 24; ++i) {
        const float mid = (lo + hi) / 2.0f;
        (through(mid) > 1.0f ? lo : hi) = mid;
    }
    return {(a + hi) / (1.0f - RING_SWAY), (b + hi) / (1.0f - RING_SWAY)};
}

std::array<Pair, RING_POINTS> ring_points(Pair center, Pair radii) {
    constexpr float kPi = std::numbers::pi_v<float>;
    std::array<Pair, RING_POINTS> points{};
    for (std::size_t i = 0; i < RING_POINTS; ++i) {
        const float theta = -0.75f * kPi + static_cast<float>(i) * 2.16f * kPi / 60.0f;
        const float sway = 1.0f + RING_SWAY * std::sin(3.0f * theta);
        points[i] = {center[0] + std::cos(theta) * radii[0] * sway, center[1] + std::sin(theta) * radii[1] * sway};
    }
    return points;
}

Pair emphasis_reach(const Element& element, Pair size, const BoardRect& ink) {
    const float w = std::fabs(size[0]);
    const float h = std::fabs(size[1]);
    const float spread = mark_ink_spread(MARK_WIDTH);
    switch (element.emphasis) {
        case Emphasis::None: return {0.0f, 0.0f};
        // Grows by up to 6 % about its centre.
        case Emphasis::Pulse: return {0.03f * w, 0.03f * h};
        // Turns by up to 0.06 radians about its centre.
        case Emphasis::Wiggle: return {0.03f * h, 0.03f * w};
        // Bobs 16 units up and down.
        case Emphasis::Float: return {0.0f, 16.0f};
        case Emphasis::Underline: return {spread, UNDERLINE_DROP + UNDERLINE_WAVE + spread};
        case Emphasis::Circle: {
            // The box about the origin; the ring goes round the letters' part of it.
            const float x0 = -w / 2.0f + w * ink.min_x;
            const float x1 = -w / 2.0f + w * ink.max_x;
            const float y0 = -h / 2.0f + h * ink.min_y;
            const float y1 = -h / 2.0f + h * ink.max_y;
            const Pair radii = ring_radii({(x1 - x0) / 2.0f, (y1 - y0) / 2.0f}, RING_CLEARANCE + spread);
            Pair out{0.0f, 0.0f};
            for (const Pair& p : ring_points({(x0 + x1) / 2.0f, (y0 + y1) / 2.0f}, radii))
                out = {std::max(out[0], std::fabs(p[0])), std::max(out[1], std::fabs(p[1]))};
            return {out[0] + spread - w / 2.0f, out[1] + spread - h / 2.0f};
        }
        case Emphasis::Highlight: return HIGHLIGHT_OVERHANG;
    }
    return {0.0f, 0.0f};
}

}  // namespace ovrane::model

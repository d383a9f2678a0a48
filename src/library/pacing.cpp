#include "library/pacing.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace ovrane::library {
namespace {

constexpr float HALF_PI = std::numbers::pi_v<float> / 2.0f;
// Fixed cost of every stroke, spent before the pen moves.
constexpr float STROKE_SURCHARGE = 5.0f;
// A right-angle turn costs this much in all, half on each of its segments.
constexpr float CORNER_COST = 9.0f;
// Segments shorter than this have no direction, so their corners are free.
constexpr float MIN_SEGMENT = 0.0001f;

float distance(Point a, Point b) { return std::hypot(b.x - a.x, b.y - a.y); }

// The angle the pen turns at each point: nothing at the ends of a stroke (the
// closing point of an outline included) or next to a segment too short to
// have a direction; pi for a reversal.
std::vector<float> turn_angles(const Stroke& stroke) {
    std::vector<float> angles(stroke.size(), 0.0f);
    for (std::size_t j = 1; j + 1 < stroke.size(); ++j) {
        const float ux = stroke[j].x - stroke[j - 1].x;
        const float uy = stroke[j].y - stroke[j - 1].y;
        const float vx = stroke[j + 1].x - stroke[j].x;
        const float vy = stroke[j + 1].y - stroke[j].y;
        const float lu = std::hypot(ux, uy);
        const float lv = std::hypot(vx, vy);
        if (lu < MIN_SEGMENT || lv < MIN_SEGMENT) {
            continue;
        }
        const float cosine = (ux * vx + uy * vy) / (lu * lv);
        angles[j] = std::acos(std::clamp(cosine, -1.0f, 1.0f));
    }
    return angles;
}

}  // namespace

void PointBox::add(const std::vector<Stroke>& strokes) {
    for (const Stroke& stroke : strokes) {
        for (const Point& q : stroke) {
            min_x = std::min(min_x, q.x);
            min_y = std::min(min_y, q.y);
            max_x = std::max(max_x, q.x);
            max_y = std::max(max_y, q.y);
        }
    }
}

StrokePacing pace_strokes(const std::vector<Stroke>& strokes) {
    StrokePacing pacing;
    pacing.total = 0.0f;
    pacing.gaps.reserve(strokes.size());
    pacing.cumulative.reserve(strokes.size());
    pacing.stroke_costs.reserve(strokes.size());

    for (std::size_t i = 0; i < strokes.size(); ++i) {
        const Stroke& stroke = strokes[i];
        // Only the stroke right before counts: after an empty stroke the pen
        // has nowhere to come from.
        float gap = 0.0f;
        if (i > 0 && !stroke.empty() && !strokes[i - 1].empty()) {
            gap = std::max(distance(strokes[i - 1].back(), stroke.front()) / 3.0f, 8.0f);
        }
        pacing.gaps.push_back(gap);

        std::vector<float> running{0.0f};
        if (stroke.size() >= 2) {
            const std::vector<float> angles = turn_angles(stroke);
            running.reserve(stroke.size());
            float cost = 0.0f;
            for (std::size_t k = 0; k + 1 < stroke.size(); ++k) {
                const float corner =
                    CORNER_COST * std::min(1.5f, ((angles[k] + angles[k + 1]) / 2.0f) / HALF_PI);
                cost = cost + distance(stroke[k], stroke[k + 1]) + corner;
                running.push_back(cost);
            }
        }
        const float last = running.back();
        pacing.cumulative.push_back(std::move(running));
        pacing.stroke_costs.push_back(last + STROKE_SURCHARGE);
        pacing.total += gap + STROKE_SURCHARGE + last;
    }
    pacing.total = std::max(pacing.total, 1.0f);
    return pacing;
}

PenPlace pen_place(const StrokePacing& pacing, float progress) {
    const std::size_t count = pacing.stroke_costs.size();
    if (progress >= 1.0f || count == 0) {
        return DrawingComplete{};
    }
    // Written so that a progress that is not a number reads as 0.
    float e = (progress > 0.0f ? progress : 0.0f) * pacing.total;
    for (std::size_t i = 0; i < count; ++i) {
        const float gap = pacing.gaps[i];
        if (gap > e) {
            return PenTravelling{i, e / gap};
        }
        e -= gap;
        if (pacing.stroke_costs[i] <= e) {
            e -= pacing.stroke_costs[i];
            continue;
        }
        e = std::max(e - STROKE_SURCHARGE, 0.0f);
        const std::vector<float>& running = pacing.cumulative[i];
        // The last point whose running cost is not past e, kept on a segment.
        const auto after = std::upper_bound(running.begin(), running.end(), e);
        std::ptrdiff_t j = (after - running.begin()) - 1;
        j = std::min(j, static_cast<std::ptrdiff_t>(running.size()) - 2);
        j = std::max<std::ptrdiff_t>(j, 0);
        const auto point = static_cast<std::size_t>(j);
        const float here = running[point];
        const float next = point + 1 < running.size() ? running[point + 1] : 0.0f;
        const float fraction =
            std::min(1.0f, std::max(0.0f, (e - here) / std::max(next - here, 0.0001f)));
        return PenOnStroke{i, point, fraction};
    }
    return DrawingComplete{};
}

}  // namespace ovrane::library

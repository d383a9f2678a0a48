/*
 * Turns polylines into feathered ribbon meshes, and walks a stroke list up to a progress while
 * tracking the pen tip. The walk asks the pacing where the pen is, maps each due stroke to screen
 * points and hands them to the ribbon painter one by one. The painter thins the points, measures
 * arc length, wobbles them if the style is rough, then builds a strip of four vertices per point.
 * The working lists are per thread and overwritten by each stroke, so nothing may hold on to them
 * between calls.
 */
#include "render/strokes.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <variant>
#include <vector>

#include "render/item_context.hpp"
#include "render/motion.hpp"

namespace ovrane::render {
namespace {

using paint::Color32;
using paint::Pos2;
using paint::Vec2;

// Working lists reused from stroke to stroke and frame to frame, so that the
// only allocations of a stroke are the mesh the painter keeps.
struct StrokeScratch {
    std::vector<Pos2> points;
    std::vector<Pos2> moved;
    std::vector<float> cum;
    // Per point: whether the ribbon has a solid core there.
    std::vector<bool> cored;
};
StrokeScratch& stroke_scratch() {
    thread_local StrokeScratch scratch;
    return scratch;
}
// Kept apart from the stroke scratch because paint_stroke reads these points as its input while it
// refills its own list.
std::vector<Pos2>& mapped_scratch() {
    thread_local std::vector<Pos2> mapped;
    return mapped;
}

// The wobble's value noise at lattice point c for the stroke's hash h, in
// -1..1.
float wobble_value(std::uint32_t c, std::uint32_t h) {
    std::uint32_t z = (c * 0x9E3779B9u) ^ h;
    z ^= z >> 15;
    z *= 0x2C1B3C6Du;
    z ^= z >> 12;
    // The low 16 bits are centred on zero: 0 gives -1 and 32767 gives 0. The result depends only
    // on c and h, so an unchanged seed repeats the same wobble.
    return static_cast<float>(z & 0xFFFFu) / 32767.0f - 1.0f;
}

// floor(x) as a signed 32-bit lattice index, saturating, 0 for NaN.
std::int32_t lattice_index(float floored) {
    if (std::isnan(floored)) return 0;
    // As a float this limit is 2^31, the first value that does not fit; casting it or anything
    // larger would be undefined behaviour.
    if (floored >= 2147483647.0f) return std::numeric_limits<std::int32_t>::max();
    if (floored <= -2147483648.0f) return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(floored);
}

// Moves every point across the stroke by the value noise at its arc length.
void apply_wobble(const StrokeStyle& style, std::vector<Pos2>& points, std::vector<Pos2>& moved,
                  const std::vector<float>& cum) {
    // The floor of 4 also keeps the division below away from zero.
    const float wl = std::max(4.0f, style.wavelength);
    const std::uint32_t h = style.seed * 0x85EBCA6Bu;
    moved.resize(points.size());
    for (std::size_t i = 0; i < points.size(); ++i) {
        // Directions come from the unmoved points, which is why results go to a second list:
        // moving in place would tilt the normal of the next point.
        const Vec2 s = polyline_directions(points, i).first;
        Vec2 nrm{-s.y, s.x};
        const float len = nrm.length();
        // Where the line doubles straight back the sum is zero, so the normal stays zero and the
        // point is not moved.
        if (len > 0.0f) nrm = nrm / len;
        const float x = cum[i] / wl;
        const float fl = std::floor(x);
        const auto c = static_cast<std::uint32_t>(lattice_index(fl));
        const float a = smoothstep(x - fl);
        // At x = 2.25 this blends the values of lattice points 2 and 3 by smoothstep(0.25).
        // Unsigned c + 1 wraps without overflow.
        const float noise = wobble_value(c, h) * (1.0f - a) + wobble_value(c + 1u, h) * a;
        moved[i] = points[i] + nrm * (noise * style.amplitude);
    }
    points.swap(moved);
}

float taper_factor(float along, float taper, float m) { return smoothstep(along / taper) * (1.0f - m) + m; }

}  // namespace

paint::Rect mapped_box(const PointMapper& map, const library::PointBox& box) {
    paint::Rect r = paint::Rect::nothing();
    if (box.empty()) return r;
    // All four corners are needed because a turned box can have its extremes at any of them.
    for (const library::Point q : {library::Point{box.min_x, box.min_y}, library::Point{box.max_x, box.min_y},
                                   library::Point{box.max_x, box.max_y}, library::Point{box.min_x, box.max_y}}) {
        r = r.union_with(map(q));
    }
    return r;
}

float stroke_reach(const StrokeStyle& style, float width) {
    // A mitre doubles the half width at most; the fringe adds half a point.
    const float wobble = style.rough ? std::fabs(style.amplitude) : 0.0f;
    return wobble + std::max(width, 0.0f) + 0.5f;
}

StrokeStyler drawing_stroke_style(const ItemPaintContext& ctx, float width, float k) {
    StrokeStyler styler;
    styler.rough = ctx.rough;
    styler.seed_base = ctx.wobble_tick * 7919u;
    styler.seed_step = 104729u;
    styler.amplitude = 0.32f * width;
    // Scales with k so that the waves keep their size relative to the drawing, until
    // apply_wobble's floor of 4 points takes over.
    styler.wavelength = 38.0f * k;
    styler.min_taper = 0.45f;
    return styler;
}

std::pair<Vec2, Vec2> polyline_directions(std::span<const Pos2> points, std::size_t i) {
    // With a single point, points[1] would be read out of bounds; paint_stroke returns before that
    // can happen.
    const std::size_t last = points.size() - 1;
    const Vec2 incoming = (i == 0 ? points[1] - points[0] : points[i] - points[i - 1]).normalized();
    const Vec2 outgoing = (i == last ? points[last] - points[last - 1] : points[i + 1] - points[i]).normalized();
    // The sum is left unnormalised: it has length 2 on a straight run and shrinks to zero on a
    // full reversal, which callers must handle.
    return {incoming + outgoing, outgoing};
}

void paint_stroke(paint::Painter& painter, std::span<const Pos2> input, Color32 color, const StrokeStyle& style,
                  float width) {
    StrokeScratch& scratch = stroke_scratch();
    std::vector<Pos2>& points = scratch.points;
    points.clear();
    for (const Pos2& p : input) {
        // Drops points within 0.05 of the last one kept (0.05² = 0.0025), since near-duplicates
        // give no dependable direction.
        if (points.empty() || (p - points.back()).length_sq() > 0.0025f) points.push_back(p);
    }
    const float m = style.min_taper;
    // Written as a negation so that a NaN width is rejected too.
    if (color.a == 0 || !(width > 0.0f) || points.size() < 2) {
        // A transparent dot would change nothing, so it is not recorded.
        if (color.a != 0 && width > 1.5f && !points.empty()) {
            painter.circle_filled(points.front(), std::max(m, 0.5f) * width / 2.0f, color);
        }
        return;
    }

    const std::size_t n = points.size();
    std::vector<float>& cum = scratch.cum;
    cum.resize(n);
    cum[0] = 0.0f;
    // Measured before the wobble, so noise and taper both follow the original line's length rather
    // than the moved one's.
    for (std::size_t i = 1; i < n; ++i) cum[i] = cum[i - 1] + points[i].distance(points[i - 1]);
    const float total = cum[n - 1];

    if (style.rough) apply_wobble(style, points, scratch.moved, cum);

    const float by_width = 3.5f * width;
    const float by_length = 0.22f * total;
    // Width 4 on a 100-point line tapers over min(14, 22) = 14 points; on a 30-point line over
    // 6.6, so the two tapers never meet.
    float taper = std::isnan(by_width) ? by_length : std::min(by_width, by_length);
    // Keeps taper_factor's division sound for extremely thin strokes.
    taper = std::max(taper, 0.001f);
    const float b = width / 2.0f;

    paint::Mesh mesh;
    mesh.vertices.reserve(4 * n);
    mesh.indices.reserve(18 * (n - 1));
    const Color32 clear = Color32::transparent();
    std::vector<bool>& cored = scratch.cored;
    cored.assign(n, false);
    for (std::size_t i = 0; i < n; ++i) {
        const auto [s, o] = polyline_directions(points, i);
        // At a reversal the summed direction vanishes, so the outgoing one stands in.
        const Vec2 t = s.length_sq() >= 0.000001f ? s.normalized() : o;
        const Vec2 nrm{t.y, -t.x};
        // Widens the corner by one over the cosine of half the turn: a 90° turn gives about 1.41.
        // The floor of 0.5 caps it at 2, reached at 120°, so sharp turns grow no long spikes.
        const float miter = std::min(1.0f / std::max(std::fabs(o.dot(t)), 0.5f), 2.0f);
        float f = 1.0f;
        if (style.taper_start) f = std::min(taper_factor(cum[i], taper, m), 1.0f);
        if (style.taper_end) f = std::min(f, taper_factor(total - cum[i], taper, m));
        const float hw = miter * f * b;
        // A half width of 3 is solid to 2.5 and fades out at 3.5, centring the one-point fade on
        // the true edge.
        const float inner = std::max(hw - 0.5f, 0.0f);
        cored[i] = inner > 0.0f;
        const Pos2 p = points[i];
        // The index loop relies on this order across the ribbon: outer, inner, inner, outer.
        mesh.colored_vertex(p + nrm * (hw + 0.5f), clear);
        mesh.colored_vertex(p + nrm * inner, color);
        mesh.colored_vertex(p - nrm * inner, color);
        mesh.colored_vertex(p - nrm * (hw + 0.5f), clear);
    }
    for (std::uint32_t i = 0; i + 1 < n; ++i) {
        // Vertices k to k + 3 belong to point i, and k + 4 to k + 7 to the next point.
        const std::uint32_t k = 4 * i;
        mesh.add_triangle(k, k + 1, k + 4);
        mesh.add_triangle(k + 1, k + 5, k + 4);
        // A ribbon a pixel wide or less has no core: its two fringes meet
        // on the line and the core's triangles would cover nothing.
        if (cored[i] || cored[i + 1]) {
            mesh.add_triangle(k + 1, k + 2, k + 5);
            mesh.add_triangle(k + 2, k + 6, k + 5);
        }
        mesh.add_triangle(k + 2, k + 3, k + 6);
        mesh.add_triangle(k + 3, k + 7, k + 6);
    }
    painter.mesh(std::move(mesh));

    // Repeats the loop's width factors at both ends, without the mitre, so each cap matches its
    // ribbon end. A cap needs a radius above one point: with a factor of 0.45, width 8 gives 1.8
    // and gets one, width 4 gives 0.9 and does not.
    const float whole = taper_factor(total, taper, m);
    float first = style.taper_start ? m : 1.0f;
    if (style.taper_end) first = std::min(first, whole);
    float last = style.taper_start ? std::min(whole, 1.0f) : 1.0f;
    if (style.taper_end) last = std::min(last, m);
    if (first * b > 1.0f) painter.circle_filled(points.front(), first * b, color);
    if (last * b > 1.0f) painter.circle_filled(points.back(), last * b, color);
}

std::optional<Pos2> draw_strokes_partially(paint::Painter& painter, std::span<const library::Stroke> strokes,
                                           const library::StrokePacing& pacing, const PointMapper& map,
                                           float progress, float width, float max_lift, Color32 color,
                                           const StrokeStyler& style) {
    const library::PenPlace place = progress >= 1.0f || pacing.stroke_costs.empty()
                                        ? library::PenPlace{library::DrawingComplete{}}
                                        : library::pen_place(pacing, progress);
    // Stays at the full count when the drawing is complete; otherwise it becomes the index of the
    // stroke being drawn or travelled to.
    std::size_t complete = strokes.size();
    if (const auto* travel = std::get_if<library::PenTravelling>(&place)) {
        complete = std::min(travel->stroke, strokes.size());
    } else if (const auto* on = std::get_if<library::PenOnStroke>(&place)) {
        complete = std::min(on->stroke, strokes.size());
    }

    std::vector<Pos2>& mapped = mapped_scratch();
    for (std::size_t i = 0; i < complete; ++i) {
        mapped.clear();
        for (const library::Point& q : strokes[i]) mapped.push_back(map(q));
        paint_stroke(painter, mapped, color, style(i), width);
    }

    std::optional<Pos2> tip;
    if (complete > 0 && !strokes[complete - 1].empty()) tip = map(strokes[complete - 1].back());
    // Past this return strokes[complete] is a valid index, and an empty list has already left with
    // no tip.
    if (complete >= strokes.size()) return tip;

    if (const auto* on = std::get_if<library::PenOnStroke>(&place)) {
        const library::Stroke& stroke = strokes[complete];
        mapped.clear();
        const std::size_t seg = std::min(on->point, stroke.empty() ? 0 : stroke.size() - 1);
        for (std::size_t j = 0; j <= seg && j < stroke.size(); ++j) mapped.push_back(map(stroke[j]));
        if (seg + 1 < stroke.size()) {
            const library::Point a = stroke[seg];
            const library::Point b = stroke[seg + 1];
            mapped.push_back(map({a.x + (b.x - a.x) * on->fraction, a.y + (b.y - a.y) * on->fraction}));
        }
        // Uses the seed the finished stroke will have, so within one tick the wobble does not
        // switch pattern when the stroke completes.
        StrokeStyle partial = style(complete);
        partial.taper_end = false;  // the growing end stays blunt
        paint_stroke(painter, mapped, color, partial, width);
        tip = mapped.empty() ? std::nullopt : std::optional<Pos2>(mapped.back());
        return tip;
    }

    // The complete and on-stroke cases have returned by now, so this get cannot meet them.
    const auto& travel = std::get<library::PenTravelling>(place);
    const std::size_t d = complete;
    // There is no earlier stroke to come from, so the pen waits at the first stroke's start
    // whatever the fraction.
    if (d == 0) {
        return strokes[0].empty() ? std::nullopt : std::optional<Pos2>(map(strokes[0].front()));
    }
    const library::Point from = strokes[d - 1].empty() ? library::Point{} : strokes[d - 1].back();
    const library::Point to = strokes[d].empty() ? library::Point{} : strokes[d].front();
    const float dx = to.x - from.x;
    const float dy = to.y - from.y;
    // A gap of 50 units asks for a lift of 9, which a max_lift of 6 cuts to 6.
    const float lift = std::min(0.18f * std::hypot(dx, dy), max_lift);
    const float g = travel.fraction;
    const float w = smoothstep(g);
    library::Point q{from.x + dx * w, from.y + dy * w};
    // The sine is zero at both ends and -1 halfway, so the arc meets both strokes and rises
    // towards smaller y. It follows the raw fraction while the travel along the gap is eased.
    q.y += std::sin(-std::numbers::pi_v<float> * g) * lift;
    return map(q);
}

}  // namespace ovrane::render

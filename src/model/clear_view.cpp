#include "model/clear_view.hpp"

#include "model/view_search.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>

namespace ovrane::model {

using namespace view_search;

namespace {

// How far inside its limit a chosen centre is put, so that rounding never
// lands a neighbour a hair inside the frame or over the clear margin.
constexpr float kSlack = 0.25f;
// Where a neighbour shown whole is put when the view can: far enough in that
// the drift and the punch-in still have room before it nears the edge.
constexpr SafeArea kRoomyClear{0.065f, 0.935f, 0.065f, 0.935f};

// The centres along one axis that keep [lo, hi] inside the safe span; the
// middle of the span on the middle of the box when it does not fit.
std::pair<float, float> keep_range(const Axis& a, float lo, float hi) {
    const float from = hi - a.safe_hi;
    const float to = lo - a.safe_lo;
    if (from <= to) return {from, to};
    const float middle = (lo + hi) / 2.0f - (a.safe_lo + a.safe_hi) / 2.0f;
    return {middle, middle};
}

// Whether [lo, hi] is in view, or clear of the edge, along an axis for every
// centre in [from, to]. Each condition holds on one run of centres, so the
// ends of the range tell.
bool always_shown(const Axis& a, float from, float to, float lo, float hi) {
    return !out_along(a, from, lo, hi) && !out_along(a, to, lo, hi);
}
bool never_clear(const Axis& a, float from, float to, float lo, float hi) {
    // Past its near side from the start, or short of its far side to the end.
    if (!(lo >= from + a.clear_lo) || !(hi <= to + a.clear_hi)) return true;
    // Wider than the clear span, by more than rounding could hide.
    const double reach =
        std::fmax(std::fabs(from), std::fabs(to)) + std::fmax(std::fabs(a.clear_lo), std::fabs(a.clear_hi));
    return static_cast<double>(hi) - lo > static_cast<double>(a.clear_hi) - a.clear_lo + 1e-5 * reach + 1e-3;
}

bool keeps_rule(const Axis& ax, const Axis& ay, float cx, float cy, const BoardRect& r) {
    if (out_along(ax, cx, r.min_x, r.max_x) || out_along(ay, cy, r.min_y, r.max_y)) return true;
    return clear_along(ax, cx, r.min_x, r.max_x) && clear_along(ay, cy, r.min_y, r.max_y);
}

// The centres along one axis at which some neighbour starts or stops being
// out of view or clear of the edge, a little inside each, within [from, to].
void add_limits(const Axis& a, float lo, float hi, float from, float to, std::vector<float>& out) {
    for (const float c : {hi + a.half + kSlack, lo - a.half - kSlack, hi - a.clear_hi + kSlack,
                          lo - a.clear_lo - kSlack})
        if (c >= from && c <= to) out.push_back(c);
}

// The centre at `zoom` nearest `wanted` (in frame units) that keeps the rule,
// or none.
// With `must_fit`, none either when `keep` does not fit the safe area.
std::optional<Pair> centre_in(const ShapeFraming& f, const SafeArea& s, const SafeArea& c, float zoom, Pair wanted,
                              const BoardRect& keep, bool must_fit, std::span<const BoardRect> neighbours,
                              Search& search) {
    const Axis ax = axis_at(f.frame_w, zoom, s.x0, s.x1, c.x0, c.x1);
    const Axis ay = axis_at(f.frame_h, zoom, s.y0, s.y1, c.y0, c.y1);
    if (must_fit && (keep.max_x - keep.min_x > ax.safe_hi - ax.safe_lo || keep.max_y - keep.min_y > ay.safe_hi - ay.safe_lo))
        return std::nullopt;
    auto [x_from, x_to] = keep_range(ax, keep.min_x, keep.max_x);
    auto [y_from, y_to] = keep_range(ay, keep.min_y, keep.max_y);
    if (x_to - x_from > 2.0f * kSlack) x_from += kSlack, x_to -= kSlack;
    if (y_to - y_from > 2.0f * kSlack) y_from += kSlack, y_to -= kSlack;

    // Every centre tried lies in the range: a neighbour that every view of it
    // shows and none shows clear of the edge leaves none to find. Asked
    // first, of all the neighbours (one every view shows is near): on a
    // crowded board the first of them usually tells, at each zoom tried.
    if (std::any_of(neighbours.begin(), neighbours.end(), [&](const BoardRect& n) {
            return always_shown(ax, x_from, x_to, n.min_x, n.max_x) &&
                   always_shown(ay, y_from, y_to, n.min_y, n.max_y) &&
                   (never_clear(ax, x_from, x_to, n.min_x, n.max_x) ||
                    never_clear(ay, y_from, y_to, n.min_y, n.max_y));
        }))
        return std::nullopt;
    // Only neighbours that some view of the range could show matter.
    std::vector<const BoardRect*>& near = search.near;
    near.clear();
    for (const BoardRect& n : neighbours) {
        if (n.max_x > x_from - ax.half && n.min_x < x_to + ax.half && n.max_y > y_from - ay.half &&
            n.min_y < y_to + ay.half)
            near.push_back(&n);
    }
    const Pair start{std::clamp(wanted[0], x_from, x_to), std::clamp(wanted[1], y_from, y_to)};
    const auto fine = [&](float cx, float cy) {
        return std::all_of(near.begin(), near.end(), [&](const BoardRect* n) { return keeps_rule(ax, ay, cx, cy, *n); });
    };
    if (fine(start[0], start[1])) return start;

    // The rule holds on a union of boxes of centres whose sides are these
    // limits: the nearest centre that keeps it has each coordinate either
    // the wanted one or one of them.
    std::vector<float>& xs = search.xs;
    std::vector<float>& ys = search.ys;
    xs.assign({start[0], x_from, x_to});
    ys.assign({start[1], y_from, y_to});
    for (const BoardRect* n : near) {
        add_limits(ax, n->min_x, n->max_x, x_from, x_to, xs);
        add_limits(ay, n->min_y, n->max_y, y_from, y_to, ys);
    }
    // Items in line give the same limits many times over: a copy after the
    // first could never be chosen before it (it costs the same and comes
    // later), so only the first is asked.
    drop_repeats(xs, search.seen);
    drop_repeats(ys, search.seen);
    // A centre's cost: x's share plus y's.
    const auto shares = [&](const std::vector<float>& at, float from, float frame, std::vector<float>& out) {
        out.clear();
        for (const float v : at) {
            const float d = (v - from) * zoom / frame;
            out.push_back(d * d);
        }
        return std::none_of(out.begin(), out.end(), [](float v) { return std::isnan(v); });
    };
    const bool ordered =
        shares(xs, wanted[0], f.frame_w, search.x_costs) & shares(ys, wanted[1], f.frame_h, search.y_costs);
    const std::vector<float>& x_costs = search.x_costs;
    const std::vector<float>& y_costs = search.y_costs;

    // Of the pairs of limits that keep the rule, the one of least cost; of
    // those that cost the same, the first (x limits first, in the order made
    // above), so that a layout always gets the same view.
    std::optional<Pair> best;
    float best_cost = std::numeric_limits<float>::infinity();
    if (!ordered) {
        // Costs that are not numbers have no order: every pair is asked.
        for (std::size_t i = 0; i < xs.size(); ++i)
            for (std::size_t j = 0; j < ys.size(); ++j) {
                const float cost = x_costs[i] + y_costs[j];
                if (cost >= best_cost || !fine(xs[i], ys[j])) continue;
                best = Pair{xs[i], ys[j]};
                best_cost = cost;
            }
        return best;
    }

    // Which rows each neighbour rules out depends on the column only through
    // whether the column shows it, and whether clear of the edge, along x:
    // the rows are worked out once, as bits, and each column takes the
    // cheapest row its neighbours leave. Columns go cheapest first, until
    // one's x share alone costs more than the best found.
    by_cost(x_costs, search.columns, search.keyed);
    by_cost(y_costs, search.rows, search.keyed);
    const std::size_t words = (ys.size() + 63) / 64;
    // Neighbours sharing their top and bottom (items in a row) rule out the
    // same rows: past a few of them, such a line is asked as one, through
    // its sides sorted, rather than item by item for every column.
    make_lines(near, search);
    const std::size_t units = search.loose.size() + search.lines.size();
    const auto unit_rect = [&](std::size_t u) -> const BoardRect& {
        return u < search.loose.size() ? *near[search.loose[u]] : *near[search.lines[u - search.loose.size()].rep];
    };
    search.shown.assign(units * words, 0);
    search.clear.assign(units * words, 0);
    for (std::size_t k = 0; k < units; ++k) {
        const BoardRect& n = unit_rect(k);
        for (std::size_t q = 0; q < ys.size(); ++q) {
            const float cy = ys[search.rows[q]];
            const std::uint64_t bit = std::uint64_t{1} << (q % 64);
            if (!out_along(ay, cy, n.min_y, n.max_y)) search.shown[k * words + q / 64] |= bit;
            if (clear_along(ay, cy, n.min_y, n.max_y)) search.clear[k * words + q / 64] |= bit;
        }
    }
    std::uint32_t best_i = 0;
    std::uint32_t best_j = 0;
    for (const std::uint32_t i : search.columns) {
        if (x_costs[i] > best_cost) break;
        const float cx = xs[i];
        search.blocked.assign(words, 0);
        const auto block = [&](std::size_t k, bool cleared) {
            for (std::size_t w = 0; w < words; ++w)
                search.blocked[w] |= search.shown[k * words + w] & ~(cleared ? search.clear[k * words + w] : 0);
        };
        for (std::size_t k = 0; k < search.loose.size(); ++k) {
            const BoardRect& n = *near[search.loose[k]];
            if (out_along(ax, cx, n.min_x, n.max_x)) continue;
            block(k, clear_along(ax, cx, n.min_x, n.max_x));
        }
        for (std::size_t g = 0; g < search.lines.size(); ++g) {
            const LineState state = line_state(ax, cx, search.lines[g], search);
            if (state != LineState::Out) block(search.loose.size() + g, state == LineState::Cleared);
        }
        // The free rows in order of cost: past the first that costs more
        // than the best, none can do better.
        bool past = false;
        for (std::size_t w = 0; w < words && !past; ++w) {
            std::uint64_t free = ~search.blocked[w];
            while (free != 0) {
                const std::size_t q = w * 64 + static_cast<std::size_t>(std::countr_zero(free));
                free &= free - 1;
                if (q >= ys.size() || !(x_costs[i] + y_costs[search.rows[q]] <= best_cost)) {
                    past = true;
                    break;
                }
                const std::uint32_t j = search.rows[q];
                const float cost = x_costs[i] + y_costs[j];
                if (!(cost < std::numeric_limits<float>::infinity())) {
                    past = true;
                    break;
                }
                if (!best || cost < best_cost || i < best_i || (i == best_i && j < best_j)) {
                    best = Pair{cx, ys[j]};
                    best_cost = cost;
                    best_i = i;
                    best_j = j;
                }
            }
        }
    }
    return best;
}

// The same, with neighbours shown whole kept roomily clear of the edge where
// that can be done, else just clear of it.
std::optional<Pair> centre_at(const ShapeFraming& f, const SafeArea& s, float zoom, Pair wanted,
                              const BoardRect& keep, bool must_fit, std::span<const BoardRect> neighbours,
                              Search& search) {
    if (auto c = centre_in(f, s, kRoomyClear, zoom, wanted, keep, must_fit, neighbours, search)) return c;
    return centre_in(f, s, kClearOfEdge, zoom, wanted, keep, must_fit, neighbours, search);
}

// A camera's view and its clear area, worked out once for the many rects a
// camera is asked about (the sums rect_in_view and area_rect make, so the
// same answers).
struct ViewEdges {
    float left = 0.0f;
    float right = 0.0f;
    float top = 0.0f;
    float bottom = 0.0f;
    BoardRect clear{};
};

ViewEdges view_edges(VideoShape shape, const Camera& camera) {
    const ShapeFraming& f = shape_framing(shape);
    const float hw = f.frame_w / camera.zoom / 2.0f;
    const float hh = f.frame_h / camera.zoom / 2.0f;
    return ViewEdges{camera.center[0] - hw, camera.center[0] + hw, camera.center[1] - hh, camera.center[1] + hh,
                     area_rect(shape, kClearOfEdge, camera)};
}

bool shown_whole_or_not(const ViewEdges& e, const BoardRect& r) {
    const bool in_view = r.min_x < e.right && e.left < r.max_x && r.min_y < e.bottom && e.top < r.max_y;
    return !in_view || (r.min_x >= e.clear.min_x && r.max_x <= e.clear.max_x && r.min_y >= e.clear.min_y &&
                        r.max_y <= e.clear.max_y);
}

}  // namespace

bool shown_whole_or_not(VideoShape shape, const Camera& camera, const BoardRect& rect) {
    return shown_whole_or_not(view_edges(shape, camera), rect);
}

namespace view_search {

// Whether no view at `zoom` with `keep` in the safe area can show `forced`
// whole and clear of the edge, by more than rounding could hide. False when
// it is not known (`keep` does not fit, or a side is not a number).
//
// `forced` is where items lie that every such view shows: the neighbours
// overlapping `keep` (which the safe area holds), those overlapping them, and
// so on. A view keeping the rule shows each of them whole and clear of the
// edge, so it holds all of them in its clear area.
bool forced_out(const ShapeFraming& f, const SafeArea& s, float zoom, bool must_fit, const BoardRect& keep,
                const BoardRect& forced) {
    if (!(zoom > 0.0f) || !std::isfinite(zoom)) return false;
    const Axis ax = axis_at(f.frame_w, zoom, s.x0, s.x1, kClearOfEdge.x0, kClearOfEdge.x1);
    const Axis ay = axis_at(f.frame_h, zoom, s.y0, s.y1, kClearOfEdge.y0, kClearOfEdge.y1);
    // As centre_in asks it.
    if (must_fit &&
        (keep.max_x - keep.min_x > ax.safe_hi - ax.safe_lo || keep.max_y - keep.min_y > ay.safe_hi - ay.safe_lo))
        return true;
    // The centres that hold `keep` in the safe area, when it fits there.
    struct Range {
        float from = 0.0f;
        float to = 0.0f;
    };
    const auto range = [](const Axis& a, float lo, float hi) -> std::optional<Range> {
        const Range r{hi - a.safe_hi, lo - a.safe_lo};
        if (!(r.from <= r.to) || !std::isfinite(r.from) || !std::isfinite(r.to)) return std::nullopt;
        return r;
    };
    const std::optional<Range> rx = range(ax, keep.min_x, keep.max_x);
    const std::optional<Range> ry = range(ay, keep.min_y, keep.max_y);
    // Where it does not, the views tried do not hold it and show less.
    if (!rx || !ry) return false;
    const auto apart = [](const Axis& a, const Range& r, float lo, float hi) {
        const float low = std::fmax(r.from, hi - a.clear_hi);
        const float high = std::fmin(r.to, lo - a.clear_lo);
        const float margin =
            1e-4f * (std::fabs(r.from) + std::fabs(r.to) + std::fabs(a.clear_lo) + std::fabs(a.clear_hi)) +
            2.0f * kSlack;
        return low > high + margin;
    };
    return apart(ax, *rx, forced.min_x, forced.max_x) || apart(ay, *ry, forced.min_y, forced.max_y);
}

// clear_view, skipping the zooms at which `forced` (see forced_out) leaves no
// view to find; every finite side of it ordered, or none given.
Camera clear_view_forced(bool captions, VideoShape shape, const Camera& camera, const BoardRect& keep,
                         std::span<const BoardRect> neighbours, float lowest_zoom, float highest_zoom,
                         const std::optional<BoardRect>& forced) {
    if (!(camera.zoom > 0.0f) || !std::isfinite(camera.zoom)) return camera;
    const ViewEdges edges = view_edges(shape, camera);
    if (std::all_of(neighbours.begin(), neighbours.end(),
                    [&](const BoardRect& n) { return shown_whole_or_not(edges, n); }))
        return camera;
    const ShapeFraming& f = shape_framing(shape);
    const SafeArea& s = safe_area(shape, captions);
    // Kept from call to call, so that its lists are made once.
    thread_local Search search;
    // Long runs in a row, joined once for every zoom tried: wider than the
    // widest view's clear area, they are wider than any.
    thread_local std::vector<BoardRect> joined;
    std::span<const BoardRect> asked = neighbours;
    const float widest = std::fmin(camera.zoom, lowest_zoom);
    const float closest = std::fmax(camera.zoom, highest_zoom);
    const float margin = 1e-4f * (std::fabs(keep.min_x) + std::fabs(keep.max_x) + std::fabs(camera.center[0]) +
                                  f.frame_w / widest) +
                         1.0f;
    if (neighbours.size() >= kLineMembers && widest > 0.0f && std::isfinite(closest) &&
        (kClearOfEdge.x0 * f.frame_w / closest > margin) && std::isfinite(margin)) {
        search.near.clear();
        for (const BoardRect& n : neighbours) search.near.push_back(&n);
        join_long_runs((kClearOfEdge.x1 - kClearOfEdge.x0) * f.frame_w / widest, margin, search);
        if (!search.joined.empty()) {
            joined.clear();
            for (const BoardRect* n : search.near) joined.push_back(*n);
            asked = joined;
        }
    }
    Camera found = camera;
    zooms_tried(camera, lowest_zoom, highest_zoom, [&](float zoom, bool must_fit, bool own) {
        if (forced && forced_out(f, s, zoom, must_fit, keep, *forced)) return false;
        const Pair wanted = own ? camera.center : fit_camera_to_rect(captions, shape, keep, zoom).center;
        if (auto c = centre_at(f, s, zoom, wanted, keep, must_fit, asked, search)) {
            found = Camera{*c, zoom};
            return true;
        }
        return false;
    });
    return found;
}

}  // namespace view_search

Camera clear_view(bool captions, VideoShape shape, const Camera& camera, const BoardRect& keep,
                  std::span<const BoardRect> neighbours, float lowest_zoom, float highest_zoom) {
    return clear_view_forced(captions, shape, camera, keep, neighbours, lowest_zoom, highest_zoom, std::nullopt);
}

}  // namespace ovrane::model

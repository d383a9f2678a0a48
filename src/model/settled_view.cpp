#include "model/settled_view.hpp"

#include "model/card_reading.hpp"
#include "model/label_pairs.hpp"
#include "model/nearly_sorted.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <span>

namespace ovrane::model {

namespace {

// How far inside its limit a chosen centre is put, so that rounding never
// lands a neighbour a hair inside the frame or over the clear margin.
constexpr float kSlack = 0.25f;
// Where a neighbour shown whole is put when the view can: far enough in that
// the drift and the punch-in still have room before it nears the edge.
constexpr SafeArea kRoomyClear{0.065f, 0.935f, 0.065f, 0.935f};
// The step between zooms tried, and how many are tried at most either way.
constexpr float kZoomStep = 0.94f;
constexpr int kMaxZoomSteps = 64;

// One axis of the frame at a zoom: the view's half size and the safe and
// clear areas as offsets from the camera's centre, in board units.
struct Axis {
    float half = 0.0f;
    float safe_lo = 0.0f;
    float safe_hi = 0.0f;
    float clear_lo = 0.0f;
    float clear_hi = 0.0f;
};

Axis axis_at(float frame, float zoom, float safe0, float safe1, float clear0, float clear1) {
    return Axis{frame / zoom / 2.0f, (safe0 - 0.5f) * frame / zoom, (safe1 - 0.5f) * frame / zoom,
                (clear0 - 0.5f) * frame / zoom, (clear1 - 0.5f) * frame / zoom};
}

// The centres along one axis that keep [lo, hi] inside the safe span; the
// middle of the span on the middle of the box when it does not fit.
std::pair<float, float> keep_range(const Axis& a, float lo, float hi) {
    const float from = hi - a.safe_hi;
    const float to = lo - a.safe_lo;
    if (from <= to) return {from, to};
    const float middle = (lo + hi) / 2.0f - (a.safe_lo + a.safe_hi) / 2.0f;
    return {middle, middle};
}

bool out_along(const Axis& a, float c, float lo, float hi) { return hi <= c - a.half || lo >= c + a.half; }
bool clear_along(const Axis& a, float c, float lo, float hi) { return lo >= c + a.clear_lo && hi <= c + a.clear_hi; }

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

// Neighbours that share their top and bottom, `count` of them: their left
// sides sorted (Search::line_lo from `first`), each with its right side, the
// most of the right sides so far and the least from there on.
struct Line {
    std::uint32_t rep = 0;  // one of them, in `near`
    std::uint32_t first = 0;
    std::uint32_t count = 0;
};

enum class LineState { Out, Cleared, Shown };

// What one search for a clear view keeps from zoom to zoom, so that it
// makes its lists once.
struct Search {
    std::vector<const BoardRect*> near;  // in the neighbours' order
    std::vector<float> xs;               // the candidate centres' coordinates
    std::vector<float> ys;
    std::vector<float> x_costs;  // their share of the cost
    std::vector<float> y_costs;
    std::vector<std::uint32_t> columns;  // the x candidates, cheapest first
    std::vector<std::uint32_t> rows;     // the y candidates, cheapest first
    // Per neighbour near, a bit per row (in the order of `rows`): whether a
    // view centred there shows it along y, and whether clear of the edge.
    std::vector<std::uint64_t> shown;
    std::vector<std::uint64_t> clear;
    std::vector<std::uint64_t> blocked;  // per row, of one column
    std::vector<std::uint64_t> seen;
    std::vector<std::uint64_t> keyed;  // by_cost's scratch
    // The neighbours near, as lines and the loose rest (indices into `near`);
    // `shown` and `clear` hold the loose ones first, then the lines.
    std::vector<std::uint32_t> loose;
    std::vector<Line> lines;
    std::vector<float> line_lo;
    std::vector<float> line_hi;
    std::vector<float> line_most_hi;
    std::vector<float> line_least_hi;
    std::vector<std::pair<std::uint64_t, std::uint32_t>> by_y;
    std::vector<std::pair<std::uint64_t, std::uint32_t>> by_y_sorted;
    std::vector<std::pair<float, float>> sides;
    // Runs of neighbours in a row, joined (see join_long_runs).
    struct Member {
        float lo = 0.0f;
        float hi = 0.0f;
        std::uint32_t at = 0;
    };
    std::vector<Member> sides_of;
    std::vector<BoardRect> joined;
    std::vector<unsigned char> dropped;
};

// Removes every value that repeats an earlier one bit for bit, keeping the
// order of the rest. `seen` is scratch: a table of the values kept, by
// their bits plus one (0 for a free place).
void drop_repeats(std::vector<float>& values, std::vector<std::uint64_t>& seen) {
    if (values.size() < 2) return;
    std::size_t size = 16;
    while (size < values.size() * 2) size *= 2;
    seen.assign(size, 0);
    std::size_t kept = 0;
    for (std::size_t k = 0; k < values.size(); ++k) {
        const std::uint64_t key = std::uint64_t{std::bit_cast<std::uint32_t>(values[k])} + 1;
        std::size_t at = static_cast<std::size_t>((key * 0x9e3779b97f4a7c15ull) >> 40) & (size - 1);
        while (seen[at] != 0 && seen[at] != key) at = (at + 1) & (size - 1);
        if (seen[at] == key) continue;
        seen[at] = key;
        values[kept++] = values[k];
    }
    values.resize(kept);
}

// How many neighbours sharing their top and bottom make a line.
constexpr std::size_t kLineMembers = 8;

// Sorts `search.by_y` (pushed with their positions increasing) by key, then
// position, as std::ranges::sort would. Items in rows share a handful of
// keys: then each goes straight to its row's place, without comparing.
void sort_by_y(Search& search) {
    auto& by_y = search.by_y;
    constexpr std::size_t kFewKeys = 8;
    std::array<std::uint64_t, kFewKeys> keys{};
    std::array<std::size_t, kFewKeys> counts{};
    std::size_t distinct = 0;
    // A row's members come one after another, as a rule: the key of the one
    // before is asked first.
    std::size_t last = 0;
    bool in_order = true;
    for (std::size_t e = 0; e < by_y.size(); ++e) {
        const std::uint64_t key = by_y[e].first;
        if (e > 0 && key < by_y[e - 1].first) in_order = false;
        if (distinct > 0 && keys[last] == key) {
            ++counts[last];
            continue;
        }
        std::size_t k = 0;
        while (k < distinct && keys[k] != key) ++k;
        if (k == distinct) {
            if (distinct == kFewKeys) {
                std::ranges::sort(by_y);
                return;
            }
            keys[distinct++] = key;
        }
        ++counts[k];
        last = k;
    }
    // Positions increase within a key: keys in order are the sorted order.
    if (distinct < 2 || in_order) return;
    // Each key's place: after the lesser keys' members.
    std::array<std::size_t, kFewKeys> place{};
    for (std::size_t k = 0; k < distinct; ++k)
        for (std::size_t l = 0; l < distinct; ++l)
            if (keys[l] < keys[k]) place[k] += counts[l];
    auto& out = search.by_y_sorted;
    out.resize(by_y.size());
    for (const auto& entry : by_y) {
        std::size_t k = 0;
        while (keys[k] != entry.first) ++k;
        out[place[k]++] = entry;
    }
    by_y.swap(out);
}

// Neighbours in a row that overlap one after another, each the next, make
// a run. A view showing one of a run shows the next too, so it holds all
// of them whole or none: when the run is wider than the clear area, none.
// Such a run then rules out exactly the views that show its box, and the
// box stands in for it in `search.near` (which keeps its order otherwise).
// `clear_span` is the widest clear area asked about; `margin` more than
// rounding could hide, and less than the clear area lies inside the view.
void join_long_runs(float clear_span, float margin, Search& search) {
    std::vector<const BoardRect*>& near = search.near;
    if (near.size() < kLineMembers) return;
    auto& by_y = search.by_y;
    by_y.clear();
    for (std::uint32_t k = 0; k < near.size(); ++k) {
        const BoardRect& n = *near[k];
        if (!(std::isfinite(n.min_x) && std::isfinite(n.max_x) && std::isfinite(n.min_y) && std::isfinite(n.max_y) &&
              n.min_x < n.max_x && n.min_y < n.max_y))
            continue;
        by_y.push_back(
            {std::uint64_t{std::bit_cast<std::uint32_t>(n.min_y)} << 32 | std::bit_cast<std::uint32_t>(n.max_y), k});
    }
    // Neighbours come in their order, as a rule row by row: often sorted already.
    sort_by_y(search);
    search.joined.clear();
    search.joined.reserve(near.size());
    search.dropped.assign(near.size(), 0);
    auto& members = search.sides_of;
    for (std::size_t from = 0; from < by_y.size();) {
        std::size_t past = from + 1;
        while (past < by_y.size() && by_y[past].first == by_y[from].first) ++past;
        if (past - from >= kLineMembers) {
            members.clear();
            for (std::size_t k = from; k < past; ++k)
                members.push_back({near[by_y[k].second]->min_x, near[by_y[k].second]->max_x, by_y[k].second});
            // Members with equal left sides join whatever their order.
            const auto by_lo = [](const auto& a, const auto& b) { return a.lo < b.lo; };
            sort_nearly_sorted(members, by_lo);
            const BoardRect& row = *near[by_y[from].second];
            for (std::size_t a = 0; a < members.size();) {
                std::size_t b = a + 1;
                float hi = members[a].hi;
                // Every side here is a number: the larger without fmax's call.
                while (b < members.size() && members[b].lo < hi) {
                    hi = hi > members[b].hi ? hi : members[b].hi;
                    ++b;
                }
                if (b - a >= 2 && hi - members[a].lo > clear_span + margin) {
                    search.joined.push_back(BoardRect{members[a].lo, row.min_y, hi, row.max_y});
                    for (std::size_t k = a; k < b; ++k) search.dropped[members[k].at] = 1;
                }
                a = b;
            }
        }
        from = past;
    }
    if (search.joined.empty()) return;
    std::size_t kept = 0;
    for (std::size_t k = 0; k < near.size(); ++k)
        if (!search.dropped[k]) near[kept++] = near[k];
    near.resize(kept);
    for (const BoardRect& r : search.joined) near.push_back(&r);
}

// Sorts `near` into lines (see Line) and the loose rest, into `search`.
void make_lines(const std::vector<const BoardRect*>& near, Search& search) {
    search.loose.clear();
    search.lines.clear();
    search.line_lo.clear();
    search.line_hi.clear();
    search.line_most_hi.clear();
    search.line_least_hi.clear();
    auto& by_y = search.by_y;
    by_y.clear();
    for (std::uint32_t k = 0; k < near.size(); ++k) {
        const BoardRect& n = *near[k];
        const bool ordered = std::isfinite(n.min_x) && std::isfinite(n.max_x) && std::isfinite(n.min_y) &&
                             std::isfinite(n.max_y) && n.min_x <= n.max_x && n.min_y <= n.max_y;
        if (!ordered || near.size() < kLineMembers) {
            search.loose.push_back(k);
            continue;
        }
        by_y.push_back({std::uint64_t{std::bit_cast<std::uint32_t>(n.min_y)} << 32 | std::bit_cast<std::uint32_t>(n.max_y), k});
    }
    sort_by_y(search);
    auto& sides = search.sides;
    for (std::size_t from = 0; from < by_y.size();) {
        std::size_t past = from + 1;
        while (past < by_y.size() && by_y[past].first == by_y[from].first) ++past;
        if (past - from < kLineMembers) {
            for (std::size_t k = from; k < past; ++k) search.loose.push_back(by_y[k].second);
        } else {
            sides.clear();
            for (std::size_t k = from; k < past; ++k) sides.emplace_back(near[by_y[k].second]->min_x, near[by_y[k].second]->max_x);
            sort_nearly_sorted(sides);
            const auto first = static_cast<std::uint32_t>(search.line_lo.size());
            search.lines.push_back({by_y[from].second, first, static_cast<std::uint32_t>(sides.size())});
            float most = -std::numeric_limits<float>::infinity();
            for (const auto& [lo, hi] : sides) {
                search.line_lo.push_back(lo);
                search.line_hi.push_back(hi);
                most = std::fmax(most, hi);
                search.line_most_hi.push_back(most);
            }
            search.line_least_hi.resize(search.line_lo.size());
            float least = std::numeric_limits<float>::infinity();
            for (std::size_t k = search.line_lo.size(); k-- > first;) {
                least = std::fmin(least, search.line_hi[k]);
                search.line_least_hi[k] = least;
            }
        }
        from = past;
    }
    // The loose ones in the neighbours' order, as they came.
    sort_nearly_sorted(search.loose);
}

// Whether a view centred at `cx` shows none of a line along x, shows some of
// it all clear of the edge, or shows some not clear: what its members
// would say one by one.
LineState line_state(const Axis& a, float cx, const Line& line, const Search& search) {
    const float view_lo = cx - a.half;
    const float view_hi = cx + a.half;
    const float clear_lo = cx + a.clear_lo;
    const float clear_hi = cx + a.clear_hi;
    const std::span<const float> los(search.line_lo.data() + line.first, line.count);
    const std::span<const float> his(search.line_hi.data() + line.first, line.count);
    if (!(view_lo < clear_lo && clear_hi < view_hi)) {
        // Rounding has closed the margin: asked member by member.
        bool shown = false;
        for (std::size_t k = 0; k < line.count; ++k) {
            if (out_along(a, cx, los[k], his[k])) continue;
            if (!clear_along(a, cx, los[k], his[k])) return LineState::Shown;
            shown = true;
        }
        return shown ? LineState::Cleared : LineState::Out;
    }
    // Sorted by their left sides: those left of the clear area, and those
    // left of the view's right edge, come first.
    const auto before_clear = static_cast<std::size_t>(std::ranges::lower_bound(los, clear_lo) - los.begin());
    const auto before_right = static_cast<std::size_t>(std::ranges::lower_bound(los, view_hi) - los.begin());
    // Shown and not clear: starting left of the clear area and reaching into
    // the view, or starting in the view and reaching past the clear area.
    if ((before_clear > 0 && search.line_most_hi[line.first + before_clear - 1] > view_lo) ||
        (before_right > 0 && search.line_most_hi[line.first + before_right - 1] > clear_hi))
        return LineState::Shown;
    // Clear: starting inside the clear area and ending inside it.
    if (before_clear < line.count && search.line_least_hi[line.first + before_clear] <= clear_hi)
        return LineState::Cleared;
    return LineState::Out;
}

// The candidates in order of their cost, the first of equal ones first.
// There are a few dozen at most as a rule: sorted by insertion.
// The costs are squares, none of them not a number: as bits they order as
// they do as numbers, so many are sorted as cost and place in one word.
void by_cost(const std::vector<float>& costs, std::vector<std::uint32_t>& order,
             std::vector<std::uint64_t>& keyed) {
    order.resize(costs.size());
    if (order.size() > 64) {
        keyed.resize(costs.size());
        for (std::uint32_t k = 0; k < costs.size(); ++k)
            keyed[k] = std::uint64_t{std::bit_cast<std::uint32_t>(costs[k])} << 32 | k;
        std::ranges::sort(keyed);
        for (std::size_t k = 0; k < keyed.size(); ++k) order[k] = static_cast<std::uint32_t>(keyed[k]);
        return;
    }
    for (std::uint32_t k = 0; k < order.size(); ++k) order[k] = k;
    const auto before = [&](std::uint32_t l, std::uint32_t r) {
        return costs[l] < costs[r] || (costs[l] == costs[r] && l < r);
    };
    for (std::size_t k = 1; k < order.size(); ++k) {
        const std::uint32_t v = order[k];
        std::size_t at = k;
        for (; at > 0 && before(v, order[at - 1]); --at) order[at] = order[at - 1];
        order[at] = v;
    }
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

// The automatic camera of an element with none of its own, before it is
// cleared of its neighbours.
Camera fitted_camera(const Project& project, const BoardRect& rect) {
    const ShapeFraming& f = shape_framing(project.shape);
    const SafeArea& s = safe_area(project.shape, project.captions);
    const float extent_x = std::fmax(rect.max_x - rect.min_x, 1.0f);
    const float extent_y = std::fmax(rect.max_y - rect.min_y, 1.0f);
    // fmin ignores a candidate that is not a number.
    const float fit = std::fmin((s.x1 - s.x0) * f.frame_w / (f.framing_k * extent_x),
                                (s.y1 - s.y0) * f.frame_h / (f.framing_k * extent_y));
    return fit_camera_to_rect(project.captions, project.shape, rect, std::clamp(fit, kWidestAutoZoom, kClosestAutoZoom));
}

}  // namespace

namespace {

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

namespace {

// Calls `visit(zoom, must_fit, own)` for the zooms clear_view tries, in its
// order (`own` for the camera's own, first), until it answers true; whether
// one did.
template <typename Visit>
bool zooms_tried(const Camera& camera, float lowest_zoom, float highest_zoom, Visit&& visit) {
    if (visit(camera.zoom, false, true)) return true;
    float wider = camera.zoom * kZoomStep;
    float closer = camera.zoom / kZoomStep;
    for (int step = 0; step < kMaxZoomSteps && (wider >= lowest_zoom || closer <= highest_zoom); ++step) {
        for (const float zoom : {wider, closer}) {
            if (zoom < lowest_zoom || zoom > highest_zoom) continue;
            if (visit(zoom, zoom > camera.zoom, false)) return true;
        }
        wider *= kZoomStep;
        closer /= kZoomStep;
    }
    return false;
}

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

}  // namespace

Camera clear_view(bool captions, VideoShape shape, const Camera& camera, const BoardRect& keep,
                  std::span<const BoardRect> neighbours, float lowest_zoom, float highest_zoom) {
    return clear_view_forced(captions, shape, camera, keep, neighbours, lowest_zoom, highest_zoom, std::nullopt);
}

bool on_board_during(const Project& project, std::span<const ElementSlot> slots, std::size_t k, float start,
                     float end) {
    if (!(slots[k].draw_start < end)) return false;
    return project.elements[k].exit == Exit::Stay || slots[k].end + kExitSecs > start;
}

namespace {

// Where a neighbour has to reach to make a difference to clear_view: one
// wholly outside is out of `camera`'s view and out of every view at zooms
// from `lowest_zoom` up centred where `keep` stays in the safe area (or, where
// it does not fit, on its middle). Not finite when that is not known.
BoardRect clearing_reach(bool captions, VideoShape shape, const Camera& camera, const BoardRect& keep,
                         float lowest_zoom) {
    constexpr float inf = std::numeric_limits<float>::infinity();
    const float zoom = std::min(camera.zoom, lowest_zoom);
    const bool known = camera.zoom > 0.0f && lowest_zoom > 0.0f && std::isfinite(camera.center[0]) &&
                       std::isfinite(camera.center[1]) && std::isfinite(keep.min_x) && std::isfinite(keep.min_y) &&
                       std::isfinite(keep.max_x) && std::isfinite(keep.max_y);
    if (!known) return BoardRect{-inf, -inf, inf, inf};
    const ShapeFraming& f = shape_framing(shape);
    const SafeArea& s = safe_area(shape, captions);
    // Along one axis, at the widest view (`frame` across): the view with
    // `keep` at the safe area's far side, the one with it at the near side,
    // the one with its middle on the safe area's middle and the camera's own;
    // a little more for rounding.
    const auto span = [](float frame, float safe0, float safe1, float lo, float hi, float centre) {
        const float middle = (lo + hi) / 2.0f;
        const float low =
            std::min({hi - safe1 * frame, middle - (safe0 + safe1) / 2.0f * frame, centre - frame / 2.0f});
        const float high = std::max({lo + (1.0f - safe0) * frame, middle + (1.0f - (safe0 + safe1) / 2.0f) * frame,
                                     centre + frame / 2.0f});
        const float margin = frame * 0.01f + 1.0f;
        return std::pair{low - margin, high + margin};
    };
    const auto [x0, x1] = span(f.frame_w / zoom, s.x0, s.x1, keep.min_x, keep.max_x, camera.center[0]);
    const auto [y0, y1] = span(f.frame_h / zoom, s.y0, s.y1, keep.min_y, keep.max_y, camera.center[1]);
    return BoardRect{x0, y0, x1, y1};
}

bool ordered_finite(const BoardRect& r) {
    return std::isfinite(r.min_x) && std::isfinite(r.min_y) && std::isfinite(r.max_x) && std::isfinite(r.max_y) &&
           r.min_x <= r.max_x && r.min_y <= r.max_y;
}

// How many items near an item are asked whether they are read together
// with it: a label has one picture, and a board where thousands lie in one
// place gets no better view from asking them all.
constexpr std::size_t kPartnersLooked = 64;

// What the camera of element i with none of its own is made from: fitted to
// its box, then cleared of what is on the board while it is shown.
struct Clearing {
    Camera fitted;
    BoardRect keep;  // the item's own ink (its marks too): what stays in the safe area
    float lowest = 0.0f;
    float highest = 0.0f;
    // A card's view widens below `lowest` (where its text would read) only
    // when no view from there keeps the rule; down to this zoom, 0 for others.
    float lowest_else = 0.0f;
    std::vector<BoardRect> neighbours;

    // The widest zoom the view may come to.
    float widest() const { return lowest_else > 0.0f ? std::fmin(lowest, lowest_else) : lowest; }

    Camera camera(const Project& project, const std::optional<BoardRect>& forced = std::nullopt) const {
        const Camera near =
            clear_view_forced(project.captions, project.shape, fitted, keep, neighbours, lowest, highest, forced);
        if (!(lowest_else > 0.0f && lowest_else < lowest) ||
            std::all_of(neighbours.begin(), neighbours.end(),
                        [&](const BoardRect& n) { return shown_whole_or_not(project.shape, near, n); }))
            return near;
        return clear_view_forced(project.captions, project.shape, fitted, keep, neighbours, lowest_else, highest,
                                 forced);
    }
};

// The view element i starts from and its limits, without its neighbours:
// fitted to its box and to the items on the board then that are read
// together with it (a label and the picture it names), which it keeps in
// the safe area too. `grid` holds `inks`; `found` is scratch.
void fit_clearing(const Project& project, std::span<const Pair> sizes, std::span<const BoardRect> inks,
                  std::span<const ElementSlot> slots, std::size_t i, const BoxGrid& grid,
                  std::vector<std::size_t>& found, Clearing& out) {
    const Element& e = project.elements[i];
    const auto box_of = [&](std::size_t k) {
        const float hw = std::fabs(sizes[k][0]) / 2.0f;
        const float hh = std::fabs(sizes[k][1]) / 2.0f;
        const Pair p = project.elements[k].pos;
        return BoardRect{p[0] - hw, p[1] - hh, p[0] + hw, p[1] + hh};
    };
    const BoardRect rect = box_of(i);
    BoardRect framed = rect;
    out.keep = rect_union(rect, inks[i]);
    if (!is_arrow(e) && ordered_finite(rect)) {
        grid.some_near(pairing_reach(rect), i, kPartnersLooked, found);
        // In their order, whatever order the grid gives them.
        std::ranges::sort(found);
        for (const std::size_t j : found) {
            const BoardRect other = box_of(j);
            if (!ordered_finite(other) || !read_together(e, rect, project.elements[j], other)) continue;
            if (!on_board_during(project, slots, j, slots[i].draw_start, slots[i].end)) continue;
            framed = rect_union(framed, other);
            out.keep = rect_union(out.keep, rect_union(other, inks[j]));
        }
    }
    out.fitted = fitted_camera(project, framed);
    out.lowest_else = 0.0f;
    out.lowest = out.fitted.zoom * kWidestClearing;
    out.highest = out.fitted.zoom * kClosestClearing;
    // A card is seen close enough for its text to read, as far as it is
    // still seen whole, and its view widens no further to show a neighbour.
    if (const std::optional<float> text = card_text_height(e, sizes[i])) {
        const ShapeFraming& f = shape_framing(project.shape);
        const SafeArea& s = safe_area(project.shape, project.captions);
        // The safe area keeps its own margin from the frame's edge: the card
        // may fill it.
        constexpr float kRoom = 1.02f;
        const float whole = std::fmin((s.x1 - s.x0) * f.frame_w / (kRoom * std::fmax(framed.max_x - framed.min_x, 1.0f)),
                                      (s.y1 - s.y0) * f.frame_h / (kRoom * std::fmax(framed.max_y - framed.min_y, 1.0f)));
        const float zoom = std::fmin(reading_zoom(project.shape, *text), whole);
        if (zoom > out.fitted.zoom && std::isfinite(zoom)) {
            out.fitted = fit_camera_to_rect(project.captions, project.shape, framed, zoom);
            out.lowest_else = out.lowest;
            out.lowest = zoom;
            out.highest = std::fmax(out.highest, zoom);
        }
    }
}

// `grid` holds `inks`; `found` is scratch.
void clearing_of(const Project& project, std::span<const Pair> sizes, std::span<const BoardRect> inks,
                 std::span<const ElementSlot> slots, std::size_t i, const BoxGrid& grid,
                 std::vector<std::size_t>& found, Clearing& out) {
    fit_clearing(project, sizes, inks, slots, i, grid, found, out);
    // Only the earlier items within reach, in their order (which settles ties).
    grid.near(clearing_reach(project.captions, project.shape, out.fitted, out.keep, out.widest()), i, found);
    out.neighbours.clear();
    for (const std::size_t j : found)
        if (on_board_during(project, slots, j, slots[i].draw_start, slots[i].end)) out.neighbours.push_back(inks[j]);
}

// Neighbours past this many are kept as a fingerprint rather than box by box:
// on a crowded board every earlier item is in reach of every later one, and
// keeping them all would grow with the square of the items.
constexpr std::size_t kNeighboursKept = 16;

// Appends to `inputs` what the camera made from `clearing` is made of: the
// view it starts from, its limits, the number of neighbours, the first
// `kNeighboursKept` of them and a fingerprint of the rest.
void add_inputs(const Project& project, const Clearing& clearing, std::vector<float>& inputs) {
    const Camera& c = clearing.fitted;
    const BoardRect& k = clearing.keep;
    const std::size_t count = clearing.neighbours.size();
    inputs.insert(inputs.end(),
                  {static_cast<float>(project.shape), project.captions ? 1.0f : 0.0f, c.center[0], c.center[1], c.zoom,
                   k.min_x, k.min_y, k.max_x, k.max_y, clearing.lowest, clearing.highest, clearing.lowest_else,
                   std::bit_cast<float>(static_cast<std::uint32_t>(count)),
                   std::bit_cast<float>(static_cast<std::uint32_t>(count >> 32))});
    const std::size_t kept = std::min(count, kNeighboursKept);
    for (std::size_t j = 0; j < kept; ++j) {
        const BoardRect& n = clearing.neighbours[j];
        inputs.insert(inputs.end(), {n.min_x, n.min_y, n.max_x, n.max_y});
    }
    if (kept == count) return;
    // Two independent 64-bit hashes of the rest's bits, two numbers at a
    // time in one pass (this runs for every neighbour of every item): a
    // change that left both alone would be needed to keep a stale camera.
    std::uint64_t summed = 0xcbf29ce484222325ull;
    std::uint64_t mixed = 0x243f6a8885a308d3ull;
    const auto pair_bits = [](float a, float b) {
        return std::uint64_t{std::bit_cast<std::uint32_t>(a)} << 32 | std::bit_cast<std::uint32_t>(b);
    };
    for (const BoardRect& n : std::span(clearing.neighbours).subspan(kept)) {
        for (const std::uint64_t bits : {pair_bits(n.min_x, n.min_y), pair_bits(n.max_x, n.max_y)}) {
            summed = (summed + bits) * 0xff51afd7ed558ccdull;
            summed ^= summed >> 33;
            mixed = (mixed ^ bits) * 0x9e3779b97f4a7c15ull;
            mixed ^= mixed >> 29;
        }
    }
    for (const std::uint64_t h : {summed, mixed})
        inputs.insert(inputs.end(), {std::bit_cast<float>(static_cast<std::uint32_t>(h)),
                                     std::bit_cast<float>(static_cast<std::uint32_t>(h >> 32))});
}

// Whether two boxes share more than a sliver (more than rounding could make
// of a touch).
bool overlapping(const BoardRect& a, const BoardRect& b) {
    constexpr float sliver = 0.1f;
    return a.max_x > b.min_x + sliver && b.max_x > a.min_x + sliver && a.max_y > b.min_y + sliver &&
           b.max_y > a.min_y + sliver;
}

// How many earlier items an item is compared with to find what it overlaps.
// Finding fewer only makes the groups below smaller, never wrong; on a board
// where thousands lie in one place a few are enough to join them.
constexpr std::size_t kOverlapsLooked = 64;
constexpr std::uint32_t kNoGroup = std::numeric_limits<std::uint32_t>::max();

// The earlier items that stay on the board, in groups joined by overlaps: an
// item in view overlapping another shows that one too, so a view that keeps
// the rule and shows one item of a group whole holds the whole group whole.
// Each group lies in a box; a view of an item that overlaps it must hold
// that box in its clear area. When no view in reach can, the item's search
// is known to find nothing before it starts: on a crowded board most of it.
struct OverlapGroups {
    std::vector<std::uint32_t> parent;  // per element: itself for a group's root, kNoGroup outside any
    std::vector<BoardRect> box;         // at a root: around the group
    std::vector<float> latest;          // at a root: the group's latest draw start

    std::uint32_t root(std::uint32_t i) {
        while (parent[i] != i) {
            parent[i] = parent[parent[i]];
            i = parent[i];
        }
        return i;
    }

    // Element j joins the groups it overlaps (of those found).
    void add(const Project& project, std::span<const BoardRect> inks, std::span<const ElementSlot> slots,
             std::size_t j, const BoxGrid& grid, std::vector<std::size_t>& found) {
        const BoardRect& ink = inks[j];
        if (project.elements[j].exit != Exit::Stay || !ordered_finite(ink) || !std::isfinite(slots[j].draw_start))
            return;
        const auto me = static_cast<std::uint32_t>(j);
        parent[j] = me;
        box[j] = ink;
        latest[j] = slots[j].draw_start;
        grid.some_near(ink, j, kOverlapsLooked, found);
        for (const std::size_t k : found) {
            if (parent[k] == kNoGroup || !overlapping(inks[k], ink)) continue;
            const std::uint32_t a = root(me);
            const std::uint32_t b = root(static_cast<std::uint32_t>(k));
            if (a == b) continue;
            parent[b] = a;
            box[a] = rect_union(box[a], box[b]);
            latest[a] = std::fmax(latest[a], latest[b]);
        }
    }

    // Where the groups that `keep` overlaps lie, with `keep`, counting only
    // groups wholly drawn before `end` (on the board then, as they stay).
    std::optional<BoardRect> forced_by(std::span<const BoardRect> inks, const BoardRect& keep, std::size_t i,
                                       float end, const BoxGrid& grid, std::vector<std::size_t>& found) {
        if (!ordered_finite(keep)) return std::nullopt;
        BoardRect forced = keep;
        grid.some_near(keep, i, kOverlapsLooked, found);
        for (const std::size_t k : found) {
            if (parent[k] == kNoGroup || !overlapping(inks[k], keep)) continue;
            const std::uint32_t r = root(static_cast<std::uint32_t>(k));
            if (latest[r] < end) forced = rect_union(forced, box[r]);
        }
        return forced;
    }
};

}  // namespace

std::vector<Camera> element_cameras(const Project& project, std::span<const Pair> sizes,
                                    std::span<const BoardRect> inks, std::span<const ElementSlot> slots,
                                    const BoxGrid& grid, KeptCameras& kept) {
    std::vector<Camera> cameras;
    cameras.reserve(project.elements.size());
    KeptCameras made;
    made.inputs.reserve(kept.inputs.size());
    made.starts.reserve(project.elements.size() + 1);
    made.starts.push_back(0);
    std::vector<std::size_t> found;
    Clearing clearing;
    const ShapeFraming& f = shape_framing(project.shape);
    const SafeArea& s = safe_area(project.shape, project.captions);
    OverlapGroups groups;
    groups.parent.assign(project.elements.size(), kNoGroup);
    groups.box.resize(project.elements.size());
    groups.latest.resize(project.elements.size());
    // Around every earlier item, whether on the board or not; unknown once
    // one has a side that is not a finite number.
    BoardRect before{};
    bool any_before = false;
    bool before_known = true;
    for (std::size_t i = 0; i < project.elements.size(); ++i) {
        if (const std::optional<Camera>& own = project.elements[i].camera) {
            cameras.push_back(*own);
        } else {
            fit_clearing(project, sizes, inks, slots, i, grid, found, clearing);
            // When the view it starts from already shows everything before it
            // whole (or none of it), that view is its camera, as clear_view
            // would answer; so too when no view in reach can hold what it
            // must show. Neither needs its neighbours one by one.
            std::optional<BoardRect> forced;
            bool settled = before_known && (!any_before || shown_whole_or_not(project.shape, clearing.fitted, before));
            if (!settled) {
                forced = groups.forced_by(inks, clearing.keep, i, slots[i].end, grid, found);
                settled = forced && clearing.fitted.zoom > 0.0f && std::isfinite(clearing.fitted.zoom) &&
                          !zooms_tried(clearing.fitted, clearing.widest(), clearing.highest,
                                       [&](float zoom, bool must_fit, bool) {
                                           return !forced_out(f, s, zoom, must_fit, clearing.keep, *forced);
                                       });
            }
            if (settled) {
                cameras.push_back(clearing.fitted);
            } else {
                clearing_of(project, sizes, inks, slots, i, grid, found, clearing);
                // Everything clear_view reads, as numbers.
                const std::size_t from = made.inputs.size();
                add_inputs(project, clearing, made.inputs);
                // Compared bit for bit: a value that is not a number matches itself.
                const std::size_t count = made.inputs.size() - from;
                const bool same = i + 1 < kept.starts.size() && kept.starts[i + 1] - kept.starts[i] == count &&
                                  std::memcmp(made.inputs.data() + from, kept.inputs.data() + kept.starts[i],
                                              count * sizeof(float)) == 0;
                cameras.push_back(same ? kept.cameras[i] : clearing.camera(project, forced));
            }
        }
        made.starts.push_back(made.inputs.size());
        groups.add(project, inks, slots, i, grid, found);
        if (!ordered_finite(inks[i])) before_known = false;
        before = any_before ? rect_union(before, inks[i]) : inks[i];
        any_before = true;
    }
    made.cameras = cameras;
    kept = std::move(made);
    return cameras;
}

// Declared with the other automatic cameras: an element's view is the one
// the timeline settles on, neighbours cleared.
Camera camera_for_element(const Project& project, std::size_t index, const ElementSizeFn& size) {
    const Element& e = project.elements.at(index);
    if (e.camera) return *e.camera;
    std::vector<Pair> sizes;
    std::vector<BoardRect> inks;
    for (std::size_t i = 0; i <= index; ++i) {
        sizes.push_back(size(project.elements[i]));
        inks.push_back(element_ink_rect(project.elements[i], sizes.back()));
    }
    const std::vector<ElementSlot> slots = element_slots(project.elements);
    std::vector<std::size_t> found;
    Clearing clearing;
    clearing_of(project, sizes, inks, slots, index, make_box_grid(inks), found, clearing);
    return clearing.camera(project);
}

}  // namespace ovrane::model

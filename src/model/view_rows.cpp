// The neighbours of a search for a clear view that lie in rows: items in a
// row share their top and bottom, and past a few of them such a row is asked
// as one, through its sides sorted, rather than item by item.
#include "model/view_search.hpp"

#include "foundation/nearly_sorted.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <limits>

namespace ovrane::model::view_search {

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

namespace {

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

}  // namespace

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
            foundation::sort_nearly_sorted(members, by_lo);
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
            foundation::sort_nearly_sorted(sides);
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
    foundation::sort_nearly_sorted(search.loose);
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

}  // namespace ovrane::model::view_search

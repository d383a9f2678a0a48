#include "model/box_grid.hpp"

#include "foundation/nearly_sorted.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace ovrane::model {

namespace {

// A box touching more cells than this is given with every answer instead:
// one as large as the board would otherwise fill every cell.
constexpr std::size_t kMostCells = 64;

bool finite(const BoardRect& r) {
    return std::isfinite(r.min_x) && std::isfinite(r.min_y) && std::isfinite(r.max_x) && std::isfinite(r.max_y);
}

// The cell along one axis that holds `v` (the first or last one for a place
// before or past the grid).
std::size_t cell_at(float origin, float cell, std::size_t cells, float v) {
    const float c = std::floor((v - origin) / cell);
    return static_cast<std::size_t>(std::clamp(c, 0.0f, static_cast<float>(cells - 1)));
}

// The cells [from, to] along one axis that the span [lo, hi] touches.
std::pair<std::size_t, std::size_t> cell_span(float origin, float cell, std::size_t cells, float lo, float hi) {
    return {cell_at(origin, cell, cells, lo), cell_at(origin, cell, cells, hi)};
}

}  // namespace

BoxGrid make_box_grid(std::span<const BoardRect> boxes) {
    BoxGrid g;
    g.boxes.assign(boxes.begin(), boxes.end());
    BoardRect all{};
    std::size_t placed = 0;
    std::vector<double> sides;
    for (const BoardRect& b : boxes) {
        if (!finite(b) || b.min_x > b.max_x || b.min_y > b.max_y) continue;
        all = placed++ == 0 ? b : rect_union(all, b);
        sides.push_back(std::max(static_cast<double>(b.max_x) - b.min_x, static_cast<double>(b.max_y) - b.min_y));
    }
    if (placed == 0) {
        for (std::size_t i = 0; i < boxes.size(); ++i) g.everywhere.push_back(i);
        return g;
    }
    // About as many cells as boxes.
    const double w = static_cast<double>(all.max_x) - all.min_x;
    const double h = static_cast<double>(all.max_y) - all.min_y;
    double cell = std::sqrt(w * h / static_cast<double>(placed));
    // Not much smaller than the middle box's longer side, though: boxes that
    // overlap one another would each fill many cells, and every answer would
    // look at each of them many times.
    std::ranges::nth_element(sides, sides.begin() + static_cast<std::ptrdiff_t>(sides.size() / 2));
    cell = std::max({cell, sides[sides.size() / 2] / 2.0, std::max(w, h) / 4096.0, 1e-3});
    g.min_x = all.min_x;
    g.min_y = all.min_y;
    g.cell = static_cast<float>(cell);
    g.cols = static_cast<std::size_t>(w / cell) + 1;
    g.rows = static_cast<std::size_t>(h / cell) + 1;

    // Counted first, then placed: one array for all cells.
    std::vector<std::pair<std::size_t, std::size_t>> xs(boxes.size()), ys(boxes.size());
    std::vector<unsigned char> spread(boxes.size(), 0);
    g.first_col.assign(boxes.size(), 0);
    g.first_row.assign(boxes.size(), 0);
    g.starts.assign(g.cols * g.rows + 1, 0);
    for (std::size_t i = 0; i < boxes.size(); ++i) {
        const BoardRect& b = boxes[i];
        if (!finite(b) || b.min_x > b.max_x || b.min_y > b.max_y) {
            g.everywhere.push_back(i);
            continue;
        }
        xs[i] = cell_span(g.min_x, g.cell, g.cols, b.min_x, b.max_x);
        ys[i] = cell_span(g.min_y, g.cell, g.rows, b.min_y, b.max_y);
        if ((xs[i].second - xs[i].first + 1) * (ys[i].second - ys[i].first + 1) > kMostCells) {
            g.everywhere.push_back(i);
            continue;
        }
        spread[i] = 1;
        g.first_col[i] = static_cast<std::uint32_t>(xs[i].first);
        g.first_row[i] = static_cast<std::uint32_t>(ys[i].first);
        for (std::size_t r = ys[i].first; r <= ys[i].second; ++r)
            for (std::size_t c = xs[i].first; c <= xs[i].second; ++c) ++g.starts[r * g.cols + c + 1];
    }
    for (std::size_t c = 1; c < g.starts.size(); ++c) g.starts[c] += g.starts[c - 1];
    g.items.resize(g.starts.back());
    std::vector<std::size_t> fill(g.starts.begin(), g.starts.end() - 1);
    for (std::size_t i = 0; i < boxes.size(); ++i) {
        if (!spread[i]) continue;
        for (std::size_t r = ys[i].first; r <= ys[i].second; ++r)
            for (std::size_t c = xs[i].first; c <= xs[i].second; ++c) g.items[fill[r * g.cols + c]++] = i;
    }
    return g;
}

namespace {

// Both kinds of answer: at most `most` boxes.
void gather(const BoxGrid& g, const BoardRect& area, std::size_t below, std::size_t most,
            std::vector<std::size_t>& out) {
    out.clear();
    if (most == 0) return;
    below = std::min(below, g.boxes.size());
    if (!finite(area) || !(area.min_x <= area.max_x && area.min_y <= area.max_y) || g.cols == 0) {
        for (std::size_t i = 0; i < below && out.size() < most; ++i) out.push_back(i);
        return;
    }
    const auto apart = [&](const BoardRect& b) {
        return b.max_x < area.min_x || b.min_x > area.max_x || b.max_y < area.min_y || b.min_y > area.max_y;
    };
    // Each cell's boxes, and those everywhere, are in increasing order: past
    // `below` none is wanted, and when one run alone gave boxes they need no
    // sorting (a crowded cell would otherwise be sorted for every item).
    std::size_t runs = 0;
    for (const std::size_t i : g.everywhere) {
        if (i >= below) break;
        if (!apart(g.boxes[i])) out.push_back(i);
        if (out.size() >= most) return;
    }
    if (!out.empty()) ++runs;
    const auto [c0, c1] = cell_span(g.min_x, g.cell, g.cols, area.min_x, area.max_x);
    const auto [r0, r1] = cell_span(g.min_y, g.cell, g.rows, area.min_y, area.max_y);
    for (std::size_t r = r0; r <= r1; ++r) {
        for (std::size_t c = c0; c <= c1; ++c) {
            const std::size_t given = out.size();
            // A box touching a cell between the area's first and last ones
            // reaches past the area's near side and starts short of its far
            // side (the cell of a place never falls as the place grows), so
            // along that axis it is not apart.
            const bool inner_x = c0 < c && c < c1;
            const bool inner_y = r0 < r && r < r1;
            for (std::size_t k = g.starts[r * g.cols + c]; k < g.starts[r * g.cols + c + 1]; ++k) {
                const std::size_t i = g.items[k];
                if (i >= below) break;
                // A box in several cells is given once: from the cell that
                // holds the corner of its overlap with the area.
                if (std::max<std::size_t>(g.first_col[i], c0) != c || std::max<std::size_t>(g.first_row[i], r0) != r)
                    continue;
                const BoardRect& b = g.boxes[i];
                if (!inner_x && (b.max_x < area.min_x || b.min_x > area.max_x)) continue;
                if (!inner_y && (b.max_y < area.min_y || b.min_y > area.max_y)) continue;
                out.push_back(i);
                if (out.size() >= most) return;
            }
            if (out.size() > given) ++runs;
        }
    }
    // Runs from cells in a row often follow one another in order already.
    if (runs > 1) foundation::sort_nearly_sorted(out);
}

}  // namespace

void BoxGrid::near(const BoardRect& area, std::size_t below, std::vector<std::size_t>& out) const {
    gather(*this, area, below, std::numeric_limits<std::size_t>::max(), out);
}

void BoxGrid::some_near(const BoardRect& area, std::size_t below, std::size_t most,
                        std::vector<std::size_t>& out) const {
    gather(*this, area, below, most, out);
}

}  // namespace ovrane::model

/*
 * Joins each text of a shot with the pictures it is read with, using a disjoint-set forest over
 * indices counted from the shot's first item. Links are transitive, so two labels of one picture
 * share a group, while arrows stay alone.
 */
#include "reframe/groups.hpp"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <string>
#include <variant>

namespace ovrane::reframe {

namespace {

bool is_text(const model::Element& e) { return std::holds_alternative<model::TextKind>(e.kind); }

// Shortens the path as it climbs. Parents never have a higher index than their children, so the
// climb ends.
std::size_t root(std::vector<std::size_t>& parent, std::size_t i) {
    while (parent[i] != i) i = parent[i] = parent[parent[i]];
    return i;
}

}  // namespace

std::vector<std::size_t> shot_groups(std::span<const model::Element> elements, std::span<const Box> boxes,
                                     std::size_t first, std::size_t last) {
    if (first > last || last >= elements.size() || last >= boxes.size()) return {};
    const std::size_t n = last - first + 1;
    std::vector<std::size_t> parent(n);
    std::iota(parent.begin(), parent.end(), std::size_t{0});
    for (std::size_t a = 0; a < n; ++a) {
        const model::Element& words = elements[first + a];
        if (!is_text(words)) continue;
        for (std::size_t b = 0; b < n; ++b) {
            const model::Element& picture = elements[first + b];
            if (is_text(picture) || is_arrow(picture)) continue;
            if (!read_together(words, boxes[first + a], picture, boxes[first + b])) continue;
            const std::size_t ra = root(parent, a);
            const std::size_t rb = root(parent, b);
            // The lower root wins, which makes every root its group's first item: texts 0 and 3
            // around picture 2 give 0, 1, 0, 0.
            parent[std::max(ra, rb)] = std::min(ra, rb);
        }
    }
    std::vector<std::size_t> out(n);
    for (std::size_t k = 0; k < n; ++k) out[k] = root(parent, k);
    return out;
}

model::Reveal turned_arrow_reveal(model::Reveal reveal) {
    return reveal == model::Reveal::FromLeft || reveal == model::Reveal::FromRight ? model::Reveal::Draw : reveal;
}

}  // namespace ovrane::reframe

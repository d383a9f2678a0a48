#include "reframe/groups.hpp"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <string>
#include <variant>

#include "foundation/unicode.hpp"

namespace ovrane::reframe {

namespace {

// A label sits this close above or below its picture in every layout the
// program makes (the layout's gap is 56).
constexpr float kLabelGap = 80.0f;
// A picture this close beside a line of words goes with it.
constexpr float kBesideGap = 120.0f;
// A picture up to this many times the height of the words beside it marks
// that line; a larger one stands on its own next to them.
constexpr float kIconHeight = 2.5f;

bool is_text(const model::Element& e) { return std::holds_alternative<model::TextKind>(e.kind); }

float centre_x(const Box& b) { return (b.min_x + b.max_x) / 2.0f; }

// The two boxes' shared extent along x (negative: the gap between them).
float overlap_x(const Box& a, const Box& b) { return std::min(a.max_x, b.max_x) - std::max(a.min_x, b.min_x); }
float overlap_y(const Box& a, const Box& b) { return std::min(a.max_y, b.max_y) - std::max(a.min_y, b.min_y); }

// A label centred just above or below the picture it names.
bool labels(const Box& words, const Box& picture) {
    const float narrower = std::min(box_width(words), box_width(picture));
    const float wider = std::max(box_width(words), box_width(picture));
    return overlap_x(words, picture) >= 0.5f * narrower &&
           std::fabs(centre_x(words) - centre_x(picture)) <= 0.25f * wider && -overlap_y(words, picture) <= kLabelGap;
}

// A small picture on the line of the words beside it.
bool marks_line(const Box& words, const Box& picture) {
    const float lower = std::min(box_height(words), box_height(picture));
    const float mid = (picture.min_y + picture.max_y) / 2.0f;
    return overlap_y(words, picture) >= 0.5f * lower && -overlap_x(words, picture) <= kBesideGap &&
           mid >= words.min_y && mid <= words.max_y && box_height(picture) <= kIconHeight * box_height(words);
}

std::size_t root(std::vector<std::size_t>& parent, std::size_t i) {
    while (parent[i] != i) i = parent[i] = parent[parent[i]];
    return i;
}

}  // namespace

bool read_together(const model::Element& a, const Box& a_box, const model::Element& b, const Box& b_box) {
    const auto pair = [](const model::Element& words, const Box& w, const model::Element& picture, const Box& p) {
        if (!is_text(words) || is_text(picture) || is_arrow(picture)) return false;
        return labels(w, p) || marks_line(w, p);
    };
    return pair(a, a_box, b, b_box) || pair(b, b_box, a, a_box);
}

bool is_arrow(const model::Element& element) {
    const auto* drawing = std::get_if<model::DrawingKind>(&element.kind);
    return drawing && foundation::to_lower_full(drawing->name).find("arrow") != std::string::npos;
}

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

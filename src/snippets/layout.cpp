#include "snippets/layout.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>

#include "foundation/unicode.hpp"
#include "model/card_height.hpp"
#include "model/emphasis_reach.hpp"
#include "reframe/groups.hpp"
#include "reframe/reframe.hpp"

namespace ovrane::snippets {

namespace {

using model::LayoutColumn;
using model::LayoutLeaf;
using model::LayoutNode;
using model::LayoutRow;
using model::Pair;

// Paper kept between an item's emphasis marks and the item beside them.
constexpr float kMarkClearance = 24.0f;

const model::Element* leaf_element(const LayoutNode& node) {
    const auto* leaf = std::get_if<LayoutLeaf>(&node.node);
    return leaf ? &leaf->element : nullptr;
}

const std::vector<LayoutNode>& children_of(const LayoutNode& node) {
    if (const auto* row = std::get_if<LayoutRow>(&node.node)) return row->children;
    return std::get<LayoutColumn>(node.node).children;
}

// How far the node's emphasis marks (a ring, an underline, a float...) reach
// past its box along x and along y, on either side: an item's own reach, and
// a run's where a child's marks stand out past the run's edges.
bool has_marks(const LayoutNode& node) {
    if (const model::Element* e = leaf_element(node)) return e->emphasis != model::Emphasis::None;
    return std::ranges::any_of(children_of(node), has_marks);
}

Pair mark_overhang(const LayoutNode& node, const model::ElementSizeFn& measure) {
    if (!has_marks(node)) return {0.0f, 0.0f};
    if (const model::Element* e = leaf_element(node)) return model::emphasis_reach(*e, measure(*e));
    const std::vector<LayoutNode>& children = children_of(node);
    const std::size_t along = std::holds_alternative<LayoutRow>(node.node) ? 0 : 1;
    const std::size_t across = 1 - along;
    const auto* column = std::get_if<LayoutColumn>(&node.node);
    const Pair size = measure_layout_node(node, measure);
    Pair out{0.0f, 0.0f};
    out[along] =
        std::max(mark_overhang(children.front(), measure)[along], mark_overhang(children.back(), measure)[along]);
    for (const LayoutNode& child : children) {
        if (!has_marks(child)) continue;
        // A child narrower than the run stands in from its edges, except in a
        // left-aligned column, whose children start at its edge.
        const float inset = column && column->left_aligned
                                ? 0.0f
                                : (size[across] - measure_layout_node(child, measure)[across]) / 2.0f;
        out[across] = std::max(out[across], mark_overhang(child, measure)[across] - inset);
    }
    return out;
}

// Room between two neighbours of a run: the layout's gap, or more where
// their marks reach into it, so a ring round a line of words keeps clear of
// the picture beside it.
float run_gap(const LayoutNode& a, const LayoutNode& b, const model::ElementSizeFn& measure, std::size_t along) {
    const float marks = mark_overhang(a, measure)[along] + mark_overhang(b, measure)[along];
    return marks > 0.0f ? std::max(LAYOUT_GAP, marks + kMarkClearance) : LAYOUT_GAP;
}

// Row and column measures: along the run the sizes add up with gaps between,
// across it the largest counts (a size that is not a number is skipped).
Pair measure_run(const std::vector<LayoutNode>& children, const model::ElementSizeFn& measure, int along) {
    if (children.empty()) return {0.0f, 0.0f};
    const auto a = static_cast<std::size_t>(along);
    const std::size_t across = 1 - a;
    float sum = 0.0f;
    float largest = 0.0f;
    for (std::size_t i = 0; i < children.size(); ++i) {
        const Pair size = measure_layout_node(children[i], measure);
        sum += size[a];
        if (i > 0) sum += run_gap(children[i - 1], children[i], measure, a);
        if (size[across] > largest) largest = size[across];
    }
    Pair out{};
    out[a] = sum;
    out[across] = largest;
    return out;
}

// How far right of a hanging column's left edge its later children start:
// past the mark that begins its first row.
float hanging_indent(const LayoutColumn& column, const model::ElementSizeFn& measure) {
    if (!column.left_aligned || !column.hanging || column.children.empty()) return 0.0f;
    const auto* row = std::get_if<LayoutRow>(&column.children.front().node);
    if (!row || row->children.size() < 2) return 0.0f;
    return measure_layout_node(row->children.front(), measure)[0] +
           run_gap(row->children[0], row->children[1], measure, 0);
}

// A column's size: its children's heights with gaps between, the widest of
// them (the later ones of a hanging column counted from their indent).
Pair measure_column(const LayoutColumn& column, const model::ElementSizeFn& measure) {
    Pair size = measure_run(column.children, measure, 1);
    const float indent = hanging_indent(column, measure);
    for (std::size_t i = 1; i < column.children.size() && indent > 0.0f; ++i)
        size[0] = std::max(size[0], indent + measure_layout_node(column.children[i], measure)[0]);
    return size;
}

bool is_text_leaf(const LayoutNode& node) {
    const model::Element* e = leaf_element(node);
    return e && std::holds_alternative<model::TextKind>(e->kind);
}

// A sideways arrow in a row that became a column turns to point down it.
void turn_arrow_down(LayoutNode& node) {
    auto* leaf = std::get_if<LayoutLeaf>(&node.node);
    if (!leaf) return;
    model::Element& e = leaf->element;
    const auto* drawing = std::get_if<model::DrawingKind>(&e.kind);
    if (!drawing || foundation::to_lower_full(drawing->name).find("arrow") == std::string::npos) return;
    const float r = e.rotation * std::numbers::pi_v<float> / 180.0f;
    if (std::fabs(std::sin(r)) > 0.7f) return;
    e.rotation += 90.0f;
    e.reveal = reframe::turned_arrow_reveal(e.reveal);
}

LayoutNode fit_leaf(LayoutLeaf leaf, float max_width, const model::ElementSizeFn& measure) {
    model::Element& e = leaf.element;
    if (std::holds_alternative<model::TextKind>(e.kind)) {
        if (measure(e)[0] > max_width) {
            if (auto wrapped = reframe::rewrap_text_item(e, measure, max_width)) e = std::move(*wrapped);
        }
    } else if (auto* web = std::get_if<model::WebKind>(&e.kind)) {
        const float cap = std::min(max_width, model::NARROW_CARD_WIDTH);
        if (web->w > cap) {
            web->w = cap;
            // An estimate until the card sizer tells the rendered height.
            web->h = 0.7f * cap;
        }
    }
    return LayoutNode{std::move(leaf)};
}

LayoutNode fit_row(LayoutRow row, float max_width, const model::ElementSizeFn& measure) {
    std::size_t texts = 0;
    float others = 0.0f;
    for (const LayoutNode& child : row.children) {
        if (is_text_leaf(child)) {
            ++texts;
        } else {
            others += measure_layout_node(child, measure)[0] + LAYOUT_GAP;
        }
    }
    float share = max_width;
    if (texts >= 1 && others < 0.35f * max_width) {
        const float t = static_cast<float>(texts);
        share = (max_width - others) / t - LAYOUT_GAP * (t - 1.0f);
    }
    for (LayoutNode& child : row.children) {
        const float width = is_text_leaf(child) ? share : max_width;
        child = fit_layout_to_width(std::move(child), width, measure);
    }
    if (max_width >= measure_run(row.children, measure, 0)[0]) return LayoutNode{std::move(row)};

    LayoutColumn column{std::move(row.children), false};
    for (LayoutNode& child : column.children) turn_arrow_down(child);
    return LayoutNode{std::move(column)};
}

}  // namespace

Pair measure_layout_node(const LayoutNode& node, const model::ElementSizeFn& measure) {
    if (const model::Element* e = leaf_element(node)) return measure(*e);
    if (const auto* row = std::get_if<LayoutRow>(&node.node)) return measure_run(row->children, measure, 0);
    return measure_column(std::get<LayoutColumn>(node.node), measure);
}

Pair place_layout_node(const LayoutNode& node, Pair top_left, const model::ElementSizeFn& measure,
                       std::vector<model::Element>& out) {
    const Pair size = measure_layout_node(node, measure);
    const auto [x, y] = top_left;
    if (const model::Element* e = leaf_element(node)) {
        model::Element placed = model::clone_element(*e);
        placed.pos = {x + size[0] / 2.0f, y + size[1] / 2.0f};
        out.push_back(std::move(placed));
    } else if (const auto* row = std::get_if<LayoutRow>(&node.node)) {
        float left = x;
        for (std::size_t i = 0; i < row->children.size(); ++i) {
            const LayoutNode& child = row->children[i];
            if (i > 0) left += run_gap(row->children[i - 1], child, measure, 0);
            const Pair child_size = measure_layout_node(child, measure);
            place_layout_node(child, {left, y + (size[1] - child_size[1]) / 2.0f}, measure, out);
            left += child_size[0];
        }
    } else {
        const auto& column = std::get<LayoutColumn>(node.node);
        const float indent = hanging_indent(column, measure);
        float top = y;
        for (std::size_t i = 0; i < column.children.size(); ++i) {
            const LayoutNode& child = column.children[i];
            if (i > 0) top += run_gap(column.children[i - 1], child, measure, 1);
            const Pair child_size = measure_layout_node(child, measure);
            const float hang = i == 0 ? 0.0f : indent;
            const float left = column.left_aligned ? x + hang : x + (size[0] - child_size[0]) / 2.0f;
            place_layout_node(child, {left, top}, measure, out);
            top += child_size[1];
        }
    }
    return size;
}

void size_layout_cards(LayoutNode& node, const model::CardHeightFn& card_height) {
    if (!card_height) return;
    if (auto* leaf = std::get_if<LayoutLeaf>(&node.node)) {
        model::apply_card_height(leaf->element, card_height);
        return;
    }
    auto& children = std::holds_alternative<LayoutRow>(node.node) ? std::get<LayoutRow>(node.node).children
                                                                  : std::get<LayoutColumn>(node.node).children;
    for (LayoutNode& child : children) size_layout_cards(child, card_height);
}

LayoutNode fit_layout_to_width(LayoutNode node, float max_width, const model::ElementSizeFn& measure) {
    if (auto* leaf = std::get_if<LayoutLeaf>(&node.node)) return fit_leaf(std::move(*leaf), max_width, measure);
    if (auto* row = std::get_if<LayoutRow>(&node.node)) return fit_row(std::move(*row), max_width, measure);
    auto& column = std::get<LayoutColumn>(node.node);
    if (!column.children.empty())
        column.children.front() = fit_layout_to_width(std::move(column.children.front()), max_width, measure);
    // The first child is fitted first: whether it stays a row decides the indent.
    const float indent = hanging_indent(column, measure);
    for (std::size_t i = 1; i < column.children.size(); ++i)
        column.children[i] = fit_layout_to_width(std::move(column.children[i]), max_width - indent, measure);
    return node;
}

}  // namespace ovrane::snippets

#include "reframe/restack.hpp"

#include <algorithm>
#include <cmath>
#include <compare>
#include <numbers>
#include <numeric>
#include <variant>
#include <vector>

#include "foundation/unicode.hpp"
#include "reframe/groups.hpp"

namespace ovrane::reframe {

namespace {

constexpr float kGroupGap = 70.0f;

struct Item {
    model::Element element;
    Box box;
};

void move_item(Item& item, float dx, float dy) {
    item.element.pos[0] += dx;
    item.element.pos[1] += dy;
    item.box.min_x += dx;
    item.box.max_x += dx;
    item.box.min_y += dy;
    item.box.max_y += dy;
}

Box bounds_of(const std::vector<Item>& items, std::span<const std::size_t> which) {
    Box b = items[which.front()].box;
    for (std::size_t i : which) b = box_union(b, items[i].box);
    return b;
}

// Groups boxes into reading lines along one axis: in key order (a box's near
// edge plus a fifth of its extent; ties keep play order), a box joins the
// last line while that line reaches past its key by its own far edge less a
// fifth of its extent. Answers indices into `boxes`.
std::vector<std::vector<std::size_t>> reading_lines(const std::vector<Box>& boxes, std::vector<std::size_t> order,
                                                    bool along_y) {
    const auto near_edge = [&](std::size_t i) { return along_y ? boxes[i].min_y : boxes[i].min_x; };
    const auto far_edge = [&](std::size_t i) { return along_y ? boxes[i].max_y : boxes[i].max_x; };
    const auto extent = [&](std::size_t i) { return along_y ? box_height(boxes[i]) : box_width(boxes[i]); };
    const auto key = [&](std::size_t i) { return near_edge(i) + 0.2f * extent(i); };
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return std::strong_order(key(a), key(b)) < 0; });

    std::vector<std::vector<std::size_t>> lines;
    float threshold = 0.0f;
    for (std::size_t i : order) {
        const float far = far_edge(i) - 0.2f * extent(i);
        if (!lines.empty() && threshold > key(i)) {
            lines.back().push_back(i);
            threshold = std::max(threshold, far);
        } else {
            lines.push_back({i});
            threshold = far;
        }
    }
    return lines;
}

bool is_text(const Item& item) { return std::holds_alternative<model::TextKind>(item.element.kind); }

bool is_flat_arrow(const model::Element& e) {
    if (!is_arrow(e)) return false;
    return std::fabs(std::sin(e.rotation * std::numbers::pi_v<float> / 180.0f)) <= 0.7f;
}

// An arrow between side-by-side items points across; stacked, it points down.
void turn_arrow(Item& item) {
    item.element.rotation += 90.0f;
    item.element.reveal = turned_arrow_reveal(item.element.reveal);
    const float cx = (item.box.min_x + item.box.max_x) / 2.0f;
    const float cy = (item.box.min_y + item.box.max_y) / 2.0f;
    const float hw = box_height(item.box) / 2.0f;
    const float hh = box_width(item.box) / 2.0f;
    item.box = Box{cx - hw, cy - hh, cx + hw, cy + hh};
}

// How large a box can be shown, counting tall content as cheaper in tall
// frames, where stacking is the point.
float stack_zoom(const ShapeFrame& frame, model::VideoShape shape, float w, float h) {
    const float k = shape == model::VideoShape::Tall ? 2.5f : shape == model::VideoShape::Square ? 1.2f : 1.0f;
    return std::min(frame.safe_w() / (std::max(w, 1.0f) * 1.08f), frame.safe_h() / (std::max(h / k, 1.0f) * 1.08f));
}

}  // namespace

bool restack_shot(std::span<model::Element> elements, std::span<Box> boxes, std::size_t first, std::size_t last,
                  std::span<const std::size_t> groups, const std::vector<bool>& on_screen, Box& content,
                  model::VideoShape shape, bool captions, const model::ElementSizeFn& measure) {
    if (first > last || last >= elements.size() || last >= boxes.size() || groups.size() != last - first + 1)
        return false;
    std::vector<Item> items;
    for (std::size_t i = first; i <= last; ++i) items.push_back(Item{elements[i], boxes[i]});
    std::vector<std::size_t> all(items.size());
    std::iota(all.begin(), all.end(), std::size_t{0});

    // The shot moves as the groups it shows: a label stays with its picture,
    // an icon with its line. Each unit is one group, in play order of its
    // first item.
    const std::span<const std::size_t> group_of = groups;
    std::vector<std::vector<std::size_t>> units;
    for (std::size_t k = 0; k < items.size(); ++k) {
        // A group's first item comes before its others in play order.
        const auto unit = std::find_if(units.begin(), units.end(),
                                       [&](const std::vector<std::size_t>& u) { return u.front() == group_of[k]; });
        if (unit == units.end()) {
            units.push_back({k});
        } else {
            unit->push_back(k);
        }
    }
    std::vector<Box> unit_boxes;
    for (const std::vector<std::size_t>& unit : units) unit_boxes.push_back(bounds_of(items, unit));
    std::vector<std::size_t> all_units(units.size());
    std::iota(all_units.begin(), all_units.end(), std::size_t{0});

    const auto rows = reading_lines(unit_boxes, all_units, true);
    const auto lone_text = [&](std::size_t u) { return units[u].size() == 1 && is_text(items[units[u][0]]); };
    std::vector<std::size_t> title;
    if (rows.size() >= 2 && std::all_of(rows[0].begin(), rows[0].end(), lone_text)) title = rows[0];
    std::vector<std::size_t> rest;
    for (std::size_t u : all_units) {
        if (std::find(title.begin(), title.end(), u) == title.end()) rest.push_back(u);
    }
    const auto columns = reading_lines(unit_boxes, rest, false);
    if (columns.size() < 2) return false;

    std::vector<std::vector<std::size_t>> layers;
    const auto items_of = [&](const std::vector<std::size_t>& line) {
        std::vector<std::size_t> out;
        for (std::size_t u : line) out.insert(out.end(), units[u].begin(), units[u].end());
        return out;
    };
    if (!title.empty()) layers.push_back(items_of(title));
    for (const auto& col : columns) layers.push_back(items_of(col));
    // A sideways arrow standing alone between stacked groups points down the
    // stack; turned before the layout, so that its new height gets room and
    // it does not reach into its neighbours.
    for (const auto& group : layers) {
        if (group.size() == 1 && is_flat_arrow(items[group[0]].element)) turn_arrow(items[group[0]]);
    }

    const Box before = bounds_of(items, all);
    const float cx = (before.min_x + before.max_x) / 2.0f;
    const float cy = (before.min_y + before.max_y) / 2.0f;
    float y = 0.0f;
    for (const auto& group : layers) {
        const Box g = bounds_of(items, group);
        const float dx = cx - (g.min_x + g.max_x) / 2.0f;
        const float dy = y - g.min_y;
        for (std::size_t i : group) move_item(items[i], dx, dy);
        y += box_height(g) + kGroupGap;
    }
    const Box stacked = bounds_of(items, all);
    const float dy = cy - (stacked.min_y + stacked.max_y) / 2.0f;
    for (Item& item : items) move_item(item, 0.0f, dy);

    for (std::size_t j = 0; j < elements.size() && j < boxes.size(); ++j) {
        if ((j >= first && j <= last) || j >= on_screen.size() || !on_screen[j]) continue;
        for (const Item& item : items) {
            if (boxes_overlap(item.box, boxes[j])) return false;
        }
    }

    const ShapeFrame frame = shape_frame(shape, captions);
    const Box stack = bounds_of(items, all);
    if (!(stack_zoom(frame, shape, box_width(stack), box_height(stack)) >
          stack_zoom(frame, shape, box_width(content), box_height(content)) * 1.1f))
        return false;

    for (std::size_t k = 0; k < items.size(); ++k) {
        const std::size_t i = first + k;
        elements[i] = std::move(items[k].element);
        boxes[i] = model::element_ink_rect(elements[i], measure(elements[i]));
        content = k == 0 ? boxes[i] : box_union(content, boxes[i]);
    }
    return true;
}

}  // namespace ovrane::reframe

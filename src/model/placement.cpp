#include "model/placement.hpp"

#include "model/label_pairs.hpp"

#include <algorithm>
#include <cmath>
#include <optional>
#include <variant>

namespace ovrane::model {

namespace {

// The first spot of an empty board, and the top left cell of the grid.
constexpr Pair kFirstSpot{-560.0f, -300.0f};
constexpr int kGridColumns = 3;
constexpr int kGridCells = 400;

bool clear_of(Pair spot, Pair size, const PlacedBox& other) {
    const float gap = 2.0f * PLACEMENT_CLEARANCE;
    return std::fabs(spot[0] - other.center[0]) * 2.0f >= other.size[0] + size[0] + gap ||
           std::fabs(spot[1] - other.center[1]) * 2.0f >= other.size[1] + size[1] + gap;
}

}  // namespace

bool clear_of_all(Pair spot, Pair size, std::span<const PlacedBox> others) {
    return std::all_of(others.begin(), others.end(), [&](const PlacedBox& other) { return clear_of(spot, size, other); });
}

Pair auto_place(std::span<const PlacedBox> others, Pair size) {
    if (others.empty()) return kFirstSpot;
    const float gap = 2.0f * PLACEMENT_CLEARANCE;
    const PlacedBox& before = others.back();
    const Pair right{before.center[0] + (before.size[0] + size[0]) / 2.0f + gap, before.center[1]};
    if (clear_of_all(right, size, others)) return right;
    const Pair below{before.center[0], before.center[1] + (before.size[1] + size[1]) / 2.0f + gap};
    if (clear_of_all(below, size, others)) return below;
    const float cell_w = std::max(size[0], 480.0f) + gap;
    const float cell_h = std::max(size[1], 240.0f) + gap;
    for (int k = 0; k < kGridCells; ++k) {
        const Pair cell{static_cast<float>(k % kGridColumns) * cell_w + kFirstSpot[0],
                        static_cast<float>(k / kGridColumns) * cell_h + kFirstSpot[1]};
        if (clear_of_all(cell, size, others)) return cell;
    }
    return {0.0f, 0.0f};
}

std::vector<PlacedBox> placed_boxes(const std::vector<Element>& elements, std::size_t index,
                                    const ElementSizeFn& size) {
    std::vector<PlacedBox> others;
    others.reserve(elements.size());
    for (std::size_t i = 0; i < elements.size(); ++i)
        if (i != index) others.push_back({elements[i].pos, size(elements[i])});
    return others;
}

namespace {

BoardRect box_of(const PlacedBox& b) {
    const float hw = std::fabs(b.size[0]) / 2.0f;
    const float hh = std::fabs(b.size[1]) / 2.0f;
    return BoardRect{b.center[0] - hw, b.center[1] - hh, b.center[0] + hw, b.center[1] + hh};
}

// A label's spot: just below the picture it follows, else just above it,
// clear of every other item. None when neither is clear.
std::optional<Pair> label_spot(std::span<const PlacedBox> others, std::size_t picture, Pair size) {
    const PlacedBox& p = others[picture];
    std::vector<PlacedBox> rest(others.begin(), others.end());
    rest.erase(rest.begin() + static_cast<std::ptrdiff_t>(picture));
    const float step = (std::fabs(p.size[1]) + std::fabs(size[1])) / 2.0f + LABEL_GAP;
    for (const float dy : {step, -step}) {
        const Pair spot{p.center[0], p.center[1] + dy};
        if (clear_of_all(spot, size, rest)) return spot;
    }
    return std::nullopt;
}

// The spot after a picture and its label, taken as one: to their right in
// the picture's row, else below the label. None when neither is clear.
std::optional<Pair> after_pair(std::span<const PlacedBox> others, const PlacedBox& picture, const PlacedBox& label,
                               Pair size) {
    const float gap = 2.0f * PLACEMENT_CLEARANCE;
    const BoardRect both = rect_union(box_of(picture), box_of(label));
    const Pair right{both.max_x + std::fabs(size[0]) / 2.0f + gap, picture.center[1]};
    if (clear_of_all(right, size, others)) return right;
    const Pair below{picture.center[0], both.max_y + std::fabs(size[1]) / 2.0f + gap};
    if (clear_of_all(below, size, others)) return below;
    return std::nullopt;
}

}  // namespace

Pair place_after(const std::vector<Element>& elements, std::size_t index, const ElementSizeFn& size) {
    const std::vector<PlacedBox> others = placed_boxes(elements, index, size);
    const Pair own = size(elements[index]);
    // The items just before the new one in play order, as auto_place takes them.
    std::vector<std::size_t> before;
    for (std::size_t i = elements.size(); i-- > 0 && before.size() < 2;)
        if (i != index) before.push_back(i);
    if (!before.empty()) {
        const Element& item = elements[index];
        const Element& last = elements[before[0]];
        const PlacedBox& last_box = others.back();
        // A short text after a picture is its label: just below it.
        if (std::holds_alternative<TextKind>(item.kind) && is_picture(last) && short_label(own, last_box.size))
            if (auto spot = label_spot(others, others.size() - 1, own)) return *spot;
        // After a picture and its label, the next item goes beside the two.
        if (before.size() == 2) {
            const Element& second = elements[before[1]];
            const PlacedBox& second_box = others[others.size() - 2];
            if (std::holds_alternative<TextKind>(last.kind) && is_picture(second) &&
                read_together(last, box_of(last_box), second, box_of(second_box)))
                if (auto spot = after_pair(others, second_box, last_box, own)) return *spot;
        }
    }
    return auto_place(others, own);
}

void place_automatically(std::vector<Element>& elements, std::size_t index, const ElementSizeFn& size) {
    if (index >= elements.size()) return;
    const Pair spot = place_after(elements, index, size);
    Element& item = elements[index];
    if (item.camera) {
        item.camera->center[0] += spot[0] - item.pos[0];
        item.camera->center[1] += spot[1] - item.pos[1];
    }
    item.pos = spot;
}

}  // namespace ovrane::model

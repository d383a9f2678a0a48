#include "model/placement.hpp"

#include <algorithm>
#include <cmath>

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

void place_automatically(std::vector<Element>& elements, std::size_t index, const ElementSizeFn& size) {
    if (index >= elements.size()) return;
    const std::vector<PlacedBox> others = placed_boxes(elements, index, size);
    Element& item = elements[index];
    const Pair spot = auto_place(others, size(item));
    if (item.camera) {
        item.camera->center[0] += spot[0] - item.pos[0];
        item.camera->center[1] += spot[1] - item.pos[1];
    }
    item.pos = spot;
}

}  // namespace ovrane::model

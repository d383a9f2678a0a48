#pragma once
// The drag in progress on the board, kept by the application between frames.
#include <cstddef>
#include <variant>

#include "model/element.hpp"

namespace ovrane::app {

struct MoveDrag {
    std::size_t item = 0;
    // Item position minus the board point where the press began.
    model::Pair offset{0.0f, 0.0f};
    bool operator==(const MoveDrag&) const = default;
};
struct ScaleDrag {
    float start_scale = 1.0f;
    // Points from the item's centre to the press point, at least 1.
    float start_distance = 1.0f;
    bool operator==(const ScaleDrag&) const = default;
};
struct RotateDrag {
    float start_rotation = 0.0f;  // degrees
    float start_angle = 0.0f;     // degrees of the press point around the item's centre
    bool operator==(const RotateDrag&) const = default;
};
struct AnchorDrag {
    std::size_t item = 0;
    // Points from the press to the anchor marker: a drag by the marker's
    // handle moves the marker by the pointer's travel, without a jump.
    model::Pair grip{0.0f, 0.0f};
    bool operator==(const AnchorDrag&) const = default;
};
struct PanDrag {
    bool operator==(const PanDrag&) const = default;
};

// monostate: no drag in progress.
using BoardDrag = std::variant<std::monostate, MoveDrag, ScaleDrag, RotateDrag, AnchorDrag, PanDrag>;

}  // namespace ovrane::app

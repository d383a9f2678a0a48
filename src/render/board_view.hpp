#pragma once
// The mapping from board units to the screen for one frame: a board point P
// lands at the screen rectangle's centre + (P − camera centre) × s, with
// s = (rectangle width / reference width) × zoom.
#include "model/element.hpp"
#include "model/options.hpp"
#include "paint/geometry.hpp"

namespace ovrane::render {

// The width of a shape's reference frame in board units: 1920 for Wide, 1080
// for Tall and Square.
inline float reference_width(model::VideoShape shape) {
    return shape == model::VideoShape::Wide ? 1920.0f : 1080.0f;
}

struct BoardView {
    paint::Rect rect;     // screen points
    paint::Pos2 center;   // camera centre, board units
    float zoom = 1.0f;
    float reference_width = 1920.0f;

    // Screen points per board unit.
    float pixel_scale() const { return rect.width() / reference_width * zoom; }
    paint::Pos2 to_screen(model::Pair p) const {
        const float s = pixel_scale();
        const paint::Pos2 c = rect.center();
        return {c.x + (p[0] - center.x) * s, c.y + (p[1] - center.y) * s};
    }
};

}  // namespace ovrane::render

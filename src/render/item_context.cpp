/*
 * Turns time into wobble steps, picks rough strokes and measures the space that turned or
 * feathered shapes need.
 */
#include "render/item_context.hpp"

#include <cmath>

namespace ovrane::render {

std::uint32_t wobble_tick(float t) {
    const double v = std::floor(double(t) * 8.0);
    // The negated test also catches NaN, which must not reach the cast below.
    if (!(v > 0.0)) return 0;
    if (v >= 4294967295.0) return 4294967295u;
    return static_cast<std::uint32_t>(v);
}

bool rough_strokes(model::BoardTexture texture, model::Pen pen) {
    return texture == model::BoardTexture::Chalk || pen == model::Pen::Pencil || pen == model::Pen::Chalk;
}

paint::Rect turned_box(paint::Pos2 centre, const paint::Rect& local, float rotation) {
    if (rotation == 0.0f) return local.translate(centre.to_vec2());
    const paint::Rot2 turn = paint::Rot2::from_angle(rotation);
    paint::Rect box = paint::Rect::nothing();
    for (const paint::Pos2 corner : {local.left_top(), local.right_top(), local.right_bottom(), local.left_bottom()}) {
        box = box.union_with(centre + turn * corner.to_vec2());
    }
    return box;
}

// At 2 pixels per point the rim is 1 point; a density of zero, below zero or NaN counts as 1.
float pixel_rim(float pixels_per_point) { return pixels_per_point > 0.0f ? 2.0f / pixels_per_point : 2.0f; }

}  // namespace ovrane::render

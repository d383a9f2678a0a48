#include "render/item_context.hpp"

#include <cmath>

namespace ovrane::render {

std::uint32_t wobble_tick(float t) {
    const double v = std::floor(double(t) * 8.0);
    if (!(v > 0.0)) return 0;
    if (v >= 4294967295.0) return 4294967295u;
    return static_cast<std::uint32_t>(v);
}

bool rough_strokes(model::BoardTexture texture, model::Pen pen) {
    return texture == model::BoardTexture::Chalk || pen == model::Pen::Pencil || pen == model::Pen::Chalk;
}

}  // namespace ovrane::render

/*
 * Shapes entrance progress with an ease-out plus a scaled sine hump.
 */
#include "render/motion.hpp"

#include <cmath>
#include <numbers>

namespace ovrane::render {

float settle_ease(model::Motion motion, float x) {
    const float q = 1.0f - std::clamp(x, 0.0f, 1.0f);
    const float q2 = q * q;
    const float base = 1.0f - q2 * q2 * q;
    const float a = std::clamp((x - 0.35f) / 0.65f, 0.0f, 1.0f);
    // The hump peaks near 0.58, so dividing makes the table value its height.
    return base + std::sin(std::numbers::pi_v<float> * a) * (1.0f - a) / 0.58f *
                      motion_amplitude(ENTRANCE_OVERSHOOT, motion);
}

}  // namespace ovrane::render

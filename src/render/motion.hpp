#pragma once
// Easing shared by item painting: the default smooth ease and the motion-feel
// tables that give entrances, the settle after drawing and exits their swing.
#include <algorithm>
#include <array>
#include <cstddef>

#include "model/options.hpp"

namespace ovrane::render {

// v² (3 − 2v) on v clamped to 0..1: the renderer's default ease.
inline float smoothstep(float v) {
    v = std::clamp(v, 0.0f, 1.0f);
    return v * v * (3.0f - 2.0f * v);
}

// Amplitudes per motion feel, indexed Calm, Lively, Bouncy.
using MotionTable = std::array<float, 3>;
// How far moving entrances swing past their place.
inline constexpr MotionTable ENTRANCE_OVERSHOOT{0.0f, 0.05f, 0.12f};
// The small bounce of a hand-drawn item as the pen lifts.
inline constexpr MotionTable SETTLE_POP{0.0f, 0.025f, 0.06f};
// How far a sliding exit first backs off against its direction.
inline constexpr MotionTable EXIT_ANTICIPATION{0.0f, 0.03f, 0.072f};

inline float motion_amplitude(const MotionTable& table, model::Motion motion) {
    const auto i = static_cast<std::size_t>(motion);
    return i < table.size() ? table[i] : 0.0f;
}

// The ease of moving entrances: a quintic ease-out (Calm) that Lively and
// Bouncy carry past 1 in their second half before it settles at 1.
float settle_ease(model::Motion motion, float x);

}  // namespace ovrane::render

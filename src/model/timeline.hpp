#pragma once
// The board at a time t: how far every element is drawn and gone, which one the
// hand draws, where gliding elements come from, and where the camera looks.
// Pure functions of their arguments. The cameras and their limits, which
// depend on the layout and not on the moment, are made once and kept (per
// thread) until the project's layout or timing changes.
#include "model/camera.hpp"
#include "model/timing.hpp"

#include <cstddef>
#include <limits>
#include <optional>
#include <span>
#include <vector>

namespace ovrane::model {

// The result of `evaluate_timeline`. Every list has one entry per element, in
// play order.
struct TimelineState {
    std::optional<std::size_t> active;  // the element being drawn, while it is drawn
    std::vector<float> progress;        // 0..1, how far each element is drawn
    std::vector<float> exit_progress;   // 0..1, how far each is gone (1 also: taken over by a glide)
    std::vector<float> since_drawn;     // seconds since each element's draw end, 0 before
    std::vector<std::optional<std::size_t>> glide_from;  // the earlier element a Glide element comes from
    Camera camera;
};

// The stretch of time over which one run of elements that share a camera is on
// screen: from the run's first draw start to its last slot end.
struct CameraRun {
    float start = 0.0f;
    float end = 0.0f;
    // The most the run's drift may push in (as in 1 + drift) before any of
    // its elements in view leaves the safe area; the drift is held to it.
    float drift_room = std::numeric_limits<float>::infinity();
    bool operator==(const CameraRun&) const = default;
};

// Per element, the run it belongs to. A run goes on while each next camera
// matches the run's first camera (`cameras_match`).
std::vector<CameraRun> camera_runs(std::span<const Camera> cameras, std::span<const ElementSlot> slots);

// The slow push-in over the run of element `index` at t: 1 + drift x
// smoothstep(progress through the run).
float drift_zoom(std::span<const CameraRun> runs, std::size_t index, float drift, float t);

// The zoom factor of a camera move at move progress u (0..1): 1 up to 35 % of
// the move, then a swell of at most about 1 + amplitude that settles at 1.
float camera_overshoot(float u, float amplitude);

// How far an emphasised element's punch-in has pushed in (0..1, a little more
// while it settles), `since_drawn` seconds after its draw end.
float punch_in_envelope(float since_drawn, float settle_amplitude);

// Per motion feel: the camera move's overshoot and the punch-in's settle.
float overshoot_amplitude(Motion motion);
float settle_amplitude(Motion motion);

// The board at time t (seconds). `size` measures elements for their automatic
// cameras and for the limits that keep the drift and the punch-in from
// carrying a shot's elements out of the safe area.
TimelineState evaluate_timeline(const Project& project, const ElementSizeFn& size, float t);

}  // namespace ovrane::model

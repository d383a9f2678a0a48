#pragma once
// How fast a camera move carries the picture across the frame, and the time
// a reframed video's moves are given so that none is faster than the move of
// the source video it stands in for.
#include <cstddef>

#include "model/camera.hpp"
#include "model/project.hpp"

namespace ovrane::reframe {

// The fastest any point of the picture crosses the frame (frame units, which
// are pixels of a 1080p video, a second) from `from` to `to` over `secs`.
float screen_speed(model::VideoShape shape, const model::Camera& from, const model::Camera& to, float secs);

// The fastest the picture crosses the frame while the camera moves to
// element `index` (its slot's start to its draw start), sampled 60 times a
// second from the timeline's camera; 0 when it has no move.
float move_peak_speed(const model::Project& project, const model::ElementSizeFn& measure, std::size_t index);

// Gives every camera move of `reframed` (made from `source` for another
// shape, item for item) at least 0.45 s and no less time than it needs to be
// no faster than the source's move it replaces: the source's own move to
// that item, or, where the source held its view, the move into the source's
// shot (the moves compared without drift and punch-in). The time comes first
// from the previous item's pause (up to half of it), then is added, and is
// given back from the pause at the end of the source's shot (down to half of
// it) so that later shots keep their times where they can.
void pace_reframed_moves(const model::Project& source, model::Project& reframed, const model::ElementSizeFn& measure);

}  // namespace ovrane::reframe

#pragma once
// How far apart shots stand on the board. A shot placed beside the earlier
// ones keeps every one of its views clear of what they left on the board, by
// a little room; reframed for a narrower shape, a shot shown through narrower
// views is brought that close again, so the move between two shots never
// crosses a frame's width of empty board.
#include <span>

#include "model/camera.hpp"
#include "model/element.hpp"

namespace ovrane::reframe {

// Room between an earlier shot's last ink and the edge of a later shot's view.
inline constexpr float SHOT_CLEARANCE = 40.0f;

// Moves every shot of `elements` that lies wholly right of everything before
// it (its items and their cameras, with everything after it) left, as far as
// each of its views, and those of the shots after it, still shows nothing of
// the earlier ink but keeps SHOT_CLEARANCE from it. Shots are the runs of
// items that share a camera in `source` (the same items before reframing).
void close_shot_gaps(bool captions, model::VideoShape shape, std::span<const model::Element> source,
                     std::span<model::Element> elements, const model::ElementSizeFn& measure);

}  // namespace ovrane::reframe

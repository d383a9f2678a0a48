#pragma once
// Cameras for a shot: a run of consecutive items that the video shows through
// one camera. One camera for the whole shot when its content fits the shape's
// safe area at a good zoom; otherwise a camera per item (consecutive items
// share one when it serves both), each showing its item at the item's fitting
// zoom while cutting as few earlier items of the shot as it can.
#include <cstddef>
#include <span>

#include "model/camera.hpp"
#include "model/element.hpp"
#include "reframe/shape_table.hpp"

namespace ovrane::reframe {

// Gives elements first..last (inclusive) their own cameras for `shape`.
// `zoom` is the shot's zoom before framing, `boxes` holds every element's box
// (indexed like `elements`) and `content` is what the shot must show. Where
// the camera changes between two items, the second one's move is lengthened
// to at least 0.45 s with time from the first one's pause. Nothing else of
// the elements changes; invalid indices change nothing.
// `groups` gives, per item of the shot (counted from `first`), the first item
// of the group it is read with (see shot_groups); empty: found from `boxes`.
void frame_items_for_shape(bool captions, model::VideoShape shape, std::span<model::Element> elements,
                           std::size_t first, std::size_t last, float zoom, std::span<const Box> boxes,
                           const Box& content, std::span<const std::size_t> groups = {});

// After framing (frame_items_for_shape), a settled view of the shot shows each
// earlier item of it whole and clear of the frame's edge, or not at all, where
// moving the camera or changing its zoom a little can: each item's camera is
// moved off earlier items that it shows pressed against the frame's edge,
// keeping its own group inside the safe area. Items that shared a camera still
// share one.
void clear_shot_edges(bool captions, model::VideoShape shape, std::span<model::Element> elements, std::size_t first,
                      std::size_t last, float zoom, std::span<const Box> boxes, std::span<const std::size_t> groups);

// The camera at the same zoom, moved at most once along x and then once along
// y so that fewer of the boxes are cut by the frame's edge, never letting
// `keep` leave the safe rectangle (half a unit of tolerance). Without boxes
// near an edge it is the camera unchanged.
model::Camera camera_for_bounds(bool captions, model::VideoShape shape, const model::Camera& camera,
                                const Box& keep, std::span<const Box> boxes);

}  // namespace ovrane::reframe

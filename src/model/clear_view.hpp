#pragma once
// The rule a settled view keeps with whatever else is on the board: every
// item the view shows is whole and clear of the frame's edge (`kClearOfEdge`),
// or wholly out of view; the view's own item stays inside the safe area and
// remains its subject. The free items' cameras (settled_view.hpp), template
// and slide shots and reframing all clear their views through these.
#include "model/camera.hpp"

#include <span>

namespace ovrane::model {

// How far a settled view may widen, as a factor of its own zoom, to show a
// neighbour whole: past it, the neighbour is left out instead.
inline constexpr float kWidestClearing = 0.65f;
// How far it may tighten (as long as its own item still fits the safe area).
inline constexpr float kClosestClearing = 1.45f;

// The camera shows the rectangle whole and clear of the frame's edge, or
// none of it.
bool shown_whole_or_not(VideoShape shape, const Camera& camera, const BoardRect& rect);

// The camera nearest `camera` that keeps `keep` inside the safe area and
// every neighbour whole and clear of the edge or out of view: first at the
// camera's own zoom (the nearest centre), then at zooms ever further from it,
// wider down to `lowest_zoom` and closer up to `highest_zoom` in turn. The
// camera itself when it already keeps the rule, or when no view in reach does.
// Along an axis where `keep` does not fit the safe area, its middle stays on
// the safe area's middle.
Camera clear_view(bool captions, VideoShape shape, const Camera& camera, const BoardRect& keep,
                  std::span<const BoardRect> neighbours, float lowest_zoom, float highest_zoom);

}  // namespace ovrane::model

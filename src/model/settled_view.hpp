#pragma once
// Settled views: the camera at rest on one item, and the rule it keeps with
// whatever else is on the board then. Every item the view shows is whole and
// clear of the frame's edge (`kClearOfEdge`), or wholly out of view; the
// view's own item stays inside the safe area and remains its subject.
//
// The free items' cameras (items with no camera of their own), template and
// slide shots, reframing and the editor's view of an item all make their
// views through these functions.
#include "model/box_grid.hpp"
#include "model/camera.hpp"
#include "model/timing.hpp"

#include <cstddef>
#include <span>
#include <vector>

namespace ovrane::model {

// How far a settled view may widen, as a factor of its own zoom, to show a
// neighbour whole: past it, the neighbour is left out instead.
inline constexpr float kWidestClearing = 0.65f;
// How far it may tighten (as long as its own item still fits the safe area).
inline constexpr float kClosestClearing = 1.45f;
// The widest and the closest an item's own automatic view comes.
inline constexpr float kWidestAutoZoom = 0.25f;
inline constexpr float kClosestAutoZoom = 1.5f;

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

// The cameras of the elements as last made, each with what it was made from,
// so that making them again after a change redoes only those whose inputs
// changed (an item moved changes its own and its neighbours'). An element's
// inputs have a bounded size however many neighbours it has: past the first
// few, they are kept as a fingerprint.
struct KeptCameras {
    std::vector<float> inputs;        // every element's, one after another
    std::vector<std::size_t> starts;  // element i's are inputs[starts[i]] up to inputs[starts[i + 1]]
    std::vector<Camera> cameras;
};

// The camera of every element: its own when set; otherwise fitted to its box
// (`sizes`, centred on its position) and cleared of the items on the board
// while it is shown (`inks`: where each item's ink may go; `slots`: when;
// `grid`: made from `inks`). All are indexed like the project's elements.
// `kept` holds the cameras made last time, and gets these.
std::vector<Camera> element_cameras(const Project& project, std::span<const Pair> sizes,
                                    std::span<const BoardRect> inks, std::span<const ElementSlot> slots,
                                    const BoxGrid& grid, KeptCameras& kept);

// Whether element k is on the board at some moment from `start` on, with
// `end` the moment after which it would first be drawn too late: drawn before
// `end` and not gone before `start`.
bool on_board_during(const Project& project, std::span<const ElementSlot> slots, std::size_t k, float start,
                     float end);

}  // namespace ovrane::model

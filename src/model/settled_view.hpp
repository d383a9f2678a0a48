#pragma once
// Settled views: the camera at rest on one item with no camera of its own,
// fitted to it (and to the picture it labels, or a card close enough to
// read) and cleared of whatever else is on the board then (clear_view.hpp).
// The timeline's cameras, and the editor's view of an item, are these.
#include "model/box_grid.hpp"
#include "model/camera.hpp"
#include "model/clear_view.hpp"
#include "model/timing.hpp"

#include <cstddef>
#include <span>
#include <vector>

namespace ovrane::model {

// The widest and the closest an item's own automatic view comes.
inline constexpr float kWidestAutoZoom = 0.25f;
inline constexpr float kClosestAutoZoom = 1.5f;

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

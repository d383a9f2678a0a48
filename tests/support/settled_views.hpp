#pragma once
// The rule a viewer sees at every settled moment of a video: each item the
// camera shows is whole and at least 3 % of the frame in from each edge, or
// wholly out of view. Measured here on the board, from the items' measured
// ink and the camera the timeline has at that moment (drift and punch-in
// included), apart from the program's own framing code.
#include <cstddef>
#include <string>
#include <vector>

#include "model/camera.hpp"
#include "model/timeline.hpp"
#include "model/timing.hpp"

namespace ovrane::test_support {

// A fraction of the frame that an item shown whole keeps from each edge.
inline constexpr float kEdgeMargin = 0.03f;
// Board units of rounding allowed.
inline constexpr float kEdgeTolerance = 1.0f;

// Where each item's ink lies on the board once it is whole, marks included.
inline std::vector<model::BoardRect> whole_inks(const model::Project& project, const model::ElementSizeFn& size) {
    std::vector<model::BoardRect> inks;
    for (const model::Element& e : project.elements) inks.push_back(model::element_ink_rect(e, size(e)));
    return inks;
}

inline std::string describe_rect(const model::BoardRect& r) {
    return "(" + std::to_string(int(r.min_x)) + ", " + std::to_string(int(r.min_y)) + ")-(" +
           std::to_string(int(r.max_x)) + ", " + std::to_string(int(r.max_y)) + ")";
}

// The items on the board in `state` that its camera shows cut by the frame's
// edge or nearer to it than the margin.
inline std::vector<std::size_t> items_at_the_edge(const model::Project& project, const model::TimelineState& state,
                                                  const std::vector<model::BoardRect>& inks) {
    const model::ShapeFraming& f = model::shape_framing(project.shape);
    const float w = f.frame_w / state.camera.zoom;
    const float h = f.frame_h / state.camera.zoom;
    const float left = state.camera.center[0] - w / 2.0f;
    const float top = state.camera.center[1] - h / 2.0f;
    std::vector<std::size_t> found;
    for (std::size_t j = 0; j < inks.size() && j < state.progress.size(); ++j) {
        if (!(state.progress[j] > 0.0f) || state.exit_progress[j] > 0.0f) continue;
        const model::BoardRect& r = inks[j];
        // An item whose ink stops exactly at the edge (to float rounding) is
        // out of view: nothing of it reaches the picture.
        const bool seen = r.min_x < left + w - kEdgeTolerance && r.max_x > left + kEdgeTolerance &&
                          r.min_y < top + h - kEdgeTolerance && r.max_y > top + kEdgeTolerance;
        if (!seen) continue;
        const bool clear = r.min_x >= left + kEdgeMargin * w - kEdgeTolerance &&
                           r.max_x <= left + (1.0f - kEdgeMargin) * w + kEdgeTolerance &&
                           r.min_y >= top + kEdgeMargin * h - kEdgeTolerance &&
                           r.max_y <= top + (1.0f - kEdgeMargin) * h + kEdgeTolerance;
        if (!clear) found.push_back(j);
    }
    return found;
}

// Every frame (at `fps`) of each item's settled part, from the end of the
// camera's move to the item's slot end: each item found at the edge there is
// reported once, with the moment it was first seen so. `what` names the video.
inline void check_settled_views(const std::string& what, const model::Project& project,
                                const model::ElementSizeFn& size, std::vector<std::string>& failures,
                                float fps = 30.0f) {
    const std::vector<model::ElementSlot> slots = model::element_slots(project.elements);
    const std::vector<model::BoardRect> inks = whole_inks(project, size);
    std::vector<bool> found(inks.size(), false);
    for (std::size_t i = 0; i < slots.size(); ++i) {
        for (float t = slots[i].draw_start; t < slots[i].end; t += 1.0f / fps) {
            const model::TimelineState state = model::evaluate_timeline(project, size, t);
            for (const std::size_t j : items_at_the_edge(project, state, inks)) {
                if (found[j]) continue;
                found[j] = true;
                failures.push_back(what + ": item " + std::to_string(j) + " is at the frame's edge at " +
                                   std::to_string(t) + " s (item " + std::to_string(i) + " shown; its ink " +
                                   describe_rect(inks[j]) + ", camera (" + std::to_string(int(state.camera.center[0])) +
                                   ", " + std::to_string(int(state.camera.center[1])) + ") zoom " +
                                   std::to_string(state.camera.zoom) + ")");
            }
        }
    }
}

}  // namespace ovrane::test_support

/*
 * Pulls shots leftwards to close empty board between them, working from left to right. Each
 * boundary between shots is found in the source cameras, the free room is measured against the
 * reframed ink and views, and everything from there on moves together. The ink boxes move too, so
 * later boundaries are measured from the new positions.
 */
#include "reframe/shot_spacing.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "reframe/shape_table.hpp"

namespace ovrane::reframe {

void close_shot_gaps(bool captions, model::VideoShape shape, std::span<const model::Element> source,
                     std::span<model::Element> elements, const model::ElementSizeFn& measure) {
    const std::size_t n = elements.size();
    if (source.size() != n) return;
    const ShapeFrame frame = shape_frame(shape, captions);
    std::vector<Box> inks;
    inks.reserve(n);
    for (const model::Element& e : elements) inks.push_back(model::element_ink_rect(e, measure(e)));

    for (std::size_t first = 1; first < n; ++first) {
        const auto& a = source[first - 1].camera;
        const auto& b = source[first].camera;
        // The source cameras mark the boundaries because reframing may have given items of one
        // shot different cameras.
        if (!a || !b || *a == *b) continue;
        // Only a shot that stands wholly right of the board so far.
        float head = -std::numeric_limits<float>::infinity();
        float tail = std::numeric_limits<float>::infinity();
        for (std::size_t j = 0; j < first; ++j) head = std::max(head, inks[j].max_x);
        // The minimum runs to the last element, not just this shot's end, since all of them will
        // move.
        for (std::size_t j = first; j < n; ++j) tail = std::min(tail, inks[j].min_x);
        if (!(tail > head)) continue;
        float room = tail - head - SHOT_CLEARANCE;
        for (std::size_t i = first; i < n; ++i) {
            if (!elements[i].camera) continue;
            const Box view = camera_view(frame, *elements[i].camera);
            for (std::size_t j = 0; j < first; ++j) {
                // Ink above or below a view stays out of it however far it comes.
                if (!(inks[j].max_y > view.min_y && inks[j].min_y < view.max_y)) continue;
                // With earlier ink ending at 1000 and a view starting at 1500, at most 460 units
                // remain; a view already over the ink makes the room negative, and the shot stays.
                room = std::min(room, view.min_x - inks[j].max_x - SHOT_CLEARANCE);
            }
        }
        if (!(room > 1.0f) || !std::isfinite(room)) continue;
        for (std::size_t i = first; i < n; ++i) {
            elements[i].pos[0] -= room;
            if (elements[i].camera) elements[i].camera->center[0] -= room;
            inks[i].min_x -= room;
            inks[i].max_x -= room;
        }
    }
}

}  // namespace ovrane::reframe

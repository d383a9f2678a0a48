#include "reframe/text_fit.hpp"

#include <algorithm>
#include <cmath>
#include <optional>
#include <variant>

#include "model/settled_view.hpp"
#include "reframe/reframe.hpp"

namespace ovrane::reframe {

namespace {

// The height of a line's ink from ascender to descender that reads at a
// glance, as a fraction of the frame's height, with room for the camera
// widening a little to show a neighbour.
constexpr float kReadableLine = 0.032f;
// The ink of a line, ascender to descender, as a fraction of its line height.
constexpr float kInkOfLine = 0.82f;
// Each wider wrap tried for a text too long to read at any width.
constexpr float kWiderStep = 1.15f;
constexpr int kWiderTries = 12;
// No wrap of a text longer than this reads in one frame: a frame shows a
// few thousand characters readably, and the widest wrap tried about thirty
// times as many. Such a text is left as it is rather than wrapped over a
// hundred times, each time as long as it is.
constexpr std::size_t kLongestFittedText = 256 * 1024;

// The zoom at which the automatic camera shows a box of this size: the
// captions' band is left free, as a later pass may turn captions on.
float auto_zoom(model::VideoShape shape, model::Pair size) {
    const model::ShapeFraming& f = model::shape_framing(shape);
    const model::SafeArea& s = model::safe_area(shape, true);
    const float w = std::fmax(std::fabs(size[0]), 1.0f);
    const float h = std::fmax(std::fabs(size[1]), 1.0f);
    return std::fmin(std::fmin((s.x1 - s.x0) * f.frame_w / (f.framing_k * w),
                               (s.y1 - s.y0) * f.frame_h / (f.framing_k * h)),
                     model::kClosestAutoZoom);
}

// The widest a box may be for the automatic camera to show it at `zoom`.
float width_at_zoom(model::VideoShape shape, float zoom) {
    const model::ShapeFraming& f = model::shape_framing(shape);
    const model::SafeArea& s = model::safe_area(shape, true);
    return (s.x1 - s.x0) * f.frame_w / (f.framing_k * zoom);
}

bool overlaps(const model::BoardRect& a, const model::BoardRect& b) {
    return a.min_x < b.max_x && b.min_x < a.max_x && a.min_y < b.max_y && b.min_y < a.max_y;
}

}  // namespace

bool fit_text_to_shape(model::Project& project, std::size_t index, const model::ElementSizeFn& measure, bool placed) {
    if (index >= project.elements.size()) return false;
    model::Element& e = project.elements[index];
    const auto* text = std::get_if<model::TextKind>(&e.kind);
    if (!text || e.camera || !(std::fabs(e.rotation) <= 1.0f) || text->text.empty() ||
        text->text.size() > kLongestFittedText)
        return false;

    const model::Pair size = measure(e);
    // One line of the text's font at its size: what a viewer's eye reads.
    model::Element line = model::clone_element(e);
    std::get<model::TextKind>(line.kind).text = "Hg";
    const float line_height = std::fabs(measure(line)[1]);
    if (!(line_height > 0.0f) || !std::isfinite(size[0]) || !std::isfinite(size[1])) return false;
    const float frame_h = model::shape_framing(project.shape).frame_h;
    const float readable = std::fmin(kReadableLine * frame_h / (kInkOfLine * line_height), model::kClosestAutoZoom);
    const float zoom = auto_zoom(project.shape, size);
    if (zoom >= readable) return false;
    const float limit = width_at_zoom(project.shape, readable);
    // Held back by its height, not its width: narrower lines only make it
    // taller.
    if (!(std::fabs(size[0]) > limit)) return false;

    // The widest wrap shown readably; for a text too long for that, the
    // wrap shown largest.
    std::optional<model::Element> best;
    float best_zoom = zoom;
    for (int k = 0; k < kWiderTries; ++k) {
        const float width = limit * std::pow(kWiderStep, static_cast<float>(k));
        if (width >= std::fabs(size[0])) break;
        std::optional<model::Element> wrapped = rewrap_text_lines(e, measure, width);
        if (!wrapped) continue;
        const float z = auto_zoom(project.shape, measure(*wrapped));
        if (z > best_zoom) {
            best_zoom = z;
            best = std::move(wrapped);
        }
        if (z >= readable) break;
    }
    if (!best) return false;

    const model::Pair wrapped_size = measure(*best);
    best->pos[1] += (std::fabs(wrapped_size[1]) - std::fabs(size[1])) / 2.0f;
    if (placed) {
        const model::BoardRect before = model::element_rect(e, measure);
        const model::BoardRect after = model::element_rect(*best, measure);
        for (std::size_t j = 0; j < project.elements.size(); ++j) {
            if (j == index) continue;
            const model::BoardRect other = model::element_rect(project.elements[j], measure);
            if (overlaps(after, other) && !overlaps(before, other)) return false;
        }
    }
    e = std::move(*best);
    return true;
}

}  // namespace ovrane::reframe

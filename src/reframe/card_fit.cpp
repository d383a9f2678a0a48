#include "reframe/card_fit.hpp"

#include <algorithm>
#include <variant>

#include "reframe/shape_table.hpp"

namespace ovrane::reframe {

namespace {

// The body text of the card designs, in CSS pixels (board units) at their
// narrow sizes; headings and numbers are larger.
constexpr float kCardBodyPx = 36.0f;
// Readable body text: this fraction of the frame's height.
constexpr float kReadable = 0.025f;
// A shot is never shown closer than this × its zoom when reframed.
constexpr float kMaxZoomUp = 1.45f;

}  // namespace

bool card_too_small_for(float width, float height, float own_zoom, model::VideoShape shape, bool captions) {
    const ShapeFrame frame = shape_frame(shape, captions);
    const float zoom = std::min(fitting_zoom(frame, Box{0.0f, 0.0f, width, height}, 1.08f), kMaxZoomUp * own_zoom);
    return kCardBodyPx * zoom < kReadable * frame.h;
}

namespace {

bool narrower_frame(const model::Project& project, model::VideoShape shape) {
    return shape_aspect(project.shape) * 0.9f > shape_aspect(shape);
}

// Whether the item is a card wider than the narrow ones that `shape` would
// show too small to read.
bool card_to_narrow(const model::Element& e, model::VideoShape shape, bool captions) {
    const auto* web = std::get_if<model::WebKind>(&e.kind);
    if (!web || !(web->w > model::NARROW_CARD_WIDTH)) return false;
    const float own_zoom = e.camera ? e.camera->zoom : 1.0f;
    return card_too_small_for(web->w, web->h, own_zoom, shape, captions);
}

}  // namespace

bool has_cards_to_narrow(const model::Project& project, model::VideoShape shape) {
    if (!narrower_frame(project, shape)) return false;
    return std::any_of(project.elements.begin(), project.elements.end(),
                       [&](const model::Element& e) { return card_to_narrow(e, shape, project.captions); });
}

model::Project cards_for_shape(const model::Project& project, model::VideoShape shape,
                               const model::CardHeightFn& card_height) {
    model::Project out = model::clone_project(project);
    if (!card_height || !narrower_frame(project, shape)) return out;
    for (std::size_t i = 0; i < out.elements.size(); ++i) {
        model::Element& e = out.elements[i];
        if (!card_to_narrow(e, shape, project.captions)) continue;
        const auto* web = std::get_if<model::WebKind>(&e.kind);

        model::Element narrow = model::clone_element(e);
        std::get<model::WebKind>(narrow.kind).w = model::NARROW_CARD_WIDTH;
        const std::optional<float> h = card_height(narrow);
        if (!h || !(*h > 0.0f)) continue;
        const float old_w = web->w;
        const float old_h = web->h;
        const float top = e.pos[1] - old_h / 2.0f;
        const float bottom = e.pos[1] + old_h / 2.0f;
        const float left = e.pos[0] - old_w / 2.0f;
        const float right = e.pos[0] + old_w / 2.0f;
        const float d = *h - old_h;
        std::get<model::WebKind>(narrow.kind).h = *h;
        narrow.pos[1] = top + *h / 2.0f;
        // What stood below the card (a line under a number) stays below it.
        if (d > 0.0f) {
            for (std::size_t j = 0; j < out.elements.size(); ++j) {
                model::Element& other = out.elements[j];
                if (j == i || other.pos[1] < bottom || other.pos[0] < left || other.pos[0] > right) continue;
                other.pos[1] += d;
            }
        }
        e = std::move(narrow);
    }
    return out;
}

}  // namespace ovrane::reframe

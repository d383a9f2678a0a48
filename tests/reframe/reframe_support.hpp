/*
 * An element starts in one of the kind builders, passes through timed, may gain a camera from
 * with_camera, and is numbered with the rest by project_of. Tests hand measure() to the code they
 * exercise and to box_of, so expected and actual boxes come from the same measurements.
 */
#pragma once
// Helpers for the reframing and shot framing tests: the board measure with a
// real font context (text in the default family, drawings 220 units square),
// and small element builders.
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "fonts/font_context.hpp"
#include "model/camera.hpp"
#include "model/project.hpp"
#include "reframe/reframe.hpp"
#include "reframe/shape_table.hpp"

namespace ovrane::reframe::testing {

// One context for the whole test process: measuring is read-only.
inline paint::PaintContext& gui() {
    static const std::shared_ptr<paint::PaintContext> context = fonts::new_font_context({});
    return *context;
}

// Calling gui() while fn is being built completes the context first, so at exit it is destroyed
// after fn.
inline const model::ElementSizeFn& measure() {
    static const model::ElementSizeFn fn = element_measure(gui());
    return fn;
}

inline Box box_of(const model::Element& e) { return model::element_rect(e, measure()); }

inline model::Element timed(model::Element e, float move = 1.0f, float draw = 1.0f, float pause = 0.5f) {
    e.move_secs = move;
    e.draw_secs = draw;
    e.pause_secs = pause;
    return e;
}

inline model::Element text(std::string words, model::Pair pos, float size = 40.0f) {
    model::Element e;
    e.kind = model::TextKind{std::move(words), size, ""};
    e.pos = pos;
    e.reveal = model::Reveal::Typewriter;
    return timed(std::move(e));
}

// Scale multiplies the 220 unit square: 2 gives 440 a side.
inline model::Element drawing(std::string name, model::Pair pos, float scale = 1.0f) {
    model::Element e;
    e.kind = model::DrawingKind{std::move(name)};
    e.pos = pos;
    e.scale = scale;
    return timed(std::move(e));
}

// The position is the centre: 200 wide at x = 800 spans 700 to 900.
inline model::Element image(float w, float h, model::Pair pos) {
    model::Element e;
    e.kind = model::ImageKind{"picture.png", w, h};
    e.pos = pos;
    e.reveal = model::Reveal::Fade;
    return timed(std::move(e));
}

inline model::Element with_camera(model::Element e, model::Pair center, float zoom) {
    e.camera = model::Camera{center, zoom};
    return e;
}

inline model::Project project_of(model::VideoShape shape, std::vector<model::Element> elements) {
    model::Project p = model::default_project();
    p.shape = shape;
    p.elements = std::move(elements);
    // Ids follow list order and replace any already set, so three elements get 1, 2, 3 and next_id
    // becomes 4.
    for (std::size_t i = 0; i < p.elements.size(); ++i) p.elements[i].id = i + 1;
    p.next_id = p.elements.size() + 1;
    return p;
}

}  // namespace ovrane::reframe::testing

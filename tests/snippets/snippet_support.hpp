#pragma once
// Helpers for the snippet and template tests: the board measure of the real
// renderer (text laid out in the default fonts), boxes and checks of a shot.
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fonts/font_context.hpp"
#include "model/camera.hpp"
#include "model/options.hpp"
#include "model/project.hpp"
#include "reframe/reframe.hpp"
#include "reframe/shape_table.hpp"
#include "scene/decode_picture.hpp"

namespace ovrane::snippets::testing {

// One context for the whole test process: measuring only reads it.
inline const model::ElementSizeFn& measure() {
    static const std::shared_ptr<paint::PaintContext> gui = fonts::new_font_context({});
    static const model::ElementSizeFn fn = reframe::element_measure(*gui);
    return fn;
}

inline reframe::Box box_of(const model::Element& e) { return model::element_rect(e, measure()); }

inline model::Project empty_project(model::VideoShape shape) {
    model::Project project = model::default_project();
    project.shape = shape;
    return project;
}

// The shape's word as agents write it (a literal, so its data ends in a zero).
inline const char* shape_word(model::VideoShape shape) { return model::agent_word(shape).data(); }

// The union of the boxes of items first..last.
inline reframe::Box group_box(const model::Project& project, std::size_t first, std::size_t last) {
    reframe::Box out = box_of(project.elements[first]);
    for (std::size_t i = first + 1; i <= last; ++i) out = reframe::box_union(out, box_of(project.elements[i]));
    return out;
}

// Every pair of items first..last lies apart (touching edges allowed).
inline void expect_no_overlap(const model::Project& project, std::size_t first, std::size_t last,
                              const std::string& what) {
    for (std::size_t i = first; i <= last; ++i) {
        for (std::size_t j = i + 1; j <= last; ++j) {
            EXPECT_FALSE(reframe::boxes_overlap(box_of(project.elements[i]), box_of(project.elements[j])))
                << what << ": items " << i << " and " << j << " overlap";
        }
    }
}

// Share of the picture's pixels that differ clearly from its top-left pixel
// (the board).
inline double share_drawn(const scene::DecodedPicture& picture) {
    std::size_t drawn = 0;
    const std::size_t pixels = std::size_t{picture.width} * picture.height;
    for (std::size_t i = 0; i < pixels; ++i) {
        int difference = 0;
        for (std::size_t c = 0; c < 3; ++c) difference += std::abs(int(picture.rgba[4 * i + c]) - int(picture.rgba[c]));
        if (difference > 60) ++drawn;
    }
    return pixels ? double(drawn) / double(pixels) : 0.0;
}

}  // namespace ovrane::snippets::testing

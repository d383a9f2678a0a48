#pragma once
// A stand-in for the renderer's element measure in model tests: drawings are
// 220 units square, text is a fixed-pitch guess from its size, pictures and
// cards are their stored size; all times scale, turned by the rotation into
// the axis-aligned box, as the callers of the framing functions do.
#include "model/camera.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>
#include <variant>

namespace ovrane::model::testing {

inline Pair natural_size(const Element& e) {
    struct Visit {
        Pair operator()(const DrawingKind&) const { return {220.0f, 220.0f}; }
        Pair operator()(const TextKind& t) const {
            std::size_t lines = 1, longest = 0, run = 0;
            for (char c : t.text) {
                if (c == '\n') {
                    ++lines;
                    run = 0;
                } else if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) {
                    longest = std::max(longest, ++run);
                }
            }
            return {0.55f * t.size * static_cast<float>(longest), 1.2f * t.size * static_cast<float>(lines)};
        }
        Pair operator()(const ImageKind& k) const { return {k.w, k.h}; }
        Pair operator()(const VectorKind& k) const { return {k.w, k.h}; }
        Pair operator()(const WebKind& k) const { return {k.w, k.h}; }
    };
    const Pair n = std::visit(Visit{}, e.kind);
    return {n[0] * e.scale, n[1] * e.scale};
}

inline Pair rotated_size(const Element& e) {
    const Pair n = natural_size(e);
    const float r = e.rotation * std::numbers::pi_v<float> / 180.0f;
    const float c = std::fabs(std::cos(r));
    const float s = std::fabs(std::sin(r));
    return {c * n[0] + s * n[1], s * n[0] + c * n[1]};
}

inline const ElementSizeFn& board_measure() {
    static const ElementSizeFn fn = [](const Element& e) { return rotated_size(e); };
    return fn;
}

// Small builders for test elements.
inline Element text_element(std::string text, Pair pos, float size = 60.0f) {
    Element e;
    e.kind = TextKind{std::move(text), size, ""};
    e.pos = pos;
    e.reveal = Reveal::Typewriter;
    e.move_secs = 1.0f;
    e.draw_secs = 1.0f;
    e.pause_secs = 0.5f;
    return e;
}

inline Element drawing_element(std::string name, Pair pos) {
    Element e;
    e.kind = DrawingKind{std::move(name)};
    e.pos = pos;
    e.move_secs = 1.0f;
    e.draw_secs = 1.0f;
    e.pause_secs = 0.5f;
    return e;
}

inline Element timed(Element e, float move, float draw, float pause) {
    e.move_secs = move;
    e.draw_secs = draw;
    e.pause_secs = pause;
    return e;
}

}  // namespace ovrane::model::testing

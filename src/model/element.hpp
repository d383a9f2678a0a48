#pragma once
// The board items of a project and the records nested in them. Plain values:
// a copy is a deep copy, and == compares every field (floats as numbers, so
// 0.0 equals -0.0 and NaN equals nothing).
#include "model/options.hpp"

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <variant>

namespace ovrane::model {

// A colour as three bytes, stored as [r, g, b].
struct Rgb {
    std::uint8_t r = 0;
    std::uint8_t g = 0;
    std::uint8_t b = 0;
    bool operator==(const Rgb&) const = default;
};

// Two 32-bit floats, stored as [x, y].
using Pair = std::array<float, 2>;

// The HTML card of a Web element. Its fields stay sorted by key in byte order.
struct Card {
    std::string template_key;  // "template"
    std::map<std::string, std::string> fields;
    bool animate = true;
    std::string font;
    bool operator==(const Card&) const = default;
};

// An element's own camera: the board point at the centre of the view and the
// magnification (larger shows less of the board).
struct Camera {
    Pair center{0.0f, 0.0f};
    float zoom = 1.0f;
    bool operator==(const Camera&) const = default;
};

// An element's voice-over line.
struct Narration {
    std::string text;
    std::string model;
    std::string voice;
    std::optional<std::string> audio;
    float secs = 0.0f;
    float offset = 0.0f;
    bool operator==(const Narration&) const = default;
};

// The user's own hand picture: file, pen tip as fractions of the picture, scale.
struct HandPhoto {
    std::string path;
    Pair tip{0.0f, 0.0f};
    float scale = 1.0f;
    bool operator==(const HandPhoto&) const = default;
};

// A drawing is authored in a 200 by 200 box and takes 220 by 220 board units
// on the board at scale 1.
inline constexpr float DRAWING_BOX = 220.0f;
struct DrawingKind {
    std::string name;
    bool operator==(const DrawingKind&) const = default;
};
struct TextKind {
    std::string text;
    float size = 0.0f;
    std::string font;
    bool operator==(const TextKind&) const = default;
};
struct ImageKind {
    std::string path;
    float w = 0.0f;
    float h = 0.0f;
    bool operator==(const ImageKind&) const = default;
};
struct VectorKind {
    std::string path;
    float w = 0.0f;
    float h = 0.0f;
    float frames = 0.0f;
    float fps = 0.0f;
    bool operator==(const VectorKind&) const = default;
};
struct WebKind {
    Card card;
    float w = 0.0f;
    float h = 0.0f;
    float frames = 0.0f;
    float fps = 0.0f;
    bool operator==(const WebKind&) const = default;
};

// What an element shows; the variant index is the stored tag.
using Kind = std::variant<DrawingKind, TextKind, ImageKind, VectorKind, WebKind>;

inline constexpr auto kKindNames = std::to_array<std::string_view>({"Drawing", "Text", "Image", "Vector", "Web"});
static_assert(kKindNames.size() == std::variant_size_v<Kind>, "one stored name per kind");

// One item on the board. The project's list order is the play order.
struct Element {
    std::uint64_t id = 0;
    Kind kind = DrawingKind{};
    Pair pos{0.0f, 0.0f};
    float scale = 1.0f;
    Rgb color{};
    std::optional<Rgb> fill;
    Reveal reveal = Reveal::Draw;
    float draw_secs = 0.0f;
    float pause_secs = 0.0f;
    float move_secs = 0.0f;
    std::optional<Camera> camera;
    Emphasis emphasis = Emphasis::None;
    Exit exit = Exit::Stay;
    std::optional<Narration> narration;
    float rotation = 0.0f;
    float exit_angle = 0.0f;
    Pair anchor{0.5f, 0.5f};
    bool operator==(const Element&) const = default;
};

}  // namespace ovrane::model

#pragma once
// The shapes a Painter records. Colours are premultiplied; positions in points.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

#include "paint/color.hpp"
#include "paint/geometry.hpp"
#include "paint/mesh.hpp"
#include "paint/text.hpp"

namespace ovrane::paint {

struct Stroke {
    float width = 0.0f;
    Color32 color;

    bool is_empty() const { return !(width > 0.0f) || color.is_transparent(); }
    bool operator==(const Stroke&) const = default;
};

// Corner radii in whole points.
struct Rounding {
    std::uint8_t nw = 0;
    std::uint8_t ne = 0;
    std::uint8_t sw = 0;
    std::uint8_t se = 0;

    static constexpr Rounding same(std::uint8_t r) { return {r, r, r, r}; }
    constexpr bool is_zero() const { return nw == 0 && ne == 0 && sw == 0 && se == 0; }
    bool operator==(const Rounding&) const = default;
};

struct LineSegmentShape {
    std::array<Pos2, 2> points;
    Stroke stroke;
};

// A polyline, open or closed. The fill only applies to closed, convex paths.
struct PathShape {
    std::vector<Pos2> points;
    bool closed = false;
    Color32 fill;
    Stroke stroke;
};

struct CircleShape {
    Pos2 center;
    float radius = 0.0f;
    Color32 fill;
    Stroke stroke;
};

// A rectangle with rounded corners. The fill is multiplied by the texture
// between the texture coordinates uv (a textured rectangle); a zero uv
// rectangle means the plain colour.
struct RectShape {
    Rect rect;
    Rounding rounding;
    Color32 fill;
    Stroke stroke;  // centred on the edge
    TextureId fill_texture_id = TextureId::font();
    Rect uv = Rect::from_min_max(WHITE_UV, WHITE_UV);
};

// A laid-out text drawn with its galley's top-left at pos, turned by angle
// (radians) about pos. The colour runs of the galley apply unless
// override_color is set.
struct TextShape {
    Pos2 pos;
    std::shared_ptr<const Galley> galley;
    float angle = 0.0f;
    std::optional<Color32> override_color;
};

// Drawing that the consumer does itself (the software rasteriser skips it).
struct PaintCallback {
    Rect rect;
    std::function<void()> callback;
};

using Shape = std::variant<LineSegmentShape, PathShape, CircleShape, RectShape, TextShape, Mesh, PaintCallback>;

// Drawing order of layers: lower orders first.
enum class Order : std::uint8_t { Background, Middle, Foreground, Tooltip, Debug };

struct LayerId {
    Order order = Order::Middle;
    std::uint64_t id = 0;

    static constexpr LayerId background() { return {Order::Background, 0}; }
    auto operator<=>(const LayerId&) const = default;
};

struct ClippedShape {
    Rect clip_rect;
    Shape shape;
};

}  // namespace ovrane::paint

#pragma once
// Triangle meshes: what shapes are tessellated into and what the consumers
// (the software rasteriser and the editor's GL view) draw.
#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "paint/color.hpp"
#include "paint/geometry.hpp"

namespace ovrane::paint {

// A texture: managed by a context's texture manager (the font atlas is managed
// number 0), or a number the consumer gave out itself.
struct TextureId {
    enum class Kind : std::uint8_t { Managed, User };
    Kind kind = Kind::Managed;
    std::uint64_t value = 0;

    static constexpr TextureId managed(std::uint64_t v) { return {Kind::Managed, v}; }
    static constexpr TextureId user(std::uint64_t v) { return {Kind::User, v}; }
    // The font atlas, whose texel at uv (0, 0) is opaque white: plain shapes
    // are drawn with it.
    static constexpr TextureId font() { return managed(0); }
    auto operator<=>(const TextureId&) const = default;
};

// The texture coordinate of the white texel that untextured shapes use.
inline constexpr Pos2 WHITE_UV{0.0f, 0.0f};

// Five 32-bit values: position (points), texture coordinate (0..1 across the
// texture) and a premultiplied colour.
struct Vertex {
    Pos2 pos;
    Pos2 uv;
    Color32 color;
    bool operator==(const Vertex&) const = default;
};
static_assert(sizeof(Vertex) == 20);

struct Mesh {
    std::vector<std::uint32_t> indices;  // three per triangle
    std::vector<Vertex> vertices;
    TextureId texture_id = TextureId::font();

    bool is_empty() const { return indices.empty() && vertices.empty(); }
    void add_triangle(std::uint32_t a, std::uint32_t b, std::uint32_t c) {
        // Three appends, inlined: a ranged insert per triangle is a call.
        indices.push_back(a);
        indices.push_back(b);
        indices.push_back(c);
    }
    void colored_vertex(Pos2 pos, Color32 color) { vertices.push_back({pos, WHITE_UV, color}); }
    // Two triangles covering rect, with the texture rectangle uv mapped onto it.
    void add_rect_with_uv(const Rect& rect, const Rect& uv, Color32 color);
    // A quad of four corners in order (top-left, top-right, bottom-right,
    // bottom-left) with their texture coordinates.
    void add_quad(const Pos2 (&corners)[4], const Pos2 (&uvs)[4], Color32 color);
    // Appends another mesh of the same texture.
    void append(const Mesh& other);
    Rect bounding_rect() const;
};

}  // namespace ovrane::paint

template <>
struct std::hash<ovrane::paint::TextureId> {
    std::size_t operator()(const ovrane::paint::TextureId& id) const noexcept {
        return std::hash<std::uint64_t>{}(id.value * 2 + (id.kind == ovrane::paint::TextureId::Kind::User ? 1 : 0));
    }
};

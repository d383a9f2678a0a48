#include "paint/mesh.hpp"

#include <algorithm>

namespace ovrane::paint {

void Mesh::add_rect_with_uv(const Rect& rect, const Rect& uv, Color32 color) {
    Pos2 corners[4] = {rect.left_top(), rect.right_top(), rect.right_bottom(), rect.left_bottom()};
    Pos2 uvs[4] = {uv.left_top(), uv.right_top(), uv.right_bottom(), uv.left_bottom()};
    add_quad(corners, uvs, color);
}

void Mesh::add_quad(const Pos2 (&corners)[4], const Pos2 (&uvs)[4], Color32 color) {
    auto base = std::uint32_t(vertices.size());
    for (int i = 0; i < 4; ++i) vertices.push_back({corners[i], uvs[i], color});
    add_triangle(base, base + 1, base + 2);
    add_triangle(base, base + 2, base + 3);
}

void Mesh::append(const Mesh& other) {
    auto base = std::uint32_t(vertices.size());
    vertices.insert(vertices.end(), other.vertices.begin(), other.vertices.end());
    // Geometric growth: reserving the exact size on every append would copy
    // the whole index list each time a mesh is built from many small ones.
    const std::size_t needed = indices.size() + other.indices.size();
    if (needed > indices.capacity()) indices.reserve(std::max(needed, indices.capacity() * 2));
    for (std::uint32_t i : other.indices) indices.push_back(base + i);
}

Rect Mesh::bounding_rect() const {
    Rect r = Rect::nothing();
    for (const Vertex& v : vertices) r = r.union_with(v.pos);
    return r;
}

}  // namespace ovrane::paint

#pragma once
// Shapes into clipped triangle meshes. Edges are feathered: every filled or
// stroked outline gets a rim one pixel wide, half inside and half outside the
// exact edge, fading from the colour to transparent, so that a consumer that
// only tests pixel centres still draws smooth edges.
#include <functional>
#include <span>
#include <variant>
#include <vector>

#include "paint/mesh.hpp"
#include "paint/shapes.hpp"

namespace ovrane::paint {

struct ClippedPrimitive {
    Rect clip_rect;
    std::variant<Mesh, PaintCallback> primitive;
};

// Where the tessellator finds the atlas rectangle of each glyph.
struct GlyphQuad {
    Rect rect;  // pixels, relative to the pen position on the baseline
    Rect uv;
};
using GlyphLookup = std::function<std::optional<GlyphQuad>(const Glyph& glyph, float pixel_size)>;

// Tessellates shapes for a display of pixels_per_point pixels per point;
// positions stay in points. Shapes outside their clip rectangle are dropped,
// consecutive shapes with the same clip and texture share one mesh.
std::vector<ClippedPrimitive> tessellate_shapes(std::span<const ClippedShape> shapes, float pixels_per_point,
                                                const GlyphLookup& glyphs);

// Segments needed for an arc of `angle` radians at a radius in pixels.
int arc_segments(float radius_px, float angle);
// Points on a circle, clockwise from the right, with as many segments as keep
// the chord within a tenth of a pixel of the arc.
std::vector<Pos2> circle_points(Pos2 center, float radius, float pixels_per_point);
// The outline of a rounded rectangle, clockwise from the top-left corner.
std::vector<Pos2> rounded_rect_points(const Rect& rect, Rounding rounding, float pixels_per_point);

// Low-level mesh builders (feather = one pixel in points).
void fill_convex_polygon(Mesh& out, std::span<const Pos2> points, Color32 color, float feather,
                         const std::function<Pos2(Pos2)>* uv_of = nullptr);
void stroke_path(Mesh& out, std::span<const Pos2> points, bool closed, const Stroke& stroke, float feather);

}  // namespace ovrane::paint

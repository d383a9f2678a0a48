#pragma once
// The shaded hand: the pose of the classic hand built as one triangle mesh
// whose vertices carry colours, each band lighter along a line near its
// middle and darker at its edges, each ellipse lighter at a point off its
// centre and darker at its rim. The Cartoon look draws the same mesh in flat
// colours with an outline around the palm.
#include <optional>
#include <span>

#include "paint/color.hpp"
#include "paint/geometry.hpp"
#include "paint/mesh.hpp"
#include "paint/painter.hpp"
#include "render/hand.hpp"

namespace ovrane::render {

// The mesh of one layer under construction.
struct ShadedHandMesh {
    paint::Mesh mesh;
    // Replaces every vertex colour (shadow layers).
    std::optional<paint::Color32> override_color;
    // Light and dark tints on; off for the Cartoon look.
    bool shading = true;
    HandFrame frame;

    paint::Color32 tint(paint::Color32 c) const { return override_color.value_or(c); }
};

// The whole shaded hand with its shadows; s is points per hand unit.
void draw_shaded_hand(paint::Painter& painter, const HandStyle& style, paint::Pos2 tip, float s);
// Builds the mesh of one layer and adds it to the painter as one shape.
void draw_shaded_hand_layer(paint::Painter& painter, const HandStyle& style, const HandFrame& frame, bool shading,
                            std::optional<paint::Color32> override_color);

// A 28-segment ellipse fan, centre and radii in hand units.
void mesh_ellipse(ShadedHandMesh& mesh, paint::Color32 color, HandPoint centre, HandPoint radii);
// A band from `from` to `to` whose half-width runs from w1 to w2.
void mesh_segment(ShadedHandMesh& mesh, paint::Color32 color, HandPoint from, HandPoint to, float w1, float w2);
// A flat fan of 3 to 5 points.
void mesh_polygon(ShadedHandMesh& mesh, std::span<const HandPoint> points, paint::Color32 color);

// The idle sway of the shaded hand, in radians, at time t.
float shaded_hand_sway(float t);

}  // namespace ovrane::render

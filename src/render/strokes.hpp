#pragma once
// Everything the hand draws as lines: a stroke list walked up to a progress
// (with the pen's travel between strokes), and one stroke painted as a
// feathered, tapered ribbon that wobbles when the rough look is on.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>

#include "library/pacing.hpp"
#include "paint/color.hpp"
#include "paint/geometry.hpp"
#include "paint/painter.hpp"

namespace ovrane::render {

struct ItemPaintContext;

// How one polyline is painted.
struct StrokeStyle {
    bool rough = false;
    std::uint32_t seed = 0;
    float amplitude = 0.0f;   // wobble, screen points
    float wavelength = 0.0f;  // wobble, screen points (at least 4 is used)
    float min_taper = 0.45f;  // width factor at a tapered end
    bool taper_start = true;
    bool taper_end = true;
    bool operator==(const StrokeStyle&) const = default;
};

// Maps a point of a stroke list's own space to the screen: position +
// ((q − origin) × scale) turned by rotation (radians; exactly 0 turns nothing).
struct PointMapper {
    paint::Pos2 position;
    paint::Vec2 origin{100.0f, 100.0f};
    float scale = 1.0f;
    float rotation = 0.0f;
    paint::Rot2 turn;

    PointMapper() = default;
    PointMapper(paint::Pos2 at, paint::Vec2 drawing_origin, float factor, float degrees)
        : position(at), origin(drawing_origin), scale(factor), rotation(degrees),
          turn(paint::Rot2::from_angle(degrees)) {}

    paint::Pos2 operator()(library::Point q) const {
        paint::Vec2 v{(q.x - origin.x) * scale, (q.y - origin.y) * scale};
        if (rotation != 0.0f) v = turn * v;
        return position + v;
    }
};

// The box holding the corners of `box` mapped to the screen: every point of
// the strokes it holds lands inside.
paint::Rect mapped_box(const PointMapper& map, const library::PointBox& box);

// Drawings live in a 200 × 200 box centred on (100, 100); k is screen points
// per drawing unit.
inline PointMapper map_drawing_point(paint::Pos2 position, float rotation, float k) {
    return PointMapper(position, {100.0f, 100.0f}, k, rotation);
}
inline paint::Pos2 map_drawing_point_at(paint::Pos2 position, float rotation, float k, library::Point q) {
    return map_drawing_point(position, rotation, k)(q);
}

// Fills the style of stroke number i: seed = seed_base + i × seed_step
// (32-bit wrapping), the rest fixed, both ends tapered.
struct StrokeStyler {
    bool rough = false;
    std::uint32_t seed_base = 0;
    std::uint32_t seed_step = 0;
    float amplitude = 0.0f;
    float wavelength = 0.0f;
    float min_taper = 0.45f;

    StrokeStyle operator()(std::size_t i) const {
        return {rough, seed_base + static_cast<std::uint32_t>(i) * seed_step, amplitude, wavelength, min_taper,
                true, true};
    }
};

// The style of a drawing's strokes at a stroke width (points) and k (points
// per drawing unit): seed tick × 7919 + i × 104729, amplitude 0.32 × width,
// wavelength 38 × k.
StrokeStyler drawing_stroke_style(const ItemPaintContext& ctx, float width, float k);

// The sum of the unit incoming and unit outgoing directions at point i, and
// the unit outgoing direction (at least two points).
std::pair<paint::Vec2, paint::Vec2> polyline_directions(std::span<const paint::Pos2> points, std::size_t i);

// Paints one polyline of screen points as a ribbon of `width` points with
// half-point transparent fringes, tapered ends and round caps; the colour is
// premultiplied.
void paint_stroke(paint::Painter& painter, std::span<const paint::Pos2> points, paint::Color32 color,
                  const StrokeStyle& style, float width);

// How far beyond its points a polyline painted by `paint_stroke` may reach:
// the rough wobble, the widest mitred half width and the fringe.
float stroke_reach(const StrokeStyle& style, float width);

// Paints the strokes up to `progress` (0..1 of the pacing's total cost) and
// answers where the pen tip is. Between strokes the pen travels along an arc
// at most `max_lift` units (of the strokes' own space) high.
std::optional<paint::Pos2> draw_strokes_partially(paint::Painter& painter, std::span<const library::Stroke> strokes,
                                                  const library::StrokePacing& pacing, const PointMapper& map,
                                                  float progress, float width, float max_lift, paint::Color32 color,
                                                  const StrokeStyler& style);

}  // namespace ovrane::render

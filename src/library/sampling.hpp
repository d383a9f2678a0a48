#pragma once
// Sampling of the curves the built-in drawings are authored from. Angles are
// in degrees, 0 along +x and 90 along +y (downwards on screen); everything is
// computed in 32-bit floats, once, when the catalogue is built.
#include "library/pacing.hpp"

#include <cstddef>
#include <initializer_list>

namespace ovrane::library {

// Points of an ellipse arc from a0 to a1 in equal steps of at most pi/24 of a
// degree, both ends included.
Stroke arc_points(float cx, float cy, float rx, float ry, float a0, float a1);

// A full circle of 2752 points, from its top round and back to its top.
Stroke circle_points(float cx, float cy, float r);

// A closed ellipse turned by `tilt`: steps + 1 points with the parameter
// running from `start` once round; the last point is the first.
Stroke ellipse_loop_points(float cx, float cy, float rx, float ry, float tilt = 0.0f,
                           float start = 0.0f, std::size_t steps = 60);

// The quadratic Bezier curve from p0 to p2 with control point p1, 25 points.
Stroke quadratic_curve_points(Point p0, Point p1, Point p2);

// A closed five-pointed star of 11 points, from the top outer point round to it.
Stroke star_points(float cx, float cy, float outer, float inner);

// A closed four-pointed star of 9 points: tips at radius `tip` straight up,
// right, down and left, waist points at radius `waist` between them.
Stroke four_point_star(float cx, float cy, float tip, float waist);

// One closed stroke round a rectangle with rounded corners, 2757 points from
// and to (x + w - r, y).
Stroke rounded_rect_stroke(float x, float y, float w, float h, float r);

// An open arrowhead at `tip`, `length` long, pointing along the unit vector
// `direction`: the barb ends lie `length` back and 0.6 x `length` to either
// side, the one a quarter turn clockwise on screen first.
Stroke open_arrowhead(Point tip, float length, Point direction);

// Degrees to radians, as every angle here is turned.
float radians(float degrees);

// The unit vector at an angle, and the unit vector along (x, y).
Point direction_at(float degrees);
Point unit_vector(float x, float y);

// The point at a radius and angle about a centre.
Point point_at(float cx, float cy, float radius, float degrees);

// The points of several pieces, one after the other, as one stroke.
Stroke joined(std::initializer_list<Stroke> pieces);

}  // namespace ovrane::library

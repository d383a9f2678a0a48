#pragma once
// The shape table as reframing and shot framing read it (frame, safe area for
// the captions flag, anchor offset; the numbers themselves belong to the
// automatic cameras and are read from there), and the rectangles a camera
// makes of it: its view, its safe rectangle and the inner view by which a box
// counts as cut by the frame's edge.
//
// Board units, y growing downwards; a box is (min x, min y, max x, max y).
#include "model/camera.hpp"
#include "model/element.hpp"

namespace ovrane::reframe {

using Box = model::BoardRect;

// One video shape's frame, seen with the captions on or off.
struct ShapeFrame {
    float w = 1920.0f;  // frame width at zoom 1
    float h = 1080.0f;  // frame height at zoom 1
    model::SafeArea safe;
    // From the frame's centre to the point on which framed content is
    // centred, at zoom 1: negative, the content sits above the centre.
    float anchor_offset = 0.0f;

    float safe_w() const { return (safe.x1 - safe.x0) * w; }
    float safe_h() const { return (safe.y1 - safe.y0) * h; }
};

ShapeFrame shape_frame(model::VideoShape shape, bool captions);

// Frame width over height.
float shape_aspect(model::VideoShape shape);

// The zoom at which a rectangle fits the safe area with `margin` times its
// size of room: min(safe width / (max(w, 1) × m), safe height / (max(h, 1) × m)).
float fitting_zoom(const ShapeFrame& frame, const Box& rect, float margin);

// What the camera shows: its centre ± (W / zoom, H / zoom) / 2.
Box camera_view(const ShapeFrame& frame, const model::Camera& camera);
// The part of the view in which content is placed.
Box safe_rect(const ShapeFrame& frame, const model::Camera& camera);
// The view less the margin an item shown whole keeps from the frame's edge
// (model::kClearOfEdge): nearer, it reads as pressed against the edge.
Box clear_rect(const ShapeFrame& frame, const model::Camera& camera);
// The view at 1.06 × the zoom about the anchor point, grown by half a unit.
Box inner_view(const ShapeFrame& frame, const model::Camera& camera);

// Boxes overlap when they overlap strictly on both axes (touching edges do not).
bool boxes_overlap(const Box& a, const Box& b);
// `inner` lies inside `outer` widened by `tolerance` on every side.
bool box_inside(const Box& inner, const Box& outer, float tolerance = 0.0f);
// The smallest box holding both.
Box box_union(const Box& a, const Box& b);
float box_width(const Box& b);
float box_height(const Box& b);

// A box is cut when the camera shows part of it (strict overlap with the view)
// but it does not lie inside the inner view.
bool is_cut(const ShapeFrame& frame, const model::Camera& camera, const Box& box);

// The part of an item whose cutting matters: a text's whole box, the middle
// 80 % of anything else (its outer tenth may be cut).
Box reading_box(const model::Element& element, const Box& box);

}  // namespace ovrane::reframe

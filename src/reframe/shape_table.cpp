/*
 * Turns a video shape and a camera into rectangles in board units, and tests boxes against them.
 * Callers build a ShapeFrame once from the shape and captions flag, then pass it with each camera.
 * Frame sizes and the anchor offset hold at zoom 1, so they are divided by the camera's zoom to
 * become board distances. The functions keep no state, but a zoom of zero would make these
 * divisions meaningless.
 */
#include "reframe/shape_table.hpp"

#include <algorithm>
#include <variant>

namespace ovrane::reframe {

ShapeFrame shape_frame(model::VideoShape shape, bool captions) {
    const model::ShapeFraming& f = model::shape_framing(shape);
    // The automatic cameras measure the aim downwards from the centre to the
    // camera; here it is the content's offset from the centre, hence the sign.
    return ShapeFrame{f.frame_w, f.frame_h, model::safe_area(shape, captions), -model::aim_offset(shape)};
}

float shape_aspect(model::VideoShape shape) {
    const model::ShapeFraming& f = model::shape_framing(shape);
    return f.frame_w / f.frame_h;
}

float fitting_zoom(const ShapeFrame& frame, const Box& rect, float margin) {
    // The floor of one unit keeps an empty or inverted box from dividing by zero or giving a
    // negative zoom.
    const float w = std::max(box_width(rect), 1.0f);
    const float h = std::max(box_height(rect), 1.0f);
    // The tighter axis decides: a 500 by 200 box with margin 1.25 in a 1000 by 800 safe area gives
    // min(1.6, 3.2) = 1.6.
    return std::min(frame.safe_w() / (w * margin), frame.safe_h() / (h * margin));
}

Box camera_view(const ShapeFrame& frame, const model::Camera& camera) {
    const float hw = frame.w / camera.zoom / 2.0f;
    const float hh = frame.h / camera.zoom / 2.0f;
    return Box{camera.center[0] - hw, camera.center[1] - hh, camera.center[0] + hw, camera.center[1] + hh};
}

Box safe_rect(const ShapeFrame& frame, const model::Camera& camera) {
    const float z = camera.zoom;
    // The safe area is given in fractions from the frame's top left corner, while the camera holds
    // the centre, hence the half frame taken off first.
    const float left = camera.center[0] + (-frame.w / 2.0f + frame.safe.x0 * frame.w) / z;
    const float top = camera.center[1] + (-frame.h / 2.0f + frame.safe.y0 * frame.h) / z;
    return Box{left, top, left + frame.safe_w() / z, top + frame.safe_h() / z};
}

Box clear_rect(const ShapeFrame& frame, const model::Camera& camera) {
    const Box view = camera_view(frame, camera);
    const float w = box_width(view);
    const float h = box_height(view);
    const model::SafeArea& c = model::kClearOfEdge;
    return Box{view.min_x + c.x0 * w, view.min_y + c.y0 * h, view.min_x + c.x1 * w, view.min_y + c.y1 * h};
}

Box inner_view(const ShapeFrame& frame, const model::Camera& camera) {
    const float z = camera.zoom;
    const float ax = camera.center[0];
    const float ay = camera.center[1] + frame.anchor_offset / z;
    const Box view = camera_view(frame, camera);
    constexpr float kScale = 1.06f;
    // Scaling about the anchor, not the centre, makes the strips at top and bottom differ when the
    // anchor is off centre.
    return Box{ax + (view.min_x - ax) / kScale - 0.5f, ay + (view.min_y - ay) / kScale - 0.5f,
               ax + (view.max_x - ax) / kScale + 0.5f, ay + (view.max_y - ay) / kScale + 0.5f};
}

bool boxes_overlap(const Box& a, const Box& b) {
    return a.min_x < b.max_x && b.min_x < a.max_x && a.min_y < b.max_y && b.min_y < a.max_y;
}

bool box_inside(const Box& inner, const Box& outer, float tolerance) {
    return inner.min_x >= outer.min_x - tolerance && inner.min_y >= outer.min_y - tolerance &&
           inner.max_x <= outer.max_x + tolerance && inner.max_y <= outer.max_y + tolerance;
}

Box box_union(const Box& a, const Box& b) {
    return Box{std::min(a.min_x, b.min_x), std::min(a.min_y, b.min_y), std::max(a.max_x, b.max_x),
               std::max(a.max_y, b.max_y)};
}

float box_width(const Box& b) { return b.max_x - b.min_x; }
float box_height(const Box& b) { return b.max_y - b.min_y; }

bool is_cut(const ShapeFrame& frame, const model::Camera& camera, const Box& box) {
    // A box wholly in view still counts as cut when it reaches the outer strip: with a 1920 wide
    // frame at zoom 1 centred on x = 0, the inner view ends near 906, so a box ending at 930 is
    // cut.
    return boxes_overlap(box, camera_view(frame, camera)) && !box_inside(box, inner_view(frame, camera));
}

Box reading_box(const model::Element& element, const Box& box) {
    if (std::holds_alternative<model::TextKind>(element.kind)) return box;
    const float cx = (box.min_x + box.max_x) / 2.0f;
    const float cy = (box.min_y + box.max_y) / 2.0f;
    const float hw = box_width(box) * 0.8f / 2.0f;
    const float hh = box_height(box) * 0.8f / 2.0f;
    return Box{cx - hw, cy - hh, cx + hw, cy + hh};
}

}  // namespace ovrane::reframe

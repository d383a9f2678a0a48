/*
 * Works out where a camera must stand, and how far it zooms, to show boxes of the board inside the
 * part of the frame kept for content. A camera is a board point shown at the middle of the frame
 * plus a zoom in frame pixels per board unit, so a length on the board is a pixel length divided
 * by the zoom; zooms must therefore not be zero. The ShapeFraming constants supply the frame size,
 * safe areas and aim height. overview_camera joins the pieces: it unites the element boxes, picks
 * a zoom with fitting_zoom and places the camera with fit_camera_to_rect.
 */
#include "model/camera.hpp"

#include "model/emphasis_reach.hpp"

#include <algorithm>
#include <limits>
#include <cmath>
#include <optional>

namespace ovrane::model {

namespace {

// Safe areas are fractions of the frame, measured from its left and top edges. With captions the
// wide frame keeps 0.9 * 1920 = 1728 by 0.79 * 1080 = 853.2 pixels.
constexpr ShapeFraming kWide{
    .frame_w = 1920.0f, .frame_h = 1080.0f,
    // Title-safe: a twentieth of the frame clear on every side, and the band
    // of the captions below.
    .safe = {0.05f, 0.95f, 0.05f, 0.95f}, .safe_captions = {0.05f, 0.95f, 0.05f, 0.84f},
    .aim_height = 0.5f, .framing_k = 2.6f, .punch_in = 0.045f, .swoop_reference = 1920.0f};
// The aim lies above the middle of the frame, at 0.45 * 1920 = 864 pixels from the top.
constexpr ShapeFraming kTall{
    .frame_w = 1080.0f, .frame_h = 1920.0f,
    .safe = {0.1f, 0.9f, 0.12f, 0.74f}, .safe_captions = {0.1f, 0.9f, 0.12f, 0.64f},
    .aim_height = 0.45f, .framing_k = 1.35f, .punch_in = 0.09f, .swoop_reference = 1080.0f};
constexpr ShapeFraming kSquare{
    .frame_w = 1080.0f, .frame_h = 1080.0f,
    .safe = {0.05f, 0.95f, 0.05f, 0.95f}, .safe_captions = {0.05f, 0.95f, 0.05f, 0.8f},
    .aim_height = 0.48f, .framing_k = 1.6f, .punch_in = 0.09f, .swoop_reference = 1080.0f};

// The zoom that fits a box of the given extents into the safe area with
// `k` times the box's size of room, before clamping.
float fitting_zoom(const ShapeFraming& f, const SafeArea& s, float k, const BoardRect& r) {
    const float span_x = (s.x1 - s.x0) * f.frame_w;
    const float span_y = (s.y1 - s.y0) * f.frame_h;
    // At least one unit, so that a box without width or height doesn't divide by zero.
    const float extent_x = std::fmax(r.max_x - r.min_x, 1.0f);
    const float extent_y = std::fmax(r.max_y - r.min_y, 1.0f);
    // fmin ignores a candidate that is not a number.
    return std::fmin(span_x / (k * extent_x), span_y / (k * extent_y));
}

// Moves `center` along one axis so that [lo, hi] lies inside the safe span
// [near, far] seen through the camera, or centres the span on it when it is
// too large to fit.
// How far a span [lo, hi] seen from `anchor` may grow about it before it
// leaves [near, far].
float room_along(float anchor, float lo, float hi, float near, float far) {
    // Stays infinite when the span doesn't reach past the anchor on either side. For anchor 0,
    // span [-100, 200] and limits [-864, 864], the right side allows 4.32 and the left 8.64, so
    // the answer is 4.32. Below 1 means the span, seen from an anchor within the limits, is
    // already outside.
    float room = std::numeric_limits<float>::infinity();
    if (hi > anchor) room = std::fmin(room, (far - anchor) / (hi - anchor));
    if (lo < anchor) room = std::fmin(room, (anchor - near) / (anchor - lo));
    return room;
}

// The safe span moves along with the centre, so shifting the centre by the overshoot brings the
// crossed edge exactly onto the box's edge.
float keep_inside(float center, float lo, float hi, float near, float far) {
    // Tested first: past this line the box fits, so it can stick out on one side at most.
    if (hi - lo > far - near) return center + ((lo + hi) / 2.0f - (near + far) / 2.0f);
    if (near > lo) return center - (near - lo);
    if (hi > far) return center + (hi - far);
    return center;
}

}  // namespace

const ShapeFraming& shape_framing(VideoShape shape) {
    switch (shape) {
    case VideoShape::Wide: return kWide;
    case VideoShape::Tall: return kTall;
    case VideoShape::Square: return kSquare;
    }
    // Reached only by a value that is none of the enum's shapes.
    return kWide;
}

const SafeArea& safe_area(VideoShape shape, bool captions) {
    const ShapeFraming& f = shape_framing(shape);
    return captions ? f.safe_captions : f.safe;
}

// How many pixels the aim lies above the middle of the frame: 0 for wide, 0.05 * 1920 = 96 for
// tall.
float aim_offset(VideoShape shape) {
    const ShapeFraming& f = shape_framing(shape);
    return (0.5f - f.aim_height) * f.frame_h;
}

// Keeps the board point under the aim where it is while the zoom changes. With aim 96, centre y 0
// and zoom 1 to 2, the centre moves to -96 + 48 = -48, and the aim shows y = -96 before and after.
// The x stays, as the aim is on the frame's vertical middle line.
Camera zoom_about_aim(const Camera& camera, float aim, float zoom) {
    Camera out = camera;
    out.center[1] = camera.center[1] + (-aim) / camera.zoom - (-aim) / zoom;
    out.zoom = zoom;
    return out;
}

// The limits are one board unit and 0.001 of zoom. Matching doesn't carry over: a may match b and
// b match c while a and c differ by too much.
bool cameras_match(const Camera& a, const Camera& b) {
    return std::fabs(a.center[0] - b.center[0]) <= 1.0f && std::fabs(a.center[1] - b.center[1]) <= 1.0f &&
           std::fabs(a.zoom - b.zoom) <= 0.001f;
}

// fmin and fmax pass over a side that is not a number and take the other box's.
BoardRect rect_union(const BoardRect& a, const BoardRect& b) {
    return {std::fmin(a.min_x, b.min_x), std::fmin(a.min_y, b.min_y), std::fmax(a.max_x, b.max_x),
            std::fmax(a.max_y, b.max_y)};
}

// `pos` is the middle of the element. The absolute value keeps min below max when a size is
// negative.
BoardRect element_rect(const Element& element, const ElementSizeFn& size) {
    const Pair s = size(element);
    const float hw = std::fabs(s[0]) / 2.0f;
    const float hh = std::fabs(s[1]) / 2.0f;
    return BoardRect{element.pos[0] - hw, element.pos[1] - hh, element.pos[0] + hw, element.pos[1] + hh};
}

// Widened on both sides by the emphasis's reach, which element_rect, and so overview_camera,
// leaves out.
BoardRect element_ink_rect(const Element& element, Pair size) {
    const float hw = std::fabs(size[0]) / 2.0f;
    const float hh = std::fabs(size[1]) / 2.0f;
    const Pair reach = emphasis_reach(element, size);
    return BoardRect{element.pos[0] - hw - reach[0], element.pos[1] - hh - reach[1], element.pos[0] + hw + reach[0],
                     element.pos[1] + hh + reach[1]};
}

BoardRect safe_rect(bool captions, VideoShape shape, const Camera& camera) {
    return area_rect(shape, safe_area(shape, captions), camera);
}

// Fractions count from the frame's corner but the camera from its middle, hence the 0.5. A wide
// frame without captions at centre 0 and zoom 2 gives x from -0.45 * 1920 / 2 = -432 to 432.
BoardRect area_rect(VideoShape shape, const SafeArea& s, const Camera& camera) {
    const ShapeFraming& f = shape_framing(shape);
    const float left = camera.center[0] + (s.x0 - 0.5f) * f.frame_w / camera.zoom;
    const float top = camera.center[1] + (s.y0 - 0.5f) * f.frame_h / camera.zoom;
    return BoardRect{left, top, left + (s.x1 - s.x0) * f.frame_w / camera.zoom,
                     top + (s.y1 - s.y0) * f.frame_h / camera.zoom};
}

// Tests against the whole frame, not the safe area; a box that only touches the frame's edge is
// out of view.
bool rect_in_view(VideoShape shape, const Camera& camera, const BoardRect& rect) {
    const ShapeFraming& f = shape_framing(shape);
    const float hw = f.frame_w / camera.zoom / 2.0f;
    const float hh = f.frame_h / camera.zoom / 2.0f;
    return rect.min_x < camera.center[0] + hw && camera.center[0] - hw < rect.max_x &&
           rect.min_y < camera.center[1] + hh && camera.center[1] - hh < rect.max_y;
}

float push_in_room(bool captions, VideoShape shape, const Camera& camera, Pair anchor, const BoardRect& rect) {
    return push_in_room(shape, safe_area(shape, captions), camera, anchor, rect);
}

// The factor by which the zoom may still grow about `anchor` before `rect` leaves the area.
// `anchor` is in pixels from the middle of the frame, not a board point, so the box and the area
// are brought to the same measure first.
float push_in_room(VideoShape shape, const SafeArea& s, const Camera& camera, Pair anchor, const BoardRect& rect) {
    const ShapeFraming& f = shape_framing(shape);
    const float z = camera.zoom;
    const float x = room_along(anchor[0], (rect.min_x - camera.center[0]) * z, (rect.max_x - camera.center[0]) * z,
                               (s.x0 - 0.5f) * f.frame_w, (s.x1 - 0.5f) * f.frame_w);
    const float y = room_along(anchor[1], (rect.min_y - camera.center[1]) * z, (rect.max_y - camera.center[1]) * z,
                               (s.y0 - 0.5f) * f.frame_h, (s.y1 - 0.5f) * f.frame_h);
    // The tighter axis decides.
    return std::fmin(x, y);
}

Camera fit_camera_to_rect(bool captions, VideoShape shape, const BoardRect& rect, float zoom) {
    const ShapeFraming& f = shape_framing(shape);
    const SafeArea& s = safe_area(shape, captions);
    float cx = (rect.min_x + rect.max_x) / 2.0f;
    // The aim is above the middle of the frame, so the centre goes below the box's middle: by 96 /
    // 0.5 = 192 units for tall at zoom 0.5.
    float cy = (rect.min_y + rect.max_y) / 2.0f + aim_offset(shape) / zoom;
    const float left = cx + (s.x0 - 0.5f) * f.frame_w / zoom;
    const float right = left + (s.x1 - s.x0) * f.frame_w / zoom;
    const float top = cy + (s.y0 - 0.5f) * f.frame_h / zoom;
    const float bottom = top + (s.y1 - s.y0) * f.frame_h / zoom;
    // Only the position gives way, never the zoom. In a wide frame with captions at zoom 1, a box
    // from y -400 to 400 passes the safe bottom at 0.34 * 1080 = 367.2, so the centre moves down
    // by 32.8.
    cx = keep_inside(cx, rect.min_x, rect.max_x, left, right);
    cy = keep_inside(cy, rect.min_y, rect.max_y, top, bottom);
    return Camera{{cx, cy}, zoom};
}

Camera overview_camera(const Project& project, const ElementSizeFn& size) {
    if (project.elements.empty()) return Camera{{0.0f, 0.0f}, 1.0f};
    // Elements that leave the board count only when none stays; without that fallback `all` could
    // be empty when it is read below.
    const bool any_stays = std::any_of(project.elements.begin(), project.elements.end(),
                                       [](const Element& e) { return e.exit == Exit::Stay; });
    std::optional<BoardRect> all;
    for (const Element& e : project.elements) {
        if (any_stays && e.exit != Exit::Stay) continue;
        const BoardRect r = element_rect(e, size);
        all = all ? rect_union(*all, r) : r;
    }
    const ShapeFraming& f = shape_framing(project.shape);
    // The factor 1.15 leaves some room around the box: 3000 by 1000 units in a wide frame without
    // captions gives min(1728 / 3450, 972 / 1150), about 0.5. The upper limit keeps a small board
    // from being magnified; at the lower one a huge board may reach past the safe area.
    const float zoom = std::clamp(fitting_zoom(f, safe_area(project.shape, project.captions), 1.15f, *all), 0.08f, 1.0f);
    return fit_camera_to_rect(project.captions, project.shape, *all, zoom);
}

}  // namespace ovrane::model

#pragma once
// Automatic camera framing: the view that shows one element, the closing view
// of everything that stays on the board, and the placement of a rectangle in
// the safe area of a video shape.
//
// A camera looks at its centre and shows the shape's reference frame divided by
// its zoom. Board units, origin at the board centre, y growing downwards.
#include "model/project.hpp"

#include <cstddef>
#include <functional>

namespace ovrane::model {

// The board size (width, height) of an element's axis-aligned box after its
// rotation. Callers measure with their own context (text needs fonts).
using ElementSizeFn = std::function<Pair(const Element&)>;

// A rectangle on the board.
struct BoardRect {
    float min_x = 0.0f;
    float min_y = 0.0f;
    float max_x = 0.0f;
    float max_y = 0.0f;
    bool operator==(const BoardRect&) const = default;
};

// The part of the frame kept clear of the edges (and of the caption band), as
// fractions of the frame's width and height.
struct SafeArea {
    float x0 = 0.0f;
    float x1 = 1.0f;
    float y0 = 0.0f;
    float y1 = 1.0f;
};

// How each video shape frames its content.
struct ShapeFraming {
    float frame_w = 1920.0f;
    float frame_h = 1080.0f;
    SafeArea safe;            // without captions
    SafeArea safe_captions;   // with captions: the lower band stays free
    float aim_height = 0.5f;  // where a framed element's centre sits, from the top
    float framing_k = 2.6f;   // how much room an element gets around it
    float punch_in = 0.045f;  // how far an emphasised element pushes in
    float swoop_reference = 1920.0f;
};

// The part of the frame that an item shown whole stays inside: nearer the
// edge than 3 % of the frame, a viewer sees it pressed against the edge.
// What the camera effects keep of items outside a shot's own.
inline constexpr SafeArea kClearOfEdge{0.03f, 0.97f, 0.03f, 0.97f};

const ShapeFraming& shape_framing(VideoShape shape);
const SafeArea& safe_area(VideoShape shape, bool captions);

// (0.5 - aim height) x frame height: how far below the camera centre a framed
// element's centre is seen at zoom 1 (0 on Wide).
float aim_offset(VideoShape shape);

// The camera with its zoom changed to `zoom`, keeping the board point at the
// aim height where it is in the frame.
Camera zoom_about_aim(const Camera& camera, float aim_offset, float zoom);

// Two cameras within 1 board unit on each axis and 0.001 in zoom.
bool cameras_match(const Camera& a, const Camera& b);

// The smallest rectangle holding both; a coordinate of one that is not a
// number is skipped.
BoardRect rect_union(const BoardRect& a, const BoardRect& b);

// The element's position plus and minus half its measured size.
BoardRect element_rect(const Element& element, const ElementSizeFn& size);

// The element's rectangle grown by the reach of its emphasis: where its ink
// may go once it is drawn.
BoardRect element_ink_rect(const Element& element, Pair size);

// The safe area as the camera sees it, in board units.
BoardRect safe_rect(bool captions, VideoShape shape, const Camera& camera);
// Any area of the frame (fractions of its width and height) as the camera
// sees it, in board units.
BoardRect area_rect(VideoShape shape, const SafeArea& area, const Camera& camera);

// Whether any of the rectangle shows through the camera (strict overlap).
bool rect_in_view(VideoShape shape, const Camera& camera, const BoardRect& rect);

// The largest factor by which the camera's zoom may grow, with the frame point
// `anchor` (offset from the frame's centre at zoom 1) staying where it is,
// before `rect` leaves the safe area. Below 1 when it is already outside.
float push_in_room(bool captions, VideoShape shape, const Camera& camera, Pair anchor, const BoardRect& rect);
// The same, before `rect` leaves `area` (fractions of the frame) instead.
float push_in_room(VideoShape shape, const SafeArea& area, const Camera& camera, Pair anchor, const BoardRect& rect);

// The camera of zoom `zoom` that puts the rectangle's centre at the aim height
// and then moves just enough to bring the rectangle into the safe area (or
// centres the safe area on it along an axis where it does not fit).
Camera fit_camera_to_rect(bool captions, VideoShape shape, const BoardRect& rect, float zoom);

// The camera that shows element `index`: its own camera when set, otherwise one
// fitted to its box for the project's shape and cleared of the items on the
// board while it is shown (see settled_view.hpp, where it is made). `index`
// must be valid.
Camera camera_for_element(const Project& project, std::size_t index, const ElementSizeFn& size);

// The closing view: every element that stays on the board (all of them when
// none stays), zoom 0.08..1. Centre (0, 0) at zoom 1 without elements.
Camera overview_camera(const Project& project, const ElementSizeFn& size);

}  // namespace ovrane::model

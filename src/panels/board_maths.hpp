#pragma once
// The board view's geometry, apart from any widget: the view transform, hit
// tests, the selection's handles, the drag variants' arithmetic with their
// snapping, zooming about the pointer and fitting. Every function that would
// divide by the board's size answers nothing for a board without area, and
// no result is ever a non-finite number.
#include <array>
#include <cstddef>
#include <optional>
#include <vector>

#include "model/camera.hpp"
#include "model/element.hpp"
#include "model/options.hpp"
#include "paint/geometry.hpp"
#include "render/board_view.hpp"

namespace ovrane::panels {

inline constexpr float MIN_BOARD_ZOOM = 0.04f;
inline constexpr float MAX_BOARD_ZOOM = 8.0f;
inline constexpr float MIN_ITEM_SCALE = 0.05f;
inline constexpr float MAX_ITEM_SCALE = 12.0f;
// Pointer distances in points.
inline constexpr float HIT_TOLERANCE = 6.0f;
inline constexpr float ANCHOR_REACH = 9.0f;
inline constexpr float HANDLE_REACH = 12.0f;
// A wheel notch counts as this many points of scrolling.
inline constexpr float WHEEL_POINTS_PER_LINE = 50.0f;

// Points per board unit; none when the board has no width or the view is
// not finite (a minimised window).
std::optional<float> board_scale(const render::BoardView& view);
// The board point under a screen point, at s points per unit (s > 0).
model::Pair board_point(const render::BoardView& view, paint::Pos2 screen, float s);

// Whether the item's box, turned by its rotation, holds the board point
// with `tolerance` board units to spare.
bool item_holds(const model::Element& item, model::Pair size, model::Pair point, float tolerance);
// The topmost item (last in play order) whose box, turned by its rotation,
// holds the board point with `tolerance` board units to spare.
std::optional<std::size_t> hit_item(const std::vector<model::Element>& items, const model::ElementSizeFn& size,
                                    model::Pair point, float tolerance);

struct SelectionHandles {
    // Top-left, top-right, bottom-right, bottom-left, 4 points outside the item.
    std::array<paint::Pos2, 4> corners;
    paint::Pos2 scale;
    paint::Pos2 rotate;
};
// The radius of an item's number badge, in points.
inline constexpr float BADGE_RADIUS = 9.0f;

// Where each item's number badge sits, in points: just outside the top-left
// corner of its box, moved right along the row past the badges of the items
// before it wherever they would cover each other (items stacked by a
// template share corners).
std::vector<paint::Pos2> badge_places(const std::vector<model::Element>& items, const model::ElementSizeFn& size,
                                      const render::BoardView& view, float scale);

// The handles of item `index` in points; none for an index outside the list
// or a board without area.
std::optional<SelectionHandles> selection_handles(const std::vector<model::Element>& items, std::size_t index,
                                                  const model::ElementSizeFn& size, const render::BoardView& view);

// Whether any of the ink of an item of natural size `size` (board units) at
// `pos` can fall inside the view at s points per unit: its box with room
// for the marks around it (a ring reaches about 1.46 times the box's half
// diagonal), stroke widths and wobble. Items for which this is false need
// not be painted: the view's clip would drop every shape of theirs. True
// for anything not finite.
bool item_may_show(const render::BoardView& view, float s, model::Pair pos, model::Pair size);

// The anchor marker of an item on screen: its centre + (anchor − 0.5) × size
// × s, turned by the item's rotation about the centre.
paint::Pos2 anchor_marker(const model::Element& item, model::Pair size, const render::BoardView& view, float s);

// The handle the anchor is dragged by: a knob down and right of the marker
// (this far along each axis, in points), turned with the item. The marker
// itself often sits on the item's middle, where a drag moves the item.
inline constexpr float ANCHOR_HANDLE_STEP = 17.0f;
paint::Pos2 anchor_handle(const model::Element& item, paint::Pos2 marker);

// The angle of q around c in degrees.
float angle_around(paint::Pos2 c, paint::Pos2 q);

// A Move drag: the board point plus the offset, in whole board units.
std::optional<model::Pair> moved_position(model::Pair point, model::Pair offset);
// A Scale drag: start scale × distance ÷ start distance, within 0.05 … 12.
float dragged_scale(float start_scale, float start_distance, float distance);
// A Rotate drag: whole degrees in −180 … 180, snapped to 15° steps with
// Shift, else to a right angle less than 3° away.
float dragged_rotation(float start_rotation, float start_angle, float angle, bool shift);
// An Anchor drag: the anchor for a board point, clamped to −1 … 2, snapped to
// the nearest of the nine anchor points with Shift or when closer than 0.08,
// in hundredths.
model::Pair dragged_anchor(const model::Element& item, model::Pair size, model::Pair point, bool shift);

struct ViewPlace {
    model::Pair center{0.0f, 0.0f};
    float zoom = 1.0f;
    bool operator==(const ViewPlace&) const = default;
};
// The view zoomed by `factor` (clamped to 0.04 … 8) so that the board point
// under the pointer stays under it; none when nothing would change.
std::optional<ViewPlace> zoom_about_pointer(const render::BoardView& view, paint::Pos2 pointer, float factor);
// The view that shows `camera` in 92% of the board in its tighter direction;
// none for a board without area.
std::optional<ViewPlace> fitted_view(const paint::Rect& rect, model::VideoShape shape, const model::Camera& camera);

// The view that shows the board rectangle `content` in 92% of the board in
// its tighter direction, but never closer than zoom 1 (the video frame's
// width across the board): tall and square projects fit their content itself
// rather than a frame of their shape, which a wide panel would show small.
// None for a board without area or an empty rectangle.
std::optional<ViewPlace> content_fitted_view(const paint::Rect& rect, model::VideoShape shape,
                                             const model::BoardRect& content);
// The board rectangle around every item, measured by `size`; none without items.
std::optional<model::BoardRect> items_bounds(const std::vector<model::Element>& items,
                                             const model::ElementSizeFn& size);

// The dot grid's spacing in board units: 40, doubled until it spans 18 points.
float grid_spacing(float s);

}  // namespace ovrane::panels

#pragma once
// One board item at one moment: its pose from the timeline values (entrance,
// emphasis, exit), the pivot about its anchor, the content painted by the
// painter of its kind, and where the pen tip is for the hand.
#include <optional>

#include "model/element.hpp"
#include "model/options.hpp"
#include "paint/color.hpp"
#include "paint/geometry.hpp"
#include "paint/painter.hpp"
#include "render/board_view.hpp"
#include "render/item_context.hpp"

namespace ovrane::render {

// Paints `element` with entrance progress p (0 not started, 1 entered), exit
// progress e (0 staying, 1 gone) and t seconds since it finished drawing
// (negative: no emphasis clock, as in previews). `hand` is true when the
// project's pen is not None. Answers the pen tip while the item is being
// drawn by the hand, in screen points. An item whose ink lies outside the
// painter's clip is not painted, unless the hand is drawing it.
std::optional<paint::Pos2> draw_board_item(paint::Painter& painter, const ItemPaintContext& ctx,
                                           const BoardView& view, const model::Element& element, bool hand, float p,
                                           float e, float t);

// The pose `draw_board_item` paints the element in, arguments as there; `gui`
// measures it.
ItemPose item_pose(paint::PaintContext& gui, const ItemPaintContext& ctx, const BoardView& view,
                   const model::Element& element, bool hand, float p, float e, float t);

// Where painting the element at `pose` (entrance progress p) may put ink on
// the screen: its content as its kind paints it, with the width and wobble of
// its strokes, the marks of its emphasis once entered and a rim of two
// pixels. Nothing it paints falls outside; not a finite rectangle when that
// cannot be told.
paint::Rect item_ink_bounds(paint::PaintContext& gui, const ItemPaintContext& ctx, const BoardView& view,
                            const model::Element& element, const ItemPose& pose, float p);

// The element colour at an opacity: alpha = truncate(clamp(opacity) × 255),
// premultiplied.
paint::Color32 color_with_opacity(model::Rgb rgb, float opacity);

// The unit direction from the item's centre toward its anchor, turned by
// rotation (radians); none when the anchor is within 0.05 of the centre.
std::optional<paint::Vec2> anchor_direction(float ax, float ay, float rotation);

// Below and beside the screen, where the hand comes from and goes to: right
// (left when left-handed) by a tenth of the width, below by a fifth of the
// height.
paint::Pos2 hand_exit_point(const paint::Rect& screen, bool left_handed);

// The reveal style an item is actually drawn with: Stages on drawings and
// text draws, and the text-only styles on other kinds wipe.
model::Reveal normalized_reveal(model::Reveal reveal, const model::Kind& kind);

// The pose an item starts from: its screen position, own rotation, natural
// size in screen points, scale and opacity 1, fully revealed.
ItemPose start_pose(paint::PaintContext& gui, const BoardView& view, const model::Element& element);

// Applies the entrance of `style` at progress p (< 1) to the pose.
void apply_entrance(ItemPose& pose, const ItemPaintContext& ctx, const BoardView& view,
                    const model::Element& element, model::Reveal style, bool hand, float p);

// Animated rotation and scale pivot about the item's anchor point.
void apply_pivot(ItemPose& pose, model::Pair anchor);

}  // namespace ovrane::render

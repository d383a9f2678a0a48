#pragma once
// The painter of Drawing items: the catalogue drawing's fill shapes and its
// strokes, drawn stroke by stroke as the reveal grows, and the pen tip.
#include "model/element.hpp"
#include "model/options.hpp"
#include "paint/color.hpp"
#include "paint/geometry.hpp"
#include "paint/painter.hpp"
#include "render/board_view.hpp"
#include "render/item_context.hpp"

namespace ovrane::render {

// Paints the drawing named by the element into the painter (already clipped
// to the pose's clip). `rect` is the item rectangle, `color` the item colour,
// `reveal` the reveal fraction, `style` the normalised reveal style. Sets the
// pose's pen tip for the Draw style while p < 1. Answers false, painting
// nothing, when the catalogue has no drawing of that name.
bool paint_drawing_item(paint::Painter& painter, const ItemPaintContext& ctx, const BoardView& view,
                        const model::Element& element, ItemPose& pose, const paint::Rect& rect, paint::Color32 color,
                        float reveal, model::Reveal style, float p, float t);

// Where `paint_drawing_item` may put ink for the pose: the drawing's points
// mapped as painted, grown by the stroke's width and wobble and `rim`.
// Nothing when the catalogue has no drawing of that name.
paint::Rect drawing_item_bounds(const ItemPaintContext& ctx, const BoardView& view, const model::Element& element,
                                const ItemPose& pose, float rim);

}  // namespace ovrane::render

#pragma once
// The painter of Text items: ordinary fonts laid out by the painting layer and
// the stroke font written by the pen, with the text-only entrances.
#include "model/element.hpp"
#include "model/options.hpp"
#include "paint/color.hpp"
#include "paint/geometry.hpp"
#include "paint/painter.hpp"
#include "render/board_view.hpp"
#include "render/item_context.hpp"

namespace ovrane::render {

// Arguments as for `paint_drawing_item`. Sets the pose's pen tip while the
// hand writes the text (the Draw style). Answers false, painting nothing,
// when text in an ordinary font would be smaller than half a point on screen.
bool paint_text_item(paint::Painter& painter, const ItemPaintContext& ctx, const BoardView& view,
                     const model::Element& element, ItemPose& pose, const paint::Rect& rect, paint::Color32 color,
                     float reveal, model::Reveal style, float p, float t);

}  // namespace ovrane::render

#pragma once
// The painter of Text items: ordinary fonts laid out by the painting layer and
// the stroke font written by the pen, with the text-only entrances.
#include <vector>

#include "model/element.hpp"
#include "model/options.hpp"
#include "paint/color.hpp"
#include "paint/geometry.hpp"
#include "paint/painter.hpp"
#include "render/board_view.hpp"
#include "render/item_context.hpp"

namespace ovrane::render {

// One line of a text item as shares of the item's box (0 at its left or top
// edge, 1 at its right or bottom edge): across from the line's first to its
// last visible character, down from its row's top to its row's bottom, and
// its baseline. A line without visible characters has left == right.
struct TextLine {
    float left = 0.0f;
    float right = 0.0f;
    float top = 0.0f;
    float baseline = 0.0f;
    float bottom = 0.0f;
    bool operator==(const TextLine&) const = default;
};

// The lines of a text item top to bottom, laid out as `element_size` measures
// the item (so they hold at any scale); none for other kinds. `gui` must have
// run at least one pass.
std::vector<TextLine> text_lines(paint::PaintContext& gui, const model::Element& element);

// Where an item's letters may reach, as shares of its box as `TextLine`
// gives them: the box itself, except for text in the stroke font, whose
// descenders hang below the box under its last line.
paint::Rect text_ink_extent(const model::Element& element);

// Where `paint_text_item` may put ink for the pose, grown by `rim`: the
// stroke font's points mapped as written, grown by the pen's width and
// wobble; an ordinary font's box (which holds the laid-out text) grown by a
// font size, as far as glyphs, rising words and the caret may reach past it.
paint::Rect text_item_bounds(paint::PaintContext& gui, const ItemPaintContext& ctx, const BoardView& view,
                             const model::Element& element, const ItemPose& pose, float rim);

// Arguments as for `paint_drawing_item`. Sets the pose's pen tip while the
// hand writes the text (the Draw style). Answers false, painting nothing,
// when text in an ordinary font would be smaller than half a point on screen.
bool paint_text_item(paint::Painter& painter, const ItemPaintContext& ctx, const BoardView& view,
                     const model::Element& element, ItemPose& pose, const paint::Rect& rect, paint::Color32 color,
                     float reveal, model::Reveal style, float p, float t);

}  // namespace ovrane::render

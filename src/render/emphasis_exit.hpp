#pragma once
// What keeps an entered item alive on the board (pulse, wiggle, float, and
// the hand-drawn underline, circle and highlighter marks) and what takes it
// away (fades, shrinking, slides, wiping away).
#include <optional>

#include "model/element.hpp"
#include "model/options.hpp"
#include "paint/geometry.hpp"
#include "paint/painter.hpp"
#include "render/board_view.hpp"
#include "render/item_context.hpp"

namespace ovrane::render {

// Mark colours (straight RGB).
inline constexpr model::Rgb HIGHLIGHTER_COLOR{255, 226, 64};
inline constexpr model::Rgb MARK_COLOR{228, 72, 58};

// The pose step once the item has entered (p >= 1), t seconds after drawing
// (negative: no clock). `style` is the normalised reveal style; s the view's
// pixel scale.
void apply_emphasis(ItemPose& pose, const ItemPaintContext& ctx, const model::Element& element, model::Reveal style,
                    float s, float t);

// The highlighter behind an entered Highlight item, growing from the left
// over half a second. `rect` is the item rectangle.
void paint_highlight_mark(paint::Painter& painter, const model::Element& element, const ItemPose& pose,
                          const paint::Rect& rect, float s, float t);

// The hand-drawn underline or circle over an entered Underline or Circle
// item, drawn over 0.7 s (how far they reach: model::emphasis_reach). The
// circle rings the whole item with its stroke
// clear of it; a text of several lines is underlined line by line, each line
// as far as its own last character.
void paint_line_marks(paint::Painter& painter, const ItemPaintContext& ctx, const model::Element& element,
                      const ItemPose& pose, const paint::Rect& rect, float s, float t);

// Where the marks of an entered item may put ink, grown by `rim`: the
// highlighter, the underline or the ring as `paint_highlight_mark` and
// `paint_line_marks` draw them whole about the item rectangle `rect`;
// nothing for other emphases.
paint::Rect mark_bounds(const ItemPaintContext& ctx, paint::PaintContext& gui, const model::Element& element,
                        const paint::Rect& rect, float s, float rim);

// The direction a sliding exit leaves in (screen, y down); none for exits
// that do not slide. TowardAnchor uses the pose's current rotation.
std::optional<paint::Vec2> exit_direction(const model::Element& element, float rotation);

// The pose step while the item leaves, at exit progress e (> 0).
void apply_exit(ItemPose& pose, const ItemPaintContext& ctx, const BoardView& view, const model::Element& element,
                float e);

}  // namespace ovrane::render

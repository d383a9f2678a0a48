#pragma once
// Laying a project out again for another video shape: texts too wide for a
// narrower frame are re-wrapped, a shot whose items sit side by side may be
// restacked top to bottom, every shot gets cameras that fit the new frame, and
// the closing zoom-out is dropped when it would show the board too small.
#include <optional>

#include "model/camera.hpp"
#include "model/project.hpp"
#include "paint/context.hpp"

namespace ovrane::reframe {

// A copy of `project` for `shape` (its `shape` is the target). The project is
// only read; with its own shape already the target the copy is unchanged.
// `measure` gives an element's axis-aligned box size after its rotation.
model::Project reframe_project(const model::Project& project, model::VideoShape shape,
                               const model::ElementSizeFn& measure);

// A copy of a text element whose lines are re-wrapped so that it measures at
// most `max_width` wide; nothing for other kinds or when no wrapping (down to
// six characters a line) fits.
std::optional<model::Element> rewrap_text_item(const model::Element& element, const model::ElementSizeFn& measure,
                                               float max_width);

// The same, keeping every line break of the text as it stands: for a text
// its writer has just given, whose breaks are all the writer's own.
std::optional<model::Element> rewrap_text_lines(const model::Element& element, const model::ElementSizeFn& measure,
                                                float max_width);

// The board measure: the renderer's element size turned into the box of the
// element's rotation, measuring text in `gui`, which must outlive the result.
model::ElementSizeFn element_measure(paint::PaintContext& gui);

}  // namespace ovrane::reframe

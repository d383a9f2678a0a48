#pragma once
// A text put on the board one item at a time (by a tool, by the editor, by
// an automatic layout) fitted to the video shape: a line too long to be read
// once the automatic camera has it in view is wrapped, as the ready-made
// shots and reframing wrap theirs.
#include <cstddef>

#include "model/camera.hpp"
#include "model/project.hpp"

namespace ovrane::reframe {

// Wraps element `index` of the project when it is a text shown by the
// automatic camera (no camera of its own, unrotated) whose lines that camera
// would show too small to read in the project's shape, to lines that it can
// show readably (or, for a text too long for that, as large as wrapping
// allows). The writer's own line breaks stay, and so do its top edge and its
// middle across;
// when `placed` (it stays where it is), a wrap that would make it overlap an
// item it did not overlap is dropped. Whether the text changed.
bool fit_text_to_shape(model::Project& project, std::size_t index, const model::ElementSizeFn& measure, bool placed);

}  // namespace ovrane::reframe

#pragma once
// Finishing the items a snippet or a template just added.
#include <cstddef>

#include "app/editor_app.hpp"

namespace ovrane::app {

// Gives every added narration without a model the default voice, fetches the
// card engine when the first added card has no browser to render it, drops
// the reframed watch copy and records the additions as one undo step.
// `first_new_index` is the first added item (at most the item count).
void prepare_added_shots(EditorApp& app, std::size_t first_new_index);

}  // namespace ovrane::app

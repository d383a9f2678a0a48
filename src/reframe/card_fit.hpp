#pragma once
// Cards for a narrower frame. A card made wide holds its text at a size meant
// for a wide frame; a tall or square frame shows the whole card much smaller,
// and its text would fall below reading size. Such a card is laid out again at
// the width a card made for that shape has, at the height it renders at there.
#include "model/card_height.hpp"
#include "model/project.hpp"

namespace ovrane::reframe {

// A copy of `project` in which every card that `shape` would show too small
// to read has the narrow cards' width and the height `card_height` answers
// for it (its top stays; what lies below it moves with its bottom). A card
// without an answer, and every card when `shape` is not narrower than the
// project's, stays as it is. The project's shape is not changed: reframing
// follows.
model::Project cards_for_shape(const model::Project& project, model::VideoShape shape,
                               const model::CardHeightFn& card_height);

// Whether cards_for_shape would lay out any card of `project` again for
// `shape` (given an answer for its height): nothing is measured.
bool has_cards_to_narrow(const model::Project& project, model::VideoShape shape);

// Whether a card `width` wide, seen at `own_zoom` in its own shape, would show
// its body text below reading size (a fortieth of the frame's height) when
// `shape` frames it whole.
bool card_too_small_for(float width, float height, float own_zoom, model::VideoShape shape, bool captions);

}  // namespace ovrane::reframe

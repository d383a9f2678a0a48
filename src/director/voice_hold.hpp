#pragma once
// Holding the pictures for the voice. Voices flow over the items that follow
// them, but two clips never play at once: a voice that is still talking when
// the next narrated item comes pushes that item's voice later, so the
// pictures run ahead of what is said. The item just before the next narrated
// one therefore holds until the voice has finished, and the last item holds
// until the last voice ends with the pictures.
#include "model/project.hpp"

#include <cstddef>
#include <vector>

namespace ovrane::director {

// For every item in play order, the pause it needs so that no voice is still
// talking when the next narrated item's voice is due (or, for the last item,
// when the pictures end); 0 for items no voice waits on.
std::vector<float> voice_hold_pauses(const model::Project& project);

// Lengthens every pause shorter than its hold, in play order (a longer pause
// moves the voices after it). Returns how many pauses it lengthened.
std::size_t hold_pictures_for_voices(model::Project& project);

}  // namespace ovrane::director

#pragma once
// Pacing the pictures to the voice. A voice flows over the items after its
// own, and when it names one of them the viewer should see it then: not
// seconds later because the drawings before it take their time, and not long
// before it, with the rest of the voice talking over one picture held still.
#include "model/project.hpp"

#include <cstddef>
#include <vector>

namespace ovrane::director {

// How late an item may appear after the voice says its words before viewers
// notice that the voice runs ahead of the pictures.
inline constexpr float kNamedLeeway = 1.5f;

// For every item in play order, the pause it needs so that the next item a
// voice names after it appears as it is said; 0 for the others. The pause of
// the voiced item, or of the item named before, waits for the next one.
std::vector<float> voice_pace_pauses(const model::Project& project);

// Moves the items after `voiced` and before `until` that its line names to
// when a voice of `secs` seconds starting at `start` says them, as below.
// Returns how many items it moved.
std::size_t pace_items_to_voice(model::Project& project, std::size_t voiced, std::size_t until, float start,
                                float secs);

// Moves every item a voice names to when it is said, voice by voice: an item
// that comes too late has the pauses, then the entrances, then the camera
// moves between it and the item before it shortened (never below what keeps
// an entrance or a move visible, nor below the time words on screen need to
// be read; an item the voice named before gives up its reading time last),
// one that comes too early waits behind a longer pause; and before each
// voice, the item ahead of its own holds until the voice before has finished.
// Says how many items it held for a voice and how many it moved to their words.
struct VoicePacing {
    std::size_t held = 0;
    std::size_t paced = 0;
};
VoicePacing pace_items_to_voices(model::Project& project);

}  // namespace ovrane::director

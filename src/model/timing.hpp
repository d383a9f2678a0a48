#pragma once
// Play-order timing: every element owns a slot in which the camera moves to it,
// it is drawn, and the board pauses on it. All times are seconds from the start
// of the video, summed in play order in 32-bit floats; the order of the
// additions is part of the result (other code compares these values exactly).
#include "model/project.hpp"

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace ovrane::model {

// The four edges of one element's slot.
struct ElementSlot {
    float start = 0.0f;       // the camera starts moving to the element
    float draw_start = 0.0f;  // start + move_secs
    float draw_end = 0.0f;    // draw_start + draw_secs
    float end = 0.0f;         // draw_end + pause_secs; the next slot's start
    bool operator==(const ElementSlot&) const = default;
};

// How long an element takes to leave once its slot ends.
inline constexpr float kExitSecs = 0.6f;

// How fast viewers read the words on the board, in words a second.
inline constexpr float kReadingWordsPerSecond = 3.5f;

// The slots of all elements, in play order.
std::vector<ElementSlot> element_slots(std::span<const Element> elements);
// The same into a caller's buffer (cleared first), for callers that run per frame.
void element_slots_into(std::span<const Element> elements, std::vector<ElementSlot>& out);

// A voice clip starts at least this long after the one before it ends.
inline constexpr float kNarrationGapSecs = 0.25f;

// One scheduled voice clip.
struct NarrationSlot {
    std::size_t element_index = 0;  // into the project's elements
    float start = 0.0f;             // when the clip starts playing
    float duration = 0.0f;          // the narration's `secs`
    bool operator==(const NarrationSlot&) const = default;
};

// Length of the animated timeline: every slot, plus 1.5 s for the closing
// zoom-out when it is on and there is an element, plus the end hold.
float timeline_duration(const Project& project);

// Length of the finished video: the timeline, or the end of the last voice clip
// plus 0.8 s when that is later.
float video_length(const Project& project);

// The voice clips of the elements whose narration has a clip path and a length
// above 0, in play order. A clip starts at its element's draw start plus its
// offset, never before 0 and never sooner than 0.25 s after the previous clip.
std::vector<NarrationSlot> schedule_narration(std::span<const Element> elements);

// The distinct font names of the text elements in order of first use (compared
// byte for byte; the empty default name is listed like any other).
std::vector<std::string> fonts_in_use(std::span<const Element> elements);

// How far the beat snap below moves one element's draw start.
inline constexpr float kBeatSnapReach = 0.15f;

// Moves the draw start of every element after the first onto the nearest music
// beat when it lies more than 0.01 s and at most 0.15 s from it, by changing the
// previous element's pause, which never drops below 0.15 s. Does nothing unless
// the project has a tempo above 0, beat sync on, music, and two elements.
// Returns how many elements it moved.
std::size_t snap_to_beats(Project& project);

// A deep copy of the project with its starts snapped to the beat.
Project beat_snapped_copy(const Project& project);

// Replaces the project's music and tempo, then snaps to the beat.
void set_music(Project& project, std::optional<std::string> path, std::optional<float> bpm);

}  // namespace ovrane::model

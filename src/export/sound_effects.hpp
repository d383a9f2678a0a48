#pragma once
// Sound effects: a plan of short synthesised sounds for the visible actions of
// a video (a scribble while the hand draws, a whoosh when the camera travels or
// an item flies, a pop, typing clicks), and the effect track rendered from it.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "model/project.hpp"

namespace ovrane::exporting {

// Drawing noise; `kind` 0 is the marker sound, 1 the pencil, 2 the chalk.
struct Scribble {
    float len = 0.0f;
    std::uint8_t kind = 0;
    bool operator==(const Scribble&) const = default;
};
// A swelling rush of filtered noise.
struct Whoosh {
    float len = 0.0f;
    float strength = 0.0f;
    bool operator==(const Whoosh&) const = default;
};
// A falling blip of fixed length.
struct Pop {
    bool operator==(const Pop&) const = default;
};
// `count` typing clicks spread over `len` seconds.
struct Clicks {
    float len = 0.0f;
    std::uint32_t count = 0;
    bool operator==(const Clicks&) const = default;
};

using SoundEffect = std::variant<Scribble, Whoosh, Pop, Clicks>;

// An effect and its start in seconds from the start of the video.
struct SoundCue {
    float start = 0.0f;
    SoundEffect effect{Pop{}};
    bool operator==(const SoundCue&) const = default;
};

inline constexpr std::size_t kPopSamples = 5292;
inline constexpr std::size_t kClickSamples = 529;

// The pen sound of a hand: 1 for Pencil, 2 for Chalk, 0 for the others.
std::uint8_t pen_sound(model::Pen pen);

// The cues of a project in the order they are planned (element by element:
// camera whoosh, entrance, emphasis, exit), which is not sorted by time. Does
// not look at whether effects are switched on.
std::vector<SoundCue> plan_sound_effects(const model::Project& project);

// The plan synthesised into one channel of max(length, 0.5) seconds at
// 44,100 Hz, before normalising. The same plan always gives the same samples.
std::vector<float> synthesize_effects(std::span<const SoundCue> plan, float length);

// Samples as 16-bit stereo bytes with both channels equal, scaled down to a
// peak of 0.95 when they go above it.
std::string effect_track_bytes(std::span<const float> samples);

// Synthesises the plan for a video of `length` seconds and writes it as a WAV
// file. The error is that of write_wav.
std::expected<void, std::string> render_effect_track(std::span<const SoundCue> plan, float length,
                                                     const std::filesystem::path& path);

}  // namespace ovrane::exporting

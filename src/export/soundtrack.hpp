#pragma once
// The soundtrack mix: a project's narration clips at their scheduled starts,
// its music (looped, faded, ducked under the voice) and its sound effects,
// mixed and loudness-normalised by one ffmpeg run into a stereo WAV exactly as
// long as the video. Mixes are cached in the data folder's "mix" folder under
// a hash of everything that goes into them.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "export/sound_effects.hpp"
#include "model/project.hpp"
#include "model/timing.hpp"

namespace ovrane::exporting {

// A narration clip to place in the mix.
struct VoiceClip {
    float start = 0.0f;  // seconds
    std::string path;
    bool operator==(const VoiceClip&) const = default;
};

// The clips of the slots whose element has a narration clip file that exists,
// in slot order. Slots without narration, without a clip path or whose file is
// missing are skipped.
std::vector<VoiceClip> collect_narration_clips(const model::Project& project,
                                               std::span<const model::NarrationSlot> slots);

// What one ffmpeg run mixes.
struct MixInputs {
    float length = 0.0f;                      // the video's length L in seconds
    std::vector<VoiceClip> clips;             // inputs 0 .. n-1
    std::optional<std::string> music;         // looped; input n
    float music_volume = 0.0f;
    std::optional<std::string> effect_track;  // the next input
    float sfx_volume = 0.0f;
};

// The filter graph of the mix.
std::string mix_filter_graph(const MixInputs& inputs);

// ffmpeg's whole argument list, writing the mix to `out`.
std::vector<std::string> mix_ffmpeg_args(const MixInputs& inputs, const std::filesystem::path& out);

// The effect plan as written into the mix key: "[(0.16, Scribble { len: 1.68, kind: 0 }), (2.5, Pop)]".
std::string effect_plan_text(std::span<const SoundCue> plan);

// A 32-bit float as the key writes it: the shortest digits that read back to
// the same value, whole numbers with ".0".
std::string key_float_text(float value);

// Size and modification time of an input file, so that a clip recorded again
// or music replaced under the same name makes a new key.
struct FileStamp {
    std::uintmax_t size = 0;
    std::int64_t mtime_ns = 0;
    bool operator==(const FileStamp&) const = default;
};
std::optional<FileStamp> file_stamp(const std::filesystem::path& path);

// The text that names every input of a mix. `stamps` are those of the clips
// and then of the music, in that order.
std::string mix_key(float length, const std::optional<std::string>& music, float music_volume,
                    std::span<const VoiceClip> clips, std::string_view effect_text, float sfx_volume,
                    std::span<const FileStamp> stamps);

// 64-bit FNV-1a of the key's bytes from the program's own starting value.
std::uint64_t mix_hash(std::string_view key);

// The data folder's "mix" folder (only the path).
std::filesystem::path mix_dir();

// Makes the mix of the project, or finds it made before, and gives its path;
// nothing when the project has no audio or the mix failed. Never reports an
// error: an input that fails is left out, and a failed mix means a video
// without sound. Blocks while effects are rendered and ffmpeg runs.
std::optional<std::filesystem::path> mix_soundtrack(const model::Project& project);

// The same, with the reason when a project that has sound gets no mix.
struct SoundtrackMix {
    std::optional<std::filesystem::path> path;  // nothing: the video has no sound
    std::optional<std::string> problem;         // why the mix failed, when it did
};
SoundtrackMix mix_soundtrack_checked(const model::Project& project);

}  // namespace ovrane::exporting

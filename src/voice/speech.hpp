#pragma once
// Speech: one narration line becomes a WAV clip on disk whose length is
// measured. The model id picks the voice: "system" is the computer's own voice
// (espeak-ng here), "kokoro" and "kitten" the offline voices, anything else a
// model in the private Python environment.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ovrane::voice {

inline constexpr std::string_view kSystemVoiceProgram = "espeak-ng";

// The answer for a model of the private environment whose environment lacks
// it (never installed, or an install that did not finish).
inline constexpr std::string_view kVoiceNotInstalled =
    "That voice model isn't installed yet. Open Voice & music to install it.";

struct SpokenClip {
    std::filesystem::path path;  // the out path with the extension "wav"
    float secs = 0.0f;
    bool operator==(const SpokenClip&) const = default;
};

// Why no voice can speak `text`, or nothing: no words at all, or a NUL
// character (which no voice program can be handed).
std::optional<std::string> unspeakable_reason(std::string_view text);

// Speaks `text` with the model's voice into the out path with its extension
// replaced by "wav", and measures the clip. Every failure is a ready-to-show
// message; text no voice can speak (unspeakable_reason) is refused first. Blocks until every program it starts has ended. Two calls for the
// same out path must not overlap.
std::expected<SpokenClip, std::string> speak_clip(std::string_view model, std::string_view voice,
                                                  std::string_view text, const std::filesystem::path& out_path);

// The espeak-ng voice that speaks a system voice name: the five names that
// people and agents see ("Samantha", "Alex", "Daniel", "Karen", "Moira") map
// to an espeak-ng voice of the nearest accent and gender; any other name is
// an espeak-ng voice name and passes through, unless it holds a character
// other than letters, digits, "_", "+" and "-" (espeak-ng would load a path
// as a voice file): then nothing.
std::optional<std::string> system_voice_name(std::string_view voice);

// What a system voice name speaks with on this computer, to show beside the
// name ("espeak-ng, American English, female"); projects keep the name, so
// the list keeps it too. Nothing for a name that is not one of the five.
std::optional<std::string> system_voice_note(std::string_view voice);

// The arguments of the system voice: the voice only when one is named, then
// the recording's path and the text after "--", so a line such as "-v" or
// "--help" is spoken rather than taken as an option.
std::vector<std::string> system_voice_args(std::string_view voice, const std::filesystem::path& recording,
                                           std::string_view text);

// The length of a WAV file's audio from its header: the data chunk's bytes
// (as many as the file holds) divided by the format chunk's byte rate.
// Nothing when the bytes are not a WAV or the format comes after the data.
std::optional<float> wav_header_secs(std::string_view bytes);
// The same from the first bytes of a file of `file_size` bytes (the chunks up
// to the data chunk's header must be among them).
std::optional<float> wav_header_secs(std::string_view head, std::uint64_t file_size);

// The clip's length: from its header, else as ffprobe reports it; "The voice
// file couldn't be read." when neither works.
std::expected<float, std::string> measure_clip_secs(const std::filesystem::path& wav);

}  // namespace ovrane::voice

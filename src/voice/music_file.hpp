#pragma once
// A project's music file: how long it plays, whether the built-in composer
// made it, and making a composed track again when the video's length changes
// (music that ends early starts over under the end of the video).
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "model/project.hpp"

namespace ovrane::voice {

// How long music made for the project runs: as long as the video, and at
// least 10 s.
float music_secs_for(const model::Project& project);

// The same once the project has music at `tempo`: putting items onto the
// beat moves them, and with them the video's end.
float music_secs_for(const model::Project& project, std::optional<float> tempo);

// Where the music path stored in a project is found: as written when
// absolute; a relative one beside the project file when it is there, else
// from the working folder (where older projects' paths were taken from).
std::filesystem::path music_file_path(const std::optional<std::filesystem::path>& project_file,
                                      const std::string& stored);

// The length of an audio file in seconds: from a WAV file's header, else as
// ffprobe reports it; nothing when neither can tell.
std::optional<float> audio_file_secs(const std::filesystem::path& file);

// The mood word to compose again a track that the built-in composer made
// into `file`: a WAV file of the composer's own format named
// "music-MOOD-NUMBER.wav" (as the editor and the agent tools name it) whose
// tempo `bpm` is the composer's tempo for that mood. Nothing for any other
// music. Each tempo belongs to one style, so the track comes out as it was.
std::optional<std::string> composed_music_mood(const std::filesystem::path& file, std::optional<float> bpm);

// Makes new music (compose_music) into `folder` as "music-" + `mood_word` +
// "-" + NUMBER + the extension of the audio written, NUMBER being
// `first_number` or, while a file has that name, the next number up. No file
// that is there is ever replaced, also when several writers finish at once:
// the music is made under a temporary name of this call's own and given its
// name only where that name is free. Answers the music's path, or a message.
std::expected<std::filesystem::path, std::string> compose_new_music(std::string_view model, std::string_view mood,
                                                                    std::string_view prompt, float seconds,
                                                                    const std::filesystem::path& folder,
                                                                    std::string_view mood_word,
                                                                    std::uint64_t first_number);

// Makes a composed track again at `seconds`, written beside it and renamed
// over it (a player never meets half a file). Answers whether it was made
// again: not when it already has that length or is not a composed track.
std::expected<bool, std::string> refit_composed_music(const std::filesystem::path& file, std::optional<float> bpm,
                                                      float seconds);

}  // namespace ovrane::voice

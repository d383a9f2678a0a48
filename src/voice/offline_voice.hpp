#pragma once
// The offline voices ("kokoro", "kitten"), spoken by a downloaded speech
// program. Only what speech needs to tell whether such a voice can speak is
// here; downloading and running the program come with the voice installer.
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace ovrane::voice {

// Model ids of the offline voices.
bool is_offline_voice(std::string_view model);

// The speech program's folder and the program itself (paths only).
std::filesystem::path voice_runtime_dir();
std::filesystem::path tts_runtime_binary();

// Speaks the text with an offline voice into the out path with the extension
// "wav", giving that path or a message. This build cannot install the speech
// program yet, so every known offline voice answers that it isn't installed.
std::expected<std::filesystem::path, std::string> synthesize_speech(std::string_view model, std::string_view voice,
                                                                     std::string_view text,
                                                                     const std::filesystem::path& out_path);

}  // namespace ovrane::voice

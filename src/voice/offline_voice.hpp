#pragma once
// The offline voices ("kokoro", "kitten"), spoken by the downloaded
// command-line speech program of the sherpa-onnx project: where the program
// and the voices live, downloading and unpacking them, installing a voice
// with its test sentence, and speaking a text.
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ai/environment.hpp"

namespace ovrane::voice {

// One row of the fixed table of offline voices.
struct OfflineVoice {
    std::optional<std::string_view> british_lexicon;
    std::string_view id;
    std::string_view archive;
    std::string_view archive_folder;
    std::string_view option_prefix;
    std::vector<std::string_view> voices;  // the index is the speaker id
    std::string_view lexicon;
    bool lexicon_separate = false;  // downloaded on its own, not in the archive
};

// The two rows: kokoro, then kitten.
const std::vector<OfflineVoice>& offline_voices();
// The row of a model id; nothing for any other id.
const OfflineVoice* find_offline_voice(std::string_view model);
bool is_offline_voice(std::string_view model);

// The speech program's version and build, and the folder name of its archive.
inline constexpr std::string_view kSpeechProgramVersion = "v2.0.2";
inline constexpr std::string_view kSpeechProgramBuild = "linux-x64-shared";
std::string speech_runtime_name();

// Where the program's releases are downloaded from ("https://host/path" or,
// in tests, "file:///folder").
inline constexpr std::string_view kVoiceReleases = "https://github.com/k2-fsa/sherpa-onnx/releases/download";

// Paths only; nothing is created.
std::filesystem::path voice_runtime_dir();
std::filesystem::path tts_runtime_binary();
std::filesystem::path voice_model_dir(std::string_view id);

// The folder joined with the file name, as text for an option value.
std::string path_text(const std::filesystem::path& folder, std::string_view file_name);

// Fetches the address into the target with curl, after logging
// "Downloading <address>". Redirects may only lead to https.
std::expected<void, std::string> download_file(std::string_view address, const std::filesystem::path& target,
                                               const ai::InstallLog& log);

// Unpacks a .tar.bz2 archive into the folder (created with its parents).
std::expected<void, std::string> extract_tar_bz2(const std::filesystem::path& archive,
                                                 const std::filesystem::path& folder);

// Installs the speech program (when its file is missing) and the voice,
// then speaks a test sentence. Holds the AI folder's install lock and works
// in a private scratch folder that is removed at the end; only the files the
// program and the voice need are kept.
std::expected<void, std::string> install_offline_voice(const ai::InstallLog& log, const OfflineVoice& voice,
                                                       std::string_view releases = kVoiceReleases);

// "The speech program couldn't start: " + the error.
std::string speech_start_error(std::string_view error);
// "The voice was downloaded but doesn't run: " + the message.
std::string voice_probe_error(std::string_view message);

// The number of threads the speech program gets: the processors available,
// at most 4 (2 when unknown).
unsigned speech_threads();

// Speaks the text with an offline voice into the out path with the extension
// "wav", giving that path or a ready-to-show message.
std::expected<std::filesystem::path, std::string> synthesize_speech(std::string_view model, std::string_view voice,
                                                                     std::string_view text,
                                                                     const std::filesystem::path& out_path);

}  // namespace ovrane::voice

#include "voice/offline_voice.hpp"

#include "foundation/data_dir.hpp"

namespace ovrane::voice {

bool is_offline_voice(std::string_view model) { return model == "kokoro" || model == "kitten"; }

std::filesystem::path voice_runtime_dir() { return foundation::app_data_dir() / "voices" / "runtime"; }

std::filesystem::path tts_runtime_binary() { return voice_runtime_dir() / "bin" / "sherpa-onnx-offline-tts"; }

std::expected<std::filesystem::path, std::string> synthesize_speech(std::string_view model, std::string_view,
                                                                     std::string_view, const std::filesystem::path&) {
    if (!is_offline_voice(model)) return std::unexpected(std::string("Unknown voice model."));
    return std::unexpected(std::string("That voice isn't installed yet. Open Voice & music to install it."));
}

}  // namespace ovrane::voice

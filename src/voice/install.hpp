#pragma once
// Installing a model of the catalogue: the offline voices through the
// offline speech program, every other model into the private AI environment
// with package installs, PyTorch, a source checkout and model-hub downloads.
#include <expected>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "voice/offline_voice.hpp"

namespace ovrane::voice {

// One install step.
struct PackageStep {
    std::vector<std::string> packages;
    bool operator==(const PackageStep&) const = default;
};
struct PyTorchStep {
    bool operator==(const PyTorchStep&) const = default;
};
struct CommandStep {
    std::vector<std::string> command;  // program, then its arguments
    bool operator==(const CommandStep&) const = default;
};
using InstallStep = std::variant<PackageStep, PyTorchStep, CommandStep>;

// The address of the HeartMuLa music code.
inline constexpr std::string_view kHeartlibRepository = "https://github.com/HeartMuLa/heartlib.git";

// The steps of a model of the private environment (always numpy and
// soundfile first); none for a model that needs nothing installed.
std::vector<InstallStep> install_steps(std::string_view id);

// Installs the model; nothing on success or a ready-to-show message. Blocks
// for the whole install and holds the AI folder's install lock meanwhile.
// The offline voices come from `voice_releases`.
std::expected<void, std::string> install_ai_model(std::string_view id,
                                                  std::string_view voice_releases = kVoiceReleases);

}  // namespace ovrane::voice

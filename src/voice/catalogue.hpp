#pragma once
// The nine voice and music models: the fixed catalogue, their voices, whether
// each is installed, the default voice model, and how well each would run on
// the measured computer.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "voice/device.hpp"

namespace ovrane::voice {

struct ModelInfo {
    std::string id;
    std::string title;
    std::string licence;
    std::string description;
    std::vector<std::string> voices;
    std::string homepage;  // empty for the built-in rows
    std::string note;      // may be empty
    float gpu_gb = 0.0f;   // 0: runs on the processor
    float ram_gb = 0.0f;
    float disk_gb = 0.0f;
    bool is_music = false;
    bool commercial_use = false;
    bool needs_nvidia = false;
    bool runs_on_cpu = false;
    bool asked_for = false;
    bool installable = false;
    bool operator==(const ModelInfo&) const = default;
};

struct ModelRating {
    std::uint32_t level = 0;  // 0 runs well, 1 runs slowly, 2 too heavy or a need missing
    std::string reason;
    bool operator==(const ModelRating&) const = default;
};

// The label and colour (RGB) of a rating level.
struct LevelLook {
    std::string_view label;
    std::array<std::uint8_t, 3> rgb;
};
LevelLook level_look(std::uint32_t level);

// The nine rows, in catalogue order (a new list on each call).
std::vector<ModelInfo> model_catalogue();

// The voice names of a model: the five computer voices for "system", the
// row's voices for any other catalogue id, nothing for an unknown id.
std::vector<std::string> model_voices(std::string_view id);

// Whether the model can be used now. For models of the private environment
// this runs the helper script's check and waits for it, unless the
// environment plainly lacks what the model's install puts there
// (model_environment_complete): then no Python is started.
bool is_model_installed(std::string_view id);

// The top-level Python modules a model of the private environment needs,
// which its install puts into the environment ("numpy", "soundfile", "torch"
// and the model's own); nothing for other ids.
std::vector<std::string_view> model_python_modules(std::string_view id);

// Whether the private environment has its interpreter and, in its
// site-packages, every module of model_python_modules (a package folder, a
// ".py" file or a compiled module), plus the music code checkout that
// heartmula runs from. Looks at files only and starts nothing, so a failed or
// unfinished install is told at once.
bool model_environment_complete(std::string_view id);

// The voice model narration uses when none is named.
std::string default_voice_model();

// How well the model would run on the computer of the report.
ModelRating rate_model(const DeviceReport& device, const ModelInfo& model);

}  // namespace ovrane::voice

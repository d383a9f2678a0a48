/*
 * Describes the speech and music models on offer, tells which are installed and rates how well
 * each would run on a given computer. The catalogue is a fixed table that is built anew on every
 * call, and the other functions pick out models by the id strings used there. Installation is
 * judged from files on disk and, for models run through Python, by the helper script as well.
 * Ratings use only the device report and the catalogue entry, whether or not the model is
 * installed.
 */
#include "voice/catalogue.hpp"

#include <system_error>

#include <fmt/format.h>

#include "ai/environment.hpp"
#include "ai/helper.hpp"
#include "ai/text.hpp"
#include "platform/process.hpp"
#include "voice/offline_voice.hpp"

namespace ovrane::voice {

namespace fs = std::filesystem;

namespace {

// One bit each, so that a catalogue row can combine them with |; row() turns them into the named
// fields.
enum Flag : unsigned { M = 1, C = 2, N = 4, P = 8, A = 16, I = 32 };

// The three figures in `gb` are graphics memory, main memory and disk, in that order: {4, 8, 6}
// means 4 GB on the card, 8 GB of memory and 6 GB of disk.
ModelInfo row(std::string id, std::string title, std::string licence, std::array<float, 3> gb, unsigned flags,
              std::string description, std::string note, std::string homepage, std::vector<std::string> voices) {
    ModelInfo info;
    info.id = std::move(id);
    info.title = std::move(title);
    info.licence = std::move(licence);
    info.description = std::move(description);
    info.voices = std::move(voices);
    info.homepage = std::move(homepage);
    info.note = std::move(note);
    info.gpu_gb = gb[0];
    info.ram_gb = gb[1];
    info.disk_gb = gb[2];
    info.is_music = flags & M;
    info.commercial_use = flags & C;
    info.needs_nvidia = flags & N;
    info.runs_on_cpu = flags & P;
    info.asked_for = flags & A;
    info.installable = flags & I;
    return info;
}

// A GB figure with no decimals.
std::string gb_text(float gb) { return fmt::format("{:.0f}", gb); }

}  // namespace

// Takes the level that rate_model gives: 0, 1 or 2. Anything above 1 gets the last look.
LevelLook level_look(std::uint32_t level) {
    switch (level) {
    case 0: return {"Runs well here", {40, 140, 80}};
    case 1: return {"Runs, but slowly", {200, 130, 20}};
    default: return {"Too heavy for this computer", {190, 50, 40}};
    }
}

// The ids are also written out in the functions below, so changing one here means changing it
// there too.
std::vector<ModelInfo> model_catalogue() {
    return {
        row("system", "Computer voice (built in)", "Part of your system", {0, 0.5f, 0}, C | P | I,
            "Uses the speech voice that comes with your computer. Robotic but instant, no download.", "", "", {}),
        row("kokoro", "Kokoro 82M", "Apache-2.0", {0, 1, 0.3f}, C | P | A | I,
            "Natural American and British English voices. Runs on any laptop with no graphics card and no Python; "
            "about 160 MB to download.",
            "", "https://huggingface.co/hexgrad/Kokoro-82M",
            {"af_heart", "af_bella", "af_nicole", "af_sarah", "af_sky", "am_michael", "am_adam", "am_fenrir", "am_puck",
             "am_echo", "bf_emma", "bf_isabella", "bf_alice", "bm_george", "bm_fable", "bm_lewis", "bm_daniel"}),
        row("omnivoice", "OmniVoice", "Code Apache-2.0, weights CC-BY-NC-4.0 (non-commercial)", {4, 8, 6}, P | A | I,
            "Speaks 600+ languages and can copy a voice from a short sample clip.",
            "Hardware needs are estimates (0.6B-parameter model).", "https://huggingface.co/k2-fsa/OmniVoice",
            {"default"}),
        row("kitten", "Kitten TTS nano 0.8", "Apache-2.0", {0, 0.5f, 0.1f}, C | P | I,
            "Tiny English voice model that runs on any computer with no Python; about 60 MB to download.", "",
            "https://huggingface.co/KittenML/kitten-tts-nano-0.8-fp32",
            {"Jasper", "Bella", "Luna", "Bruno", "Rosie", "Hugo", "Kiki", "Leo"}),
        row("chatterbox", "Chatterbox", "MIT", {6, 8, 6}, C | P | I,
            "Expressive English voice with voice copying from a sample clip.", "Hardware needs are estimates.",
            "https://huggingface.co/ResembleAI/chatterbox", {"default"}),
        row("composer", "Built-in composer", "Part of Ovrane", {0, 0.2f, 0}, M | C | P | I,
            "Makes simple royalty-free background music in a few seconds, in five moods.", "", "", {}),
        row("heartmula", "HeartMuLa oss 3B", "Apache-2.0", {16, 32, 20}, M | C | N | A | I,
            "Full songs or instrumentals from a style description and lyrics.",
            "GPU memory is an estimate for a 3B model with lazy loading.", "https://github.com/HeartMuLa/heartlib", {}),
        row("yue2", "YuE2 3B", "CC-BY-NC-4.0 (non-commercial)", {24, 32, 20}, M | N | A | I,
            "High-quality songs from lyrics and a style prompt. Linux only per its authors.",
            "Its authors list a 24 GB NVIDIA GPU with BF16.", "https://huggingface.co/m-a-p/YuE2-3B", {}),
        row("acestep", "ACE-Step 1.5", "MIT", {4, 16, 15}, M | C,
            "Lighter music model; its authors say it runs in under 4 GB of graphics memory.",
            "Set up by hand with its own installer; disk is an estimate.", "https://github.com/ACE-Step/ACE-Step-1.5",
            {}),
    };
}

std::vector<std::string> model_voices(std::string_view id) {
    // These names come from here, as the catalogue lists no voices for the computer's own speech.
    if (id == "system") return {"Samantha", "Alex", "Daniel", "Karen", "Moira"};
    // The catalogue is a temporary that lives until the loop ends, so the voices can be moved out
    // of it. An unknown id and a model without voices both give an empty list.
    for (ModelInfo& info : model_catalogue())
        if (info.id == id) return std::move(info.voices);
    return {};
}

// Built-in models always count as installed, offline voices need their files, and the rest need a
// complete Python environment that also passes the helper's own check. That last step starts a
// process and waits for it, so the call can be slow.
bool is_model_installed(std::string_view id) {
    if (id == "composer" || id == "system") return true;
    std::error_code ec;
    if (const OfflineVoice* voice = find_offline_voice(id)) {
        const fs::path dir = voice_model_dir(id);
        // All four files must be there, so a download that stopped between files doesn't count.
        // With the error_code form, a path that can't be examined counts as missing instead of
        // throwing.
        for (const fs::path& needed : {tts_runtime_binary(), dir / "model.int8.onnx", dir / "voices.bin",
                                       dir / std::string(voice->lexicon)})
            if (!fs::exists(needed, ec)) return false;
        return true;
    }
    // Looking at the files first avoids starting Python when something is plainly absent.
    if (!model_environment_complete(id)) return false;
    platform::Command check;
    check.program = ai::path_text(ai::venv_python());
    check.args = {ai::path_text(ai::write_helper_script()), "check", std::string(id)};
    check.std_in = platform::StdioNull{};
    check.std_out = platform::StdioNull{};
    check.std_err = platform::StdioNull{};
    auto child = platform::spawn(check);
    if (!child) return false;
    auto status = child->wait();
    return status && platform::succeeded(*status);
}

// The views point at string literals and stay valid after the call. An empty list means that no
// modules are known for the id, not that the environment is broken.
std::vector<std::string_view> model_python_modules(std::string_view id) {
    std::vector<std::string_view> modules = {"numpy", "soundfile"};
    if (id == "omnivoice") modules.insert(modules.end(), {"torch", "torchaudio", "omnivoice"});
    else if (id == "chatterbox") modules.insert(modules.end(), {"torch", "torchaudio", "chatterbox"});
    else if (id == "yue2") modules.insert(modules.end(), {"torch", "torchaudio", "yue2"});
    else if (id == "heartmula") modules.insert(modules.end(), {"torch", "torchaudio"});  // its code is a checkout
    else return {};
    return modules;
}

bool model_environment_complete(std::string_view id) {
    std::error_code ec;
    if (!fs::exists(ai::venv_python(), ec)) return false;
    // This model's code lies in a folder beside the environment, so the module search below would
    // not notice its absence.
    if (id == "heartmula" && !fs::is_directory(ai::ai_dir() / "heartlib", ec)) return false;
    const std::vector<std::string_view> modules = model_python_modules(id);
    // With no modules to look for, having the interpreter is enough.
    if (modules.empty()) return true;
    // venv/lib/pythonX.Y/site-packages; an environment holds one such folder.
    std::vector<fs::path> site_folders;
    // Two levels up from bin/python is the environment itself. If lib can't be read the list stays
    // empty, and every module then counts as missing.
    for (fs::directory_iterator it(ai::venv_python().parent_path().parent_path() / "lib", ec), end; !ec && it != end;
         it.increment(ec))
        if (it->path().filename().string().starts_with("python")) site_folders.push_back(it->path() / "site-packages");
    // A module may be a folder, a single .py file or a compiled .so file whose name has a platform
    // tag after the first dot. The dot is part of the prefix, so a file for torchaudio isn't taken
    // for torch.
    auto present = [&](std::string_view module) {
        for (const fs::path& site : site_folders) {
            std::error_code entry_ec;
            if (fs::is_directory(site / module, entry_ec) || fs::is_regular_file(site / (std::string(module) + ".py"), entry_ec))
                return true;
            const std::string compiled = std::string(module) + ".";
            for (fs::directory_iterator it(site, entry_ec), end; !entry_ec && it != end; it.increment(entry_ec)) {
                const std::string name = it->path().filename().string();
                if (name.starts_with(compiled) && name.ends_with(".so")) return true;
            }
        }
        return false;
    };
    for (std::string_view module : modules)
        if (!present(module)) return false;
    return true;
}

std::string default_voice_model() {
    // The order is the preference: the first installed model wins, and later ones aren't checked.
    // The computer's own voice is the fallback.
    for (const char* id : {"kokoro", "kitten", "omnivoice", "chatterbox"})
        if (is_model_installed(id)) return id;
    return "system";
}

// The order of the tests matters, as the first that applies decides. Missing disk space or Python
// rules a model out before its hardware needs are compared.
ModelRating rate_model(const DeviceReport& device, const ModelInfo& model) {
    if (model.id == "composer") return {0, "Built in to the app."};
    if (model.id == "system") {
        if (!device.system_voice) return {2, "No speech engine found (install espeak-ng on Linux)."};
        return {0, "Uses your computer's speech engine."};
    }
    // When the free space is unknown the test is skipped rather than failed.
    if (device.free_disk_gb && model.disk_gb > *device.free_disk_gb)
        return {2, fmt::format("Needs about {} GB free disk space; {} GB free.", gb_text(model.disk_gb),
                               gb_text(*device.free_disk_gb))};
    // The two exempted models run without Python. A model that isn't installable from here skips
    // the test as well.
    if (model.installable && !device.python && model.id != "kokoro" && model.id != "kitten")
        return {2, "Needs Python 3 installed."};
    // A model asking for 6 GB gets level 0 on an 8 GB card; if it needs NVIDIA, the card's maker
    // must match too.
    if (model.gpu_gb > 0.0f && device.gpu_gb >= model.gpu_gb && (!model.needs_nvidia || device.nvidia))
        return {0, fmt::format("Your graphics card has enough memory ({} GB).", gb_text(device.gpu_gb))};
    // The exact comparison works because the catalogue writes a plain 0 for models that need no
    // graphics card.
    if (model.gpu_gb == 0.0f) {
        if (device.ram_gb >= model.ram_gb)
            return {0, fmt::format("Runs on the processor; needs about {} GB memory.", gb_text(model.ram_gb))};
        return {2, fmt::format("Needs about {} GB memory; this computer has {} GB.", gb_text(model.ram_gb),
                               gb_text(device.ram_gb))};
    }
    // OmniVoice asks for 4 GB of graphics memory or 8 GB of main memory, so a computer with 16 GB
    // and no card gets level 1.
    if (model.runs_on_cpu && device.ram_gb >= model.ram_gb)
        return {1, fmt::format("No suitable graphics card, so it would run on the processor (much slower). Best with "
                               "{} GB graphics memory.",
                               gb_text(model.gpu_gb))};
    // Also reached by a model that could use the processor when there is too little memory for it;
    // the text then names only the graphics card.
    const std::string card = model.needs_nvidia ? "an NVIDIA graphics card" : "a graphics card";
    return {2, fmt::format("Needs {} with about {} GB.", card, gb_text(model.gpu_gb))};
}

}  // namespace ovrane::voice

/*
 * Installs one catalogue model, either by handing an offline voice to its own installer or by
 * running a list of steps against the private Python environment. The list is built in full before
 * anything runs, then worked through in order, and the first step that doesn't succeed ends the
 * install with a message. Later steps rely on earlier ones, such as a download that needs the hub
 * package, so the order within each list matters. Steps already done are not undone here when a
 * later one fails.
 */
#include "voice/install.hpp"

#include <system_error>

#include <fmt/format.h>

#include "ai/environment.hpp"
#include "ai/text.hpp"
#include "foundation/download.hpp"
#include "platform/fs.hpp"
#include "voice/catalogue.hpp"

namespace ovrane::voice {

namespace fs = std::filesystem;

namespace {

// Joins at most `count` words, so a larger count than there are words is harmless.
std::string join(const std::vector<std::string>& words, std::size_t count, char separator = ' ') {
    std::string out;
    for (std::size_t i = 0; i < words.size() && i < count; ++i) {
        if (i > 0) out += separator;
        out += words[i];
    }
    return out;
}

// How a failed step is named in the message.
std::string step_name(const InstallStep& step) {
    // Packages are named in full, a command by its first three words only: the clone becomes "git
    // clone --depth", and a hub download keeps the repository name but loses the local folder.
    if (const auto* package = std::get_if<PackageStep>(&step)) return join(package->packages, package->packages.size());
    if (std::holds_alternative<PyTorchStep>(step)) return "PyTorch";
    return join(std::get<CommandStep>(step).command, 3);
}

// Adds the id to "wanted.txt" once: line-feed separated, no line feed after
// the last line, replaced through a temporary file. A write error is ignored.
void add_wanted(std::string_view id) {
    const fs::path wanted = ai::ai_dir() / "wanted.txt";
    const std::string text = platform::read_file(wanted).value_or("");
    std::vector<std::string> lines;
    // Empty or unreadable text must skip the split, which would otherwise yield one empty line and
    // put a blank line at the top of the new file.
    if (!text.empty()) {
        std::size_t pos = 0;
        for (;;) {
            const std::size_t end = text.find('\n', pos);
            lines.push_back(text.substr(pos, end == std::string::npos ? std::string::npos : end - pos));
            if (end == std::string::npos) break;
            pos = end + 1;
        }
    }
    // Whole lines are compared, and a match returns before the file is rewritten.
    for (const std::string& line : lines)
        if (line == id) return;
    lines.emplace_back(id);
    (void)platform::write_file_atomic(wanted, join(lines, lines.size(), '\n'));
}

}  // namespace

std::vector<InstallStep> install_steps(std::string_view id) {
    const fs::path ai = ai::ai_dir();
    const std::string hf = ai::hf_tool_path();
    std::vector<InstallStep> steps;
    if (id == "omnivoice") {
        steps = {PyTorchStep{}, PackageStep{{"omnivoice"}}};
    } else if (id == "chatterbox") {
        steps = {PyTorchStep{}, PackageStep{{"chatterbox-tts"}}};
    } else if (id == "heartmula") {
        const fs::path heartlib = ai / "heartlib";
        const fs::path ckpt = heartlib / "ckpt";
        std::error_code ec;
        // The checkpoints go inside the checkout, so the clone has to come before the downloads:
        // git refuses to clone into a folder that already holds files. An existing folder skips
        // the clone.
        if (!fs::exists(heartlib, ec))
            steps.push_back(CommandStep{{"git", "clone", "--depth", "1", std::string(kHeartlibRepository),
                                         ai::path_text(heartlib)}});
        steps.push_back(PyTorchStep{});
        // "-e" makes an editable install, which leaves the environment pointing at the checkout,
        // so that folder must stay where it is afterwards.
        steps.push_back(PackageStep{{"-e", ai::path_text(heartlib), "huggingface-hub"}});
        steps.push_back(CommandStep{{hf, "download", "HeartMuLa/HeartMuLaGen", "--local-dir", ai::path_text(ckpt)}});
        steps.push_back(CommandStep{{hf, "download", "HeartMuLa/HeartMuLa-oss-3B-happy-new-year", "--local-dir",
                                     ai::path_text(ckpt / "HeartMuLa-oss-3B")}});
        steps.push_back(CommandStep{{hf, "download", "HeartMuLa/HeartCodec-oss-20260123", "--local-dir",
                                     ai::path_text(ckpt / "HeartCodec-oss")}});
    } else if (id == "yue2") {
        const fs::path yue2 = ai / "yue2";
        const std::string wheel = "yue2_infer-0.1.5-py3-none-any.whl";
        // The wheel is fetched from the hub as a single file and then installed from its local
        // path, so the last two steps can't be swapped.
        steps = {PyTorchStep{}, PackageStep{{"huggingface-hub==0.36.2"}},
                 CommandStep{{hf, "download", "m-a-p/YuE2-3B", wheel, "--local-dir", ai::path_text(yue2)}},
                 PackageStep{{ai::path_text(yue2 / wheel)}}};
    } else {
        return {};
    }
    steps.insert(steps.begin(), PackageStep{{"numpy", "soundfile"}});
    return steps;
}

std::expected<void, std::string> install_ai_model(std::string_view id, std::string_view voice_releases) {
    std::optional<ModelInfo> model;
    for (ModelInfo& info : model_catalogue())
        if (info.id == id) model = std::move(info);
    if (!model) return std::unexpected(std::string("Unknown model."));
    if (!model->installable)
        return std::unexpected(fmt::format("{} is set up by hand. See {}", model->title, model->homepage));

    // Offline voices leave here, before the AI folder lock, the wanted list and the Python
    // environment come into play.
    if (const OfflineVoice* voice = find_offline_voice(id)) {
        auto log = ai::open_install_log();
        if (!log) return std::unexpected(log.error());
        ai::log_install_line(*log, fmt::format("--- Installing {} ---", model->title));
        return install_offline_voice(*log, *voice, voice_releases);
    }

    // Held until the function returns, on the error paths too.
    ai::AiFolderLock lock;
    const std::vector<InstallStep> steps = install_steps(id);
    if (steps.empty()) return {};
    // Recorded before the index is checked, so the id stays in the list even when the install then
    // fails.
    add_wanted(id);
    auto log = ai::open_install_log();
    if (!log) return std::unexpected(log.error());
    ai::log_install_line(*log, fmt::format("--- Installing {} ---", model->title));
    // Every model here starts with packages from the index: offline, say so
    // at once rather than after the installers' own retries, and make no
    // environment that would hold nothing.
    if (!ai::package_index_reachable()) {
        const std::string message = ai::package_index_unreachable(model->title);
        ai::log_install_line(*log, message);
        return std::unexpected(message);
    }
    auto env = ai::ensure_python_env(*log);
    if (!env) return std::unexpected(env.error());

    for (const InstallStep& step : steps) {
        ai::StepResult ran;
        if (const auto* package = std::get_if<PackageStep>(&step))
            ran = ai::pip_install(*log, *env, package->packages);
        else if (std::holds_alternative<PyTorchStep>(step))
            ran = ai::pip_install(*log, *env, {"torch", "torchaudio"});
        else
            ran = ai::run_install_step(*log, std::get<CommandStep>(step).command);
        // An error here carries its own message and is passed on unchanged; a step that ran but
        // ended badly gets its wording from the switch below.
        if (!ran) return std::unexpected(ran.error());
        switch (*ran) {
            // `continue` moves the loop to the next step, while `break` under Failed leaves only
            // the switch and reaches the general message after it.
            case ai::StepEnd::Succeeded: continue;
            case ai::StepEnd::Unreachable:
                return std::unexpected(
                    foundation::unreachable_text(fmt::format("the server of a setup step ({})", step_name(step))) +
                    " See the install log in Voice & music.");
            case ai::StepEnd::NotFound:
                return std::unexpected(fmt::format(
                    "A setup step failed ({}): what it downloads wasn't found. See the install log in Voice & music.",
                    step_name(step)));
            case ai::StepEnd::Failed: break;
        }
        return std::unexpected(
            fmt::format("A setup step failed ({}). See the install log in Voice & music.", step_name(step)));
    }
    ai::log_install_line(*log, fmt::format("{} installed.", model->title));
    return {};
}

}  // namespace ovrane::voice

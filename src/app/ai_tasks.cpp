/*
 * Runs the AI setup jobs off the frame loop and reads back the end of the install log. The start
 * functions hand start_task a key, a status text and a lambda; the lambda calls the matching run
 * function and wraps its message in a TaskResult. The run functions do the slow work and take no
 * EditorApp, so their outcome reaches the editor through the returned message. Cleanup and repair
 * both delete inside ai::ai_dir() and hold an ai::AiFolderLock from their first statement until
 * they return.
 */
#include "app/ai_tasks.hpp"

#include <algorithm>
#include <fstream>
#include <system_error>
#include <utility>

#include <fmt/format.h>

#include "ai/environment.hpp"
#include "app/tasks.hpp"
#include "foundation/unicode.hpp"
#include "platform/fs.hpp"
#include "voice/catalogue.hpp"
#include "voice/install.hpp"

namespace ovrane::app {

namespace fs = std::filesystem;

namespace {

// How much of the install log's end is read for its last lines.
constexpr std::uintmax_t LOG_TAIL_BYTES = 64 * 1024;

// Matches the whole id exactly. The list is kept in a local so that begin() and end() belong to
// the same vector.
bool is_catalogue_id(std::string_view id) {
    const std::vector<voice::ModelInfo> models = voice::model_catalogue();
    return std::any_of(models.begin(), models.end(), [&](const voice::ModelInfo& m) { return m.id == id; });
}

// A result of {} stands for success, and std::unexpected carries the text of a failure. The job
// word is a model id, "cleanup" or "repair".
task::AiJobDone job_done(std::string job, std::expected<void, std::string> result) {
    return task::AiJobDone{std::move(job), std::move(result)};
}

}  // namespace

std::string model_title(const std::string& model_id, const std::string& fallback) {
    for (const voice::ModelInfo& m : voice::model_catalogue())
        if (m.id == model_id) return m.title;
    return fallback;
}

void start_device_check(EditorApp& app) {
    start_task(app, "device", "Testing this computer…", [] { return TaskResult(run_device_check_task()); });
}

void start_voice_install(EditorApp& app, const std::string& model_id) {
    // The key holds the model id, so installs of two models have different keys. The lambda copies
    // the id because the caller's string may be gone when the task thread reads it.
    start_task(app, "install:" + model_id, fmt::format("Installing {}…", model_title(model_id, "model")),
               [model_id] { return TaskResult(run_voice_install_task(model_id)); });
}

void start_ai_repair(EditorApp& app) {
    start_task(app, "install:repair", "Repairing the AI setup…", [] { return TaskResult(run_ai_repair_task()); });
}

void start_ai_cleanup(EditorApp& app) {
    start_task(app, "install:cleanup", "Removing the old Python setup…",
               [] { return TaskResult(run_ai_cleanup_task()); });
}

task::DeviceReport run_device_check_task() {
    task::DeviceReport message;
    message.report = voice::probe_device();
    // Models that are not installed get an entry too, with the value false.
    for (const voice::ModelInfo& m : voice::model_catalogue()) message.installed[m.id] = voice::is_model_installed(m.id);
    return message;
}

task::AiJobDone run_voice_install_task(const std::string& model_id) {
    return job_done(model_id, voice::install_ai_model(model_id));
}

task::AiJobDone run_ai_cleanup_task() {
    // Taken before the check below, so the answer and the removals that rely on it fall under one
    // hold of the lock.
    ai::AiFolderLock lock;
    if (!ai::unused_python_env_gb())
        return job_done("cleanup", std::unexpected(std::string("The Python setup is still used by a model.")));
    const fs::path dir = ai::ai_dir();
    // "yue2" is where the YuE2 install puts its wheel; "yue" is kept for
    // set-ups of older versions.
    for (const char* name : {"venv", "bootstrap", "heartlib", "yue", "yue2", "hf-cache", "models", "wanted.txt"}) {
        const fs::path entry = dir / name;
        std::error_code ec;
        // symlink_status looks at the link itself. A "models" that links to a folder elsewhere is
        // therefore not a directory here: the else branch removes the link and leaves its target
        // alone. Names that are missing are skipped, so cleanup can run again after a partial
        // removal.
        const fs::file_status status = fs::symlink_status(entry, ec);
        if (ec || !fs::exists(status)) continue;
        if (fs::is_directory(status)) {
            // The first folder that fails ends the job. Entries earlier in the list are already
            // gone by then, and a later run carries on with the rest.
            fs::remove_all(entry, ec);
            if (ec)
                return job_done("cleanup",
                                std::unexpected(fmt::format("Couldn't remove {}: {}", entry.string(), ec.message())));
        } else {
            fs::remove(entry, ec);  // a file that stays is harmless
        }
    }
    return job_done("cleanup", {});
}

task::AiJobDone run_ai_repair_task() {
    ai::AiFolderLock lock;
    const fs::path dir = ai::ai_dir();
    std::error_code ec;
    // A missing "venv" is not an error for remove_all, so repair also works when no environment
    // exists. The other folders beside it are not deleted here.
    fs::remove_all(dir / "venv", ec);
    if (ec)
        return job_done("repair",
                        std::unexpected(fmt::format("Couldn't reset the AI environment: {}", ec.message())));

    // The list is a plain file in the user's folder: only lines that name a
    // model of the catalogue are handed to the installer.
    const std::string wanted = platform::read_file(dir / "wanted.txt").value_or("");
    // Ids keep the order of the list. A list that can't be read counts as empty and leads to the
    // bare environment at the end.
    std::vector<std::string> ids;
    std::size_t pos = 0;
    while (pos < wanted.size()) {
        std::size_t end = wanted.find('\n', pos);
        // The last line may lack its newline. For "a\nb", the first pass takes 0 to 1 and sets pos
        // to 2; the second finds no newline, takes 2 to 3 and sets pos to 4, which ends the loop.
        if (end == std::string::npos) end = wanted.size();
        const std::string id(foundation::trim_white_space(std::string_view(wanted).substr(pos, end - pos)));
        if (is_catalogue_id(id)) ids.push_back(id);
        pos = end + 1;
    }
    // Installs run one after another and stop at the first failure, whose error text becomes the
    // job's. Models installed before it stay.
    for (const std::string& id : ids) {
        auto installed = voice::install_ai_model(id);
        if (!installed) return job_done("repair", std::move(installed));
    }
    if (!ids.empty()) return job_done("repair", {});

    // Reached when the list named no catalogue model, so no install has run since "venv" was
    // deleted. The environment is then set up directly, and that step needs the open log.
    auto log = ai::open_install_log();
    if (!log) return job_done("repair", std::unexpected(log.error()));
    auto env = ai::ensure_python_env(*log);
    if (!env) return job_done("repair", std::unexpected(env.error()));
    return job_done("repair", {});
}

std::vector<std::string> install_log_tail(std::size_t count) {
    std::ifstream in(ai::ai_dir() / "install.log", std::ios::binary);
    if (!in) return {};
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    if (size < 0) return {};
    // A log of 100000 bytes is read from 100000 - 65536 = 34464; one of 64 KB or less is read from
    // 0.
    const std::streamoff start = std::max<std::streamoff>(0, size - std::streamoff(LOG_TAIL_BYTES));
    in.seekg(start);
    std::string text(static_cast<std::size_t>(size - start), '\0');
    in.read(text.data(), std::streamsize(text.size()));
    // Cuts the buffer to the bytes really read, so a short read leaves no NUL characters at the
    // end.
    text.resize(static_cast<std::size_t>(in.gcount()));
    // A tail that starts inside a line drops that partial line, unless it is
    // all there is.
    std::size_t pos = 0;
    if (start > 0) {
        const std::size_t first = text.find('\n');
        if (first != std::string::npos) pos = first + 1;
    }
    std::vector<std::string> lines;
    while (pos < text.size()) {
        std::size_t end = text.find('\n', pos);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(pos, end - pos);
        // Binary mode keeps the '\r' of a CRLF ending, so one is dropped here. Blank lines are
        // kept and count towards `count`.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(std::move(line));
        pos = end + 1;
    }
    // With 5 lines and a count of 2 the first 3 go; a count of 0 removes them all. The cast can't
    // overflow, as count is below lines.size() here.
    if (lines.size() > count) lines.erase(lines.begin(), lines.end() - std::ptrdiff_t(count));
    return lines;
}

}  // namespace ovrane::app

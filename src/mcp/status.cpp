#include "mcp/status.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>

#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include "export/prepare.hpp"
#include "foundation/data_dir.hpp"
#include "foundation/version.hpp"
#include "jobs/job_record.hpp"
#include "mcp/service_port.hpp"
#include "platform/guarded.hpp"
#include "thorvg/draw_helper.hpp"
#include "thorvg/engine.hpp"
#include "web/browser.hpp"

namespace ovrane::mcp {

namespace {

nlohmann::json text_or_null(const std::optional<std::string>& text) {
    return text ? nlohmann::json(*text) : nlohmann::json(nullptr);
}

// The program file "ffmpeg" found through the search path, as its path and
// what changes when it is replaced; empty when there is none.
std::string ffmpeg_identity() {
    const char* search = std::getenv("PATH");
    std::string_view rest = search ? search : "";
    while (true) {
        const std::size_t colon = rest.find(':');
        const std::string folder(rest.substr(0, colon));
        const std::string path = (folder.empty() ? std::string(".") : folder) + "/ffmpeg";
        struct stat info {};
        if (::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(path.c_str(), X_OK) == 0)
            return fmt::format("{}\n{}:{}:{}:{}.{}", path, info.st_dev, info.st_ino, info.st_size, info.st_mtim.tv_sec,
                               info.st_mtim.tv_nsec);
        if (colon == std::string_view::npos) return {};
        rest.remove_prefix(colon + 1);
    }
}

struct FfmpegAnswer {
    std::string identity{};
    bool answers = false;
    std::chrono::steady_clock::time_point asked{};
};

// Whether ffmpeg runs, remembered for the same program file: starting it
// takes a second or more on a machine busy exporting, and health is asked
// often. An answer older than a minute is asked again beside the reply.
bool ffmpeg_answers() {
    static auto* known = new platform::Guarded<FfmpegAnswer>();
    static std::atomic<bool> refreshing{false};
    const std::string identity = ffmpeg_identity();
    if (identity.empty()) return false;
    const auto now = std::chrono::steady_clock::now();
    auto cached = known->with([&](const FfmpegAnswer& answer) -> std::optional<std::pair<bool, bool>> {
        if (answer.identity != identity) return std::nullopt;
        return std::pair{answer.answers, now - answer.asked > std::chrono::minutes(1)};
    });
    auto ask = [identity] {
        const bool answers = exporting::ffmpeg_available();
        known->with([&](FfmpegAnswer& answer) { answer = FfmpegAnswer{identity, answers, std::chrono::steady_clock::now()}; });
        return answers;
    };
    if (!cached || !*cached) return ask();
    if ((*cached)->second && !refreshing.exchange(true)) {
        try {
            std::thread([ask] {
                ask();
                refreshing.store(false);
            }).detach();
        } catch (const std::system_error&) {
            refreshing.store(false);
        }
    }
    return (*cached)->first;
}

}  // namespace

nlohmann::json status_report() {
    nlohmann::json report = nlohmann::json::object();
    report["app"] = std::string(foundation::kProgramName);
    report["version"] = std::string(foundation::kVersion);
    report["card_engine"] = text_or_null(web::card_engine_label());
    // The key stays "thorvg" (agents read it to know whether SVG and Lottie
    // work); its value names the library that really does the work.
    report["thorvg"] = text_or_null(thorvg::vector_engine_version());
    // Where pictures are drawn: in the helper process found here (a picture
    // that crashes or balloons the engine only takes the helper down), or,
    // without one, in the program's own process.
    const auto helper = thorvg::draw_helper_program();
    report["vector_helper"] = helper ? nlohmann::json(helper->string()) : nlohmann::json(nullptr);
    report["ffmpeg"] = ffmpeg_answers();
    const auto port = running_service_port();
    report["service"] = port ? nlohmann::json(*port) : nlohmann::json(nullptr);
    const auto jobs = jobs::load_jobs();
    report["jobs_running"] = std::count_if(jobs.begin(), jobs.end(), [](const jobs::JobInfo& job) {
        return job.state == "running";
    });
    return report;
}

ToolOutcome get_status_tool(McpSession&, const nlohmann::json&) { return status_report(); }

}  // namespace ovrane::mcp

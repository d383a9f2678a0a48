#include "mcp/status.hpp"

#include <algorithm>

#include "export/prepare.hpp"
#include "foundation/data_dir.hpp"
#include "foundation/version.hpp"
#include "jobs/job_record.hpp"
#include "mcp/service_port.hpp"
#include "thorvg/engine.hpp"
#include "web/browser.hpp"

namespace ovrane::mcp {

namespace {

nlohmann::json text_or_null(const std::optional<std::string>& text) {
    return text ? nlohmann::json(*text) : nlohmann::json(nullptr);
}

}  // namespace

nlohmann::json status_report() {
    nlohmann::json report = nlohmann::json::object();
    report["app"] = std::string(foundation::kProgramName);
    report["version"] = std::string(foundation::kVersion);
    report["card_engine"] = text_or_null(web::card_engine_label());
    report["thorvg"] = text_or_null(thorvg::thorvg_version());
    report["ffmpeg"] = exporting::ffmpeg_available();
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

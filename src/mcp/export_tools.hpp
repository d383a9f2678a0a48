#pragma once
// The agent tools that make pictures and videos of the project, and those
// that follow and stop background videos.
#include <optional>
#include <string_view>

#include "jobs/job_record.hpp"
#include "mcp/tool_arguments.hpp"

namespace ovrane::mcp {

ToolOutcome render_frame(McpSession& session, const nlohmann::json& arguments);
ToolOutcome export_video(McpSession& session, const nlohmann::json& arguments);
ToolOutcome list_jobs(McpSession& session, const nlohmann::json& arguments);
ToolOutcome job_status(McpSession& session, const nlohmann::json& arguments);
ToolOutcome cancel_job(McpSession& session, const nlohmann::json& arguments);

// The job record as one JSON object of its fourteen keys.
nlohmann::json job_answer(const jobs::JobInfo& job);

// The record of exactly this id: an id that only names a record after the
// characters a file name can't hold are dropped is no job.
std::optional<jobs::JobInfo> find_job(std::string_view id);

}  // namespace ovrane::mcp

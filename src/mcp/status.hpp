#pragma once
// The status report: which engines and programs this computer has for the
// program, and what the program is running.
#include <nlohmann/json.hpp>

#include "mcp/tool_arguments.hpp"

namespace ovrane::mcp {

// {"app", "version", "card_engine", "thorvg", "ffmpeg", "service",
// "jobs_running"}. Never fails: a check that cannot be made gives null, false
// or 0.
nlohmann::json status_report();

// The get_status tool: the report, unchanged.
ToolOutcome get_status_tool(McpSession& session, const nlohmann::json& arguments);

}  // namespace ovrane::mcp

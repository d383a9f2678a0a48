#pragma once
// The tools that work on the session's project as a whole: start, open, save
// and describe it, and change the settings of the whole video.
#include "mcp/tool_arguments.hpp"

namespace ovrane::mcp {

ToolOutcome create_project(McpSession& session, const nlohmann::json& arguments);
ToolOutcome open_project(McpSession& session, const nlohmann::json& arguments);
ToolOutcome save_project(McpSession& session, const nlohmann::json& arguments);
ToolOutcome get_project(McpSession& session, const nlohmann::json& arguments);
ToolOutcome set_scene(McpSession& session, const nlohmann::json& arguments);

}  // namespace ovrane::mcp

#pragma once
// The playbook an agent reads before it builds a video.
#include <string_view>

#include "mcp/tool_arguments.hpp"

namespace ovrane::mcp {

extern const std::string_view CINEMATIC_PLAYBOOK;

// Answers the playbook as plain text; reads no argument and changes nothing.
ToolOutcome cinematic_guide(McpSession& session, const nlohmann::json& arguments);

}  // namespace ovrane::mcp

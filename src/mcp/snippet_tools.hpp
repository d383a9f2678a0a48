#pragma once
// The agent tools that build from ready-made parts: the snippet and video
// template lists, one snippet as a new shot, and a whole video from a
// template.
#include <cstddef>
#include <expected>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "mcp/tool_arguments.hpp"

namespace ovrane::mcp {

ToolOutcome list_snippets(McpSession& session, const nlohmann::json& arguments);
ToolOutcome list_templates(McpSession& session, const nlohmann::json& arguments);
ToolOutcome add_snippet(McpSession& session, const nlohmann::json& arguments);
ToolOutcome create_from_template(McpSession& session, const nlohmann::json& arguments);

// The follow-up of both building tools for the items from `first` to the end:
// the default voice on their voice-over lines, the lines recorded when
// `record_voice` (a failed recording becomes a note; a stopped call fails), a
// note when their first card needs a card engine that isn't there, and the
// save. Answers the notes in order, or the save's error.
std::expected<std::vector<std::string>, std::string> apply_built_shots(McpSession& session, std::size_t first,
                                                                       bool record_voice);

}  // namespace ovrane::mcp

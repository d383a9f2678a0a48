#pragma once
// The tools that put single items on the board and edit the play order.
#include <string>
#include <vector>

#include "mcp/tool_arguments.hpp"
#include "model/element.hpp"

namespace ovrane::mcp {

// Appends an item of `kind` made from the project's defaults, reads the
// common item arguments onto it, places it when no position was given and
// saves. Answers its index, the notes (`kind_notes`, what making the kind
// found, first) and the video's new length.
ToolOutcome add_item_from_arguments(McpSession& session, model::Kind kind, const nlohmann::json& arguments,
                                    const std::vector<std::string>& kind_notes = {});

ToolOutcome add_text(McpSession& session, const nlohmann::json& arguments);
ToolOutcome add_drawing(McpSession& session, const nlohmann::json& arguments);
ToolOutcome add_image(McpSession& session, const nlohmann::json& arguments);
ToolOutcome install_thorvg(McpSession& session, const nlohmann::json& arguments);
ToolOutcome update_element(McpSession& session, const nlohmann::json& arguments);
ToolOutcome remove_element(McpSession& session, const nlohmann::json& arguments);
ToolOutcome move_element(McpSession& session, const nlohmann::json& arguments);
ToolOutcome duplicate_element(McpSession& session, const nlohmann::json& arguments);

}  // namespace ovrane::mcp

#pragma once
// The one place where an agent tool runs.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "mcp/session.hpp"
#include "mcp/tool_arguments.hpp"

namespace ovrane::mcp {

// Finds the tool by its exact name and runs it; "Unknown tool NAME" for any
// other name.
ToolOutcome call_tool(McpSession& session, std::string_view name, const nlohmann::json& arguments);

// call_tool under `control`, which the session's tools reach for this call
// only: its children, exports and card captures end when the control is
// stopped, and an output put in place before then answers as done.
ToolOutcome call_tool_under(McpSession& session, std::string_view name, const nlohmann::json& arguments,
                            const std::shared_ptr<CallControl>& control);

// The tool error of a call that ran out of memory: "This project is too large
// to draw: it holds N items in M MB.", N as the session holds the project and
// M the size of its file.
ToolOutcome too_large_outcome(const McpSession& session);

// The names call_tool knows, in catalogue order.
std::vector<std::string_view> tool_names();

// The MCP tool result for an outcome: one text item (a text answer as it is,
// any other JSON answer indented, or the error text) and "isError".
nlohmann::json tool_call_result(const ToolOutcome& outcome);

// The reply to the "tools/call" request `id` as the compact JSON text a
// transport writes: the same text as the reply object holding
// tool_call_result, made in one pass, so that an answer as large as a whole
// project is written once, never also held as a text of its own.
std::string write_tool_reply(const nlohmann::json& id, ToolOutcome outcome);

}  // namespace ovrane::mcp

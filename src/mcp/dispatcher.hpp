#pragma once
// The one place where an agent tool runs, and the argument readers the tools
// share.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "mcp/session.hpp"

namespace ovrane::mcp {

// A JSON answer, or a ready-to-show error text.
using ToolOutcome = std::expected<nlohmann::json, std::string>;
using ToolHandler = ToolOutcome (*)(McpSession& session, const nlohmann::json& arguments);

// Finds the tool by its exact name and runs it; "Unknown tool NAME" for any
// other name.
ToolOutcome call_tool(McpSession& session, std::string_view name, const nlohmann::json& arguments);

// call_tool under `control`, which the session's tools reach for this call
// only: its children, exports and card captures end when the control is
// stopped, and an output put in place before then answers as done.
ToolOutcome call_tool_under(McpSession& session, std::string_view name, const nlohmann::json& arguments,
                            const std::shared_ptr<CallControl>& control);

// The names call_tool knows, in catalogue order.
std::vector<std::string_view> tool_names();

// The MCP tool result for an outcome: one text item (a text answer as it is,
// any other JSON answer indented, or the error text) and "isError".
nlohmann::json tool_call_result(const ToolOutcome& outcome);

// The argument readers. An argument of the wrong JSON type counts as missing,
// and so does every argument when `arguments` is not an object.

// A JSON text.
std::optional<std::string> get_string_argument(const nlohmann::json& arguments, std::string_view key);
// Any JSON number, as a 32-bit float; one that isn't finite as a 32-bit float
// (1e39, say) counts as missing.
std::optional<float> get_number_argument(const nlohmann::json& arguments, std::string_view key);
// Only JSON true or false.
std::optional<bool> get_flag_argument(const nlohmann::json& arguments, std::string_view key);
// A non-negative whole number written without sign, fraction or exponent
// (values built in code count when they are non-negative integers).
std::optional<std::uint64_t> get_whole_argument(const nlohmann::json& arguments, std::string_view key);

// What to say of a whole-number argument `key` that get_whole_argument
// doesn't give: "KEY is required" when it is absent, "KEY must be a whole
// number of 0 or more" when it is something else ("0", -1, 1.5).
std::string whole_argument_missing(const nlohmann::json& arguments, std::string_view key);

// The item "index": as whole_argument_missing says when it is not a whole
// number as above, "No item at index N." when it is not below `item_count`.
std::expected<std::size_t, std::string> get_index_argument(const nlohmann::json& arguments, std::size_t item_count);

// The "path" of the tools that need one: "path is required" unless it is a
// JSON text.
std::expected<std::string, std::string> get_path_argument(const nlohmann::json& arguments);

}  // namespace ovrane::mcp

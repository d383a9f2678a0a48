#pragma once
// The one place where an agent tool runs, and the argument readers the tools
// share.
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "mcp/session.hpp"

namespace ovrane::mcp {

// A JSON answer, or a ready-to-show error text.
using ToolOutcome = std::expected<nlohmann::json, std::string>;
using ToolHandler = ToolOutcome (*)(McpSession& session, const nlohmann::json& arguments);

ToolOutcome call_tool(McpSession& session, std::string_view name, const nlohmann::json& arguments);

std::optional<std::string> get_string_argument(const nlohmann::json& arguments, std::string_view key);
std::optional<float> get_number_argument(const nlohmann::json& arguments, std::string_view key);
std::optional<bool> get_flag_argument(const nlohmann::json& arguments, std::string_view key);

}  // namespace ovrane::mcp

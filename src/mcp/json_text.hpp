#pragma once
// JSON text in and out for the agent transports: parsing with a nesting
// limit, writing with invalid UTF-8 replaced.
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace ovrane::mcp {

// Deeper documents are refused like text that is not JSON.
inline constexpr int kMaxJsonDepth = 512;

std::optional<nlohmann::json> parse_json_text(std::string_view text);
std::string write_json_compact(const nlohmann::json& value);
std::string write_json_indented(const nlohmann::json& value);

}  // namespace ovrane::mcp

#pragma once
// What every agent tool stands on: the form of a tool and of its answer, and
// the readers of its arguments. The dispatcher that runs the tools is built
// on these too.
#include <cstddef>
#include <cstdint>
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

// A JSON number as a 32-bit float; nothing for other values and for numbers
// that are not finite as a 32-bit float.
std::optional<float> json_float(const nlohmann::json& value);

}  // namespace ovrane::mcp

#pragma once
// The tool catalogue agents are shown.
#include <nlohmann/json.hpp>

namespace ovrane::mcp {

// Every tool definition in catalogue order.
nlohmann::json build_tool_catalogue();

}  // namespace ovrane::mcp

#pragma once
// The port of the local service for agents, as the help text shows it.
#include <cstdint>
#include <optional>
#include <string_view>

namespace ovrane::mcp {

inline constexpr std::uint16_t kDefaultServicePort = 47631;

// A decimal number from 0 to 65535 with at most one leading "+"; nothing for
// any other text.
std::optional<std::uint16_t> parse_port_number(std::string_view text);

// OVRANE_PORT read as a port number, 47631 when it is unset or not a port.
std::uint16_t get_service_port();

}  // namespace ovrane::mcp

#include "mcp/service_port.hpp"

#include <cstdlib>

namespace ovrane::mcp {

std::optional<std::uint16_t> parse_port_number(std::string_view text) {
    if (text.starts_with('+')) text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    std::uint32_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<std::uint32_t>(c - '0');
        if (value > 65535) return std::nullopt;
    }
    return static_cast<std::uint16_t>(value);
}

std::uint16_t get_service_port() {
    const char* value = std::getenv("OVRANE_PORT");
    if (!value) return kDefaultServicePort;
    return parse_port_number(value).value_or(kDefaultServicePort);
}

}  // namespace ovrane::mcp

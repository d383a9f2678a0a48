#pragma once
// The client half of the local service for agents: which port it listens on,
// asking it whether it runs, and which port a running one has. The service
// itself and the status report both build on this, so neither needs the
// other.
#include <atomic>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace ovrane::mcp {

inline constexpr std::uint16_t kDefaultServicePort = 47631;

// The port this process serves on, set once by serve mode before its workers
// start; 0 while this process is not serving.
inline std::atomic<std::uint16_t> SERVING_PORT{0};

// A decimal number from 0 to 65535 with at most one leading "+"; nothing for
// any other text.
std::optional<std::uint16_t> parse_port_number(std::string_view text);

// OVRANE_PORT read as a port number, 47631 when it is unset or not a port.
std::uint16_t get_service_port();

// Sends METHOD PATH to the local service on the configured port and answers
// the body of its reply (the status is not looked at), or the system's error
// text when no connection could be made or the request not sent.
std::expected<std::string, std::string> send_service_request(std::string_view method, std::string_view path,
                                                             int timeout_secs, std::uint16_t port = get_service_port());

// The health object of a running service of this program, or why there is
// none.
std::expected<nlohmann::json, std::string> probe_service_health(std::uint16_t port = get_service_port());

// This process's own port while it serves, else the configured port when a
// service of this program answers there, else nothing.
std::optional<std::uint16_t> running_service_port();

}  // namespace ovrane::mcp

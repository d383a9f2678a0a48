#pragma once
// The client half of the local service: asking the service on this
// computer's service port whether it runs, and which port the running one
// has. The status report and the service control use it; the service itself
// records its own port here.
#include <atomic>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace ovrane::mcp {

// The port this process serves on, set by serve mode before any worker
// starts; 0 while this process serves nothing.
inline std::atomic<std::uint16_t> SERVING_PORT{0};

// "http://127.0.0.1:PORT/mcp".
std::string service_endpoint(std::uint16_t port);

// Sends METHOD PATH with an empty body to 127.0.0.1 on `port` and answers
// the reply's body (whatever its status), or the system's text when no
// connection could be made or the request could not be sent. The connection
// attempt gives up after 0.4 seconds; the reply is read for at most
// `timeout_secs` seconds.
std::expected<std::string, std::string> send_service_request(std::uint16_t port, std::string_view method,
                                                             std::string_view path, int timeout_secs);

// The health object of a service of this program answering on `port`, or
// why there is none.
std::expected<nlohmann::json, std::string> probe_service_health(std::uint16_t port);
// The same on the configured service port.
std::expected<nlohmann::json, std::string> probe_service_health();

// This process's own port while it serves; else the configured port when a
// service of this program answers there; else nothing.
std::optional<std::uint16_t> running_service_port();

}  // namespace ovrane::mcp

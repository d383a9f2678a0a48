#pragma once
// The answers of the local service: the local-only check, then the routes.
#include <cstdint>
#include <string>

#include "service/http.hpp"
#include "service/state.hpp"

namespace ovrane::service {

// Whether the connection's other end may use the service at all.
enum class Peer { ThisUser, OtherUser };

// The reply to one request. A fault while answering becomes a 500 reply.
HttpResponse answer_request(const HttpRequest& request, ServiceState& state, Peer peer);

// POST "/mcp": one JSON-RPC message or a batch for one agent session.
HttpResponse handle_mcp_post(const HttpRequest& request, ServiceState& state);

// 16 hexadecimal digits from the kernel's random source followed by the
// session number in hexadecimal, padded to 4 digits.
std::string new_session_id(std::uint64_t number);

// The status report plus the service's own figures.
nlohmann::json health_object(ServiceState& state);

}  // namespace ovrane::service

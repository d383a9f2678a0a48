#pragma once
// One HTTP/1.1 request and one reply written to its connection: the
// service speaks exactly this much HTTP (no keep-alive). Requests are read
// as their bytes arrive (service/request_reading.hpp).
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace ovrane::service {

struct HttpRequest {
    std::string method{};
    std::string path{};                          // the target up to its first "?"
    std::map<std::string, std::string> headers{};  // lower-cased names, trimmed values
    std::string body{};
};

// Sends one piece of a streamed body; false once the peer has gone.
using SendPiece = std::function<bool(std::string_view piece)>;

struct HttpResponse {
    std::uint16_t status = 200;
    std::vector<std::pair<std::string, std::string>> headers{};
    std::string body{};
    // A body made while it is sent (server-sent events), written after the
    // head and `body`, piece by piece as the function makes it. Such a reply
    // has no length: the connection's end ends it.
    std::function<void(const SendPiece& send)> stream{};
};

// How long a request may take to arrive and its reply to leave, and how
// many may be arriving at once.
struct HttpLimits {
    // A head longer than this, with the blank line that ends it, is refused.
    std::size_t head_limit = 65537;
    std::uint64_t body_limit = 64ull * 1024 * 1024;  // longer bodies are refused
    // A connection that sends nothing for this long is closed.
    std::chrono::milliseconds receive_idle{30000};
    // The whole request, however it trickles in.
    std::chrono::milliseconds request_deadline{60000};
    std::chrono::milliseconds send_limit{30000};  // the whole reply
    // Connections open at once, arriving, waiting or being answered; more
    // are refused with a 503 (fewer when the process may open fewer files).
    std::size_t connection_limit = 2048;
    // The bytes that requests still arriving may hold between them; past
    // it only the oldest body goes on being read until others are handed on.
    std::uint64_t arriving_bytes_limit = 256ull * 1024 * 1024;
    // The bytes all requests may hold between them, arriving, waiting for a
    // worker and being answered (service/held_bytes.hpp); a request past it
    // is answered 503.
    std::uint64_t held_bytes_limit = 384ull * 1024 * 1024;
};

// The head (everything before the first blank line), decoded and split. Nothing
// when the connection is to be closed without a reply (empty head, fewer
// than two words on the request line). The body is left empty.
std::optional<HttpRequest> parse_request_head(std::string_view head_bytes);

// "content-length" as the body length: an unsigned decimal number with at
// most one leading "+"; anything else, and overflow, counts as 0.
std::uint64_t content_length_value(std::string_view text);

// The reason phrase written after the status code.
std::string_view reason_phrase(std::uint16_t status);

// The reply's status line and headers, up to and with the blank line.
std::string response_head(const HttpResponse& response);
// The whole reply as it goes on the wire: its head, then its body.
std::string response_bytes(const HttpResponse& response);

// Writes the bytes as they are, giving up when the peer takes more than the
// send limit to take them; false then, or when the peer has gone. Makes
// nothing, so it works when memory has run out.
bool write_http_bytes(int fd, std::string_view bytes, const HttpLimits& limits);

// Writes the reply, giving up when the peer takes more than the send limit
// to take it (for a streamed body, to take any one piece); failures are
// ignored.
void write_http_response(int fd, const HttpResponse& response, const HttpLimits& limits);

// The status, one "Content-Type: application/json" header and the value as
// compact JSON.
HttpResponse make_json_response(std::uint16_t status, const nlohmann::json& value);
// The same for a value already written as its JSON text.
HttpResponse make_json_text_response(std::uint16_t status, std::string text);

}  // namespace ovrane::service

#pragma once
// One HTTP/1.1 request read from a connection and one reply written to it:
// the service speaks exactly this much HTTP (no keep-alive, no chunked
// bodies).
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

// How long a request may take to arrive and its reply to leave.
struct HttpLimits {
    std::size_t head_limit = 65537;                  // a head this long without its end is refused
    std::uint64_t body_limit = 64ull * 1024 * 1024;  // longer announced bodies are refused
    std::chrono::milliseconds receive_idle{30000};   // per receive
    // The whole request, however it trickles in: a client sending a byte now
    // and then cannot hold a worker for longer than this.
    std::chrono::milliseconds request_deadline{60000};
    std::chrono::milliseconds send_limit{30000};  // the whole reply
};

// The head (everything before the first blank line), decoded and split. Nothing
// when the connection is to be closed without a reply (empty head, fewer
// than two words on the request line). The body is left empty.
std::optional<HttpRequest> parse_request_head(std::string_view head_bytes);

// "content-length" as the body length: an unsigned decimal number with at
// most one leading "+"; anything else, and overflow, counts as 0.
std::uint64_t content_length_value(std::string_view text);

// Reads one request from a connected socket. Nothing when the connection is
// to be closed without a reply.
std::optional<HttpRequest> read_http_request(int fd, const HttpLimits& limits);

// The reason phrase written after the status code.
std::string_view reason_phrase(std::uint16_t status);

// The reply's status line and headers, up to and with the blank line.
std::string response_head(const HttpResponse& response);
// The whole reply as it goes on the wire: its head, then its body.
std::string response_bytes(const HttpResponse& response);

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

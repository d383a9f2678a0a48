/*
 * Turns the bytes of a request's head into an HttpRequest, and an HttpResponse into bytes on a
 * connected socket. Parsing decodes the head first, then splits it with views into that decoded
 * copy and copies out what the request keeps. On the way back, the JSON makers fill in a response,
 * response_head writes its status line and headers, and everything sent passes through send_all,
 * which alone touches the socket. The functions share no state between calls, and none of them
 * closes the descriptor.
 */
#include "service/http.hpp"

#include <cerrno>

#include <poll.h>
#include <sys/socket.h>

#include <fmt/format.h>

#include "foundation/unicode.hpp"
#include "mcp/json_text.hpp"

namespace ovrane::service {

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::string_view kBlank = " \t\r\n\f\v";

std::string_view trim(std::string_view text) {
    const auto first = text.find_first_not_of(kBlank);
    if (first == std::string_view::npos) return {};
    // The text has a non-blank character here, so the second search can't fail.
    return text.substr(first, text.find_last_not_of(kBlank) - first + 1);
}

// The line without a carriage return at its end.
std::string_view chomp(std::string_view line) {
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    return line;
}

}  // namespace

std::uint64_t content_length_value(std::string_view text) {
    // Only one sign is dropped: "+12" gives 12, while "++12" meets a non-digit below and gives 0.
    if (text.starts_with('+')) text.remove_prefix(1);
    if (text.empty()) return 0;
    std::uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return 0;
        const std::uint64_t digit = static_cast<std::uint64_t>(c - '0');
        // Tested before multiplying, since unsigned arithmetic would wrap silently. With
        // 1844674407370955161 read so far, a next digit 5 just reaches UINT64_MAX and a 6 gives 0.
        if (value > (UINT64_MAX - digit) / 10) return 0;
        value = value * 10 + digit;
    }
    return value;
}

std::optional<HttpRequest> parse_request_head(std::string_view head_bytes) {
    // Owns the text that every view below points into, so it must outlive them.
    const std::string head = foundation::utf8_lossy(head_bytes);
    if (head.empty()) return std::nullopt;
    const std::string_view text(head);
    const auto first_break = text.find('\n');
    const std::string_view request_line = chomp(text.substr(0, first_break));

    std::vector<std::string_view> words;
    // Stops after the method and the target; whatever follows them, such as the HTTP version, is
    // not looked at.
    for (std::size_t pos = 0; words.size() < 2;) {
        const auto start = request_line.find_first_not_of(kBlank, pos);
        if (start == std::string_view::npos) break;
        const auto end = request_line.find_first_of(kBlank, start);
        words.push_back(request_line.substr(start, end == std::string_view::npos ? end : end - start));
        if (end == std::string_view::npos) break;
        pos = end;
    }
    if (words.size() < 2) return std::nullopt;

    HttpRequest request;
    request.method = std::string(words[0]);
    request.path = std::string(words[1].substr(0, words[1].find('?')));
    if (first_break == std::string_view::npos) return request;
    std::string_view rest = text.substr(first_break + 1);
    while (!rest.empty()) {
        const auto line_end = rest.find('\n');
        const std::string_view line = chomp(rest.substr(0, line_end));
        rest = line_end == std::string_view::npos ? std::string_view() : rest.substr(line_end + 1);
        const auto colon = line.find(':');
        // Skips lines without a colon, blank ones included, rather than refusing the request.
        if (colon == std::string_view::npos) continue;
        // Splits at the first colon, so "Host: localhost:80" is stored as "host" with
        // "localhost:80". A repeated name keeps its last value.
        request.headers[foundation::ascii_lowered(trim(line.substr(0, colon)))] = std::string(trim(line.substr(colon + 1)));
    }
    return request;
}

std::string_view reason_phrase(std::uint16_t status) {
    switch (status) {
        case 200: return "OK";
        case 202: return "Accepted";
        case 204: return "No Content";
        case 400: return "Bad Request";
        case 403: return "Forbidden";
        case 404: return "Not Found";
        case 405: return "Method Not Allowed";
        // Codes not listed, 503 among them, go out with this phrase.
        default: return "Error";
    }
}

std::string response_head(const HttpResponse& response) {
    std::string out = fmt::format("HTTP/1.1 {} {}\r\n", response.status, reason_phrase(response.status));
    if (!response.stream) out += fmt::format("Content-Length: {}\r\n", response.body.size());
    out += "Connection: close\r\n";
    for (const auto& [name, value] : response.headers) out += fmt::format("{}: {}\r\n", name, value);
    out += "\r\n";
    return out;
}

// A streamed part is not included; only write_http_response runs the stream.
std::string response_bytes(const HttpResponse& response) { return response_head(response) + response.body; }

namespace {

// Sends all the bytes unless the peer takes more than the send limit to take
// them or has gone; false then.
bool send_all(int fd, std::string_view left, const HttpLimits& limits) {
    // Fixed once per call, so partial sends don't extend the time.
    const auto deadline = Clock::now() + limits.send_limit;
    while (!left.empty()) {
        // MSG_NOSIGNAL turns a closed peer into an error instead of a SIGPIPE that could end the
        // process; MSG_DONTWAIT leaves the waiting to poll, which has a time limit.
        const ssize_t n = ::send(fd, left.data(), left.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            left.remove_prefix(static_cast<std::size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return false;
        // Reached when the socket took nothing. Less than a whole millisecond left rounds down to
        // 0 and counts as run out.
        const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (wait.count() <= 0) return false;
        pollfd p{fd, POLLOUT, 0};
        // A timeout or an interrupted wait isn't a failure here: the loop tries to send once more,
        // then checks the deadline.
        if (::poll(&p, 1, static_cast<int>(wait.count())) < 0 && errno != EINTR) return false;
    }
    return true;
}

}  // namespace

bool write_http_bytes(int fd, std::string_view bytes, const HttpLimits& limits) { return send_all(fd, bytes, limits); }

void write_http_response(int fd, const HttpResponse& response, const HttpLimits& limits) {
    // The body goes after the head as it is: an agent's answer may be as
    // large as a whole project, and is not copied for the sending.
    bool open = send_all(fd, response_head(response), limits) && send_all(fd, response.body, limits);
    if (!response.stream) return;
    // The stream is made to its end even when nobody reads it any longer:
    // its maker decides what a lost reader means.
    response.stream([&](std::string_view piece) {
        // After one failed send, later pieces are dropped untried, so nothing follows a piece that
        // was cut off.
        open = open && send_all(fd, piece, limits);
        return open;
    });
}

HttpResponse make_json_response(std::uint16_t status, const nlohmann::json& value) {
    return make_json_text_response(status, mcp::write_json_compact(value));
}

HttpResponse make_json_text_response(std::uint16_t status, std::string text) {
    return HttpResponse{status, {{"Content-Type", "application/json"}}, std::move(text)};
}

}  // namespace ovrane::service

#pragma once
// A raw HTTP client for the service tests: one request written as bytes on a
// fresh loopback connection, the reply read to its end and split up.
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "cli/running_support.hpp"
#include "platform/fd.hpp"

namespace ovrane::test {

// Where a `serve --port 0` listens, read from the line it first writes on
// standard error: "Ovrane service ready at http://127.0.0.1:PORT/mcp".
struct ServedAt {
    std::string endpoint;
    std::uint16_t port = 0;
};

inline std::optional<ServedAt> served_at(const std::string& err) {
    const std::string_view ready = "Ovrane service ready at ";
    const std::string_view host = "http://127.0.0.1:";
    const auto line_end = err.find('\n');
    if (!err.starts_with(ready) || line_end == std::string::npos) return std::nullopt;
    ServedAt at;
    at.endpoint = err.substr(ready.size(), line_end - ready.size());
    if (!at.endpoint.starts_with(host)) return std::nullopt;
    const int port = std::atoi(at.endpoint.c_str() + host.size());
    if (port <= 0 || port > 65535) return std::nullopt;
    at.port = static_cast<std::uint16_t>(port);
    return at;
}

struct RawReply {
    std::string bytes{};  // everything the server sent before it closed
    int status = 0;       // 0 when nothing came
    std::string status_line{};
    std::map<std::string, std::string> headers{};  // as sent, names unchanged
    std::string body{};
};

inline platform::Fd connect_to(std::uint16_t port) {
    platform::Fd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) fd.reset();
    return fd;
}

inline bool send_bytes(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// Reads until the server closes; the limit only ends a hang.
inline std::string read_to_close(int fd, std::chrono::seconds limit = std::chrono::seconds(120)) {
    std::string bytes;
    const auto end = std::chrono::steady_clock::now() + limit;
    char chunk[16384];
    while (std::chrono::steady_clock::now() < end) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 1000) <= 0) continue;
        const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        bytes.append(chunk, static_cast<std::size_t>(n));
    }
    return bytes;
}

inline RawReply split_reply(std::string bytes) {
    RawReply reply;
    reply.bytes = std::move(bytes);
    const auto head_end = reply.bytes.find("\r\n\r\n");
    if (head_end == std::string::npos) return reply;
    std::string_view head(reply.bytes.data(), head_end);
    const auto line_end = head.find("\r\n");
    reply.status_line = std::string(head.substr(0, line_end));
    if (reply.status_line.size() >= 12) reply.status = std::stoi(reply.status_line.substr(9, 3));
    std::string_view rest = line_end == std::string_view::npos ? std::string_view() : head.substr(line_end + 2);
    while (!rest.empty()) {
        const auto next = rest.find("\r\n");
        const std::string_view line = rest.substr(0, next);
        if (const auto colon = line.find(": "); colon != std::string_view::npos)
            reply.headers[std::string(line.substr(0, colon))] = std::string(line.substr(colon + 2));
        rest = next == std::string_view::npos ? std::string_view() : rest.substr(next + 2);
    }
    reply.body = reply.bytes.substr(head_end + 4);
    return reply;
}

// Sends the bytes, ends the sending side and reads the whole reply.
inline RawReply http_exchange(std::uint16_t port, std::string_view request) {
    platform::Fd fd = connect_to(port);
    if (!fd) return {};
    send_bytes(fd.get(), request);
    ::shutdown(fd.get(), SHUT_WR);
    return split_reply(read_to_close(fd.get()));
}

inline std::string http_request(std::string_view method, std::string_view path, std::string_view body = {},
                                std::string_view extra_headers = {}) {
    std::string text = std::string(method) + " " + std::string(path) + " HTTP/1.1\r\nHost: 127.0.0.1\r\n";
    text += extra_headers;
    if (!body.empty() || method == "POST") text += "Content-Length: " + std::to_string(body.size()) + "\r\n";
    text += "\r\n";
    text += body;
    return text;
}

// `ovrane serve --port 0` started in `dir`, once it has said where it
// listens; a failure is reported to the test.
struct Service {
    RunningOvrane process;
    ServedAt at;
};
inline std::optional<Service> serve(const std::filesystem::path& dir) {
    auto served = start_ovrane({"serve", "--port", "0"}, dir);
    if (!served) return std::nullopt;
    if (!served->wait_for_err("\n")) {
        ADD_FAILURE() << "the service never said it was ready: " << served->err;
        return std::nullopt;
    }
    const auto at = served_at(served->err);
    if (!at) {
        ADD_FAILURE() << "the service said no address: " << served->err;
        return std::nullopt;
    }
    return Service{std::move(*served), *at};
}

// Asks the service to end, as its owner would, and checks it ends cleanly.
inline void shut_down(Service& service) {
    EXPECT_EQ(http_exchange(service.at.port, http_request("POST", "/shutdown")).status, 200);
    EXPECT_EQ(service.process.finish(), platform::ExitStatus{platform::Exited{0}}) << service.process.err;
}

}  // namespace ovrane::test

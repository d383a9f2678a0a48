#pragma once
// A raw HTTP client for the service tests: one request written as bytes on a
// fresh loopback connection, the reply read to its end and split up.
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fmt/format.h>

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

inline std::uint16_t local_port_of(int fd) {
    sockaddr_in address{};
    socklen_t length = sizeof address;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) return 0;
    return ntohs(address.sin_port);
}

// What a TCP connection on 127.0.0.1 has queued, from /proc/net/tcp: the
// bytes its `local` end sent and the other has not yet acknowledged, those
// that arrived and its program has not yet read, and whether it is still
// established. Nothing when no such connection is listed.
struct TcpQueues {
    std::uint64_t unacknowledged = 0;
    std::uint64_t unread = 0;
    bool established = false;  // neither end has closed
};
inline std::optional<TcpQueues> tcp_queues(std::uint16_t local, std::uint16_t remote) {
    std::ifstream table("/proc/net/tcp");
    const std::string local_address = fmt::format("0100007F:{:04X}", local);
    const std::string remote_address = fmt::format("0100007F:{:04X}", remote);
    for (std::string line; std::getline(table, line);) {
        std::istringstream fields(line);
        std::string slot, from, to, state, queues;
        if (!(fields >> slot >> from >> to >> state >> queues) || from != local_address || to != remote_address)
            continue;
        const auto colon = queues.find(':');
        if (colon == std::string::npos) continue;
        return TcpQueues{std::stoull(queues.substr(0, colon), nullptr, 16),
                         std::stoull(queues.substr(colon + 1), nullptr, 16), state == "01"};
    }
    return std::nullopt;
}

// Waits until the service on `port` has read everything the client sent on
// `fd` (or has closed its end): the bytes reached it and none wait unread.
// False at the limit.
inline bool wait_until_read(int fd, std::uint16_t port, std::chrono::seconds limit = std::chrono::seconds(20)) {
    const std::uint16_t client = local_port_of(fd);
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        const auto sent = tcp_queues(client, port);
        const auto received = tcp_queues(port, client);
        if ((!sent || sent->unacknowledged == 0) && (!received || received->unread == 0)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

// The bytes sent in two writes, the second only once the service has read
// the first, so that it reads them in (at least) two pieces; then the
// sending side is ended and the whole reply read.
inline RawReply http_exchange_split(std::uint16_t port, std::string_view request, std::size_t cut) {
    platform::Fd fd = connect_to(port);
    if (!fd) return {};
    send_bytes(fd.get(), request.substr(0, cut));
    if (!wait_until_read(fd.get(), port)) return {};
    send_bytes(fd.get(), request.substr(cut));
    ::shutdown(fd.get(), SHUT_WR);
    return split_reply(read_to_close(fd.get()));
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

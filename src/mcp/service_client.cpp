/*
 * Talks to the local service over a short-lived HTTP connection on the loopback address. A request
 * connects with a time limit, sends one message without a body, reads until the other side closes,
 * and hands back what follows the headers. The health probe builds on that and accepts only a JSON
 * object that names this program. The port lookup trusts the process's own SERVING_PORT first and
 * probes the configured port only when that is 0.
 */
#include "mcp/service_client.hpp"

#include <cerrno>
#include <chrono>
#include <thread>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <fmt/format.h>

#include "foundation/unicode.hpp"
#include "mcp/json_text.hpp"
#include "mcp/service_port.hpp"
#include "platform/fd.hpp"
#include "platform/os_error.hpp"

namespace ovrane::mcp {

namespace {

constexpr int kConnectLimitMs = 400;

// A connected socket to 127.0.0.1:port in blocking mode, or the system's text.
std::expected<platform::Fd, std::string> connect_loopback(std::uint16_t port) {
    // Opened non-blocking so that connect returns at once and poll can bound the wait.
    platform::Fd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!fd) return std::unexpected(platform::os_error_text(errno));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        if (errno != EINPROGRESS) return std::unexpected(platform::os_error_text(errno));
        pollfd p{fd.get(), POLLOUT, 0};
        int ready;
        do ready = ::poll(&p, 1, kConnectLimitMs);
        while (ready < 0 && errno == EINTR);
        if (ready == 0) return std::unexpected(platform::os_error_text(ETIMEDOUT));
        // poll reports a failed connection as ready too, so SO_ERROR has to tell success from
        // failure.
        int error = 0;
        socklen_t length = sizeof error;
        if (ready < 0) error = errno;
        else if (::getsockopt(fd.get(), SOL_SOCKET, SO_ERROR, &error, &length) != 0) error = errno;
        if (error != 0) return std::unexpected(platform::os_error_text(error));
    }
    // Back to blocking: the socket timeouts set by the caller have no effect on a non-blocking
    // socket.
    const int flags = ::fcntl(fd.get(), F_GETFL);
    ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK);
    return fd;
}

}  // namespace

std::string service_endpoint(std::uint16_t port) { return fmt::format("http://127.0.0.1:{}/mcp", port); }

std::expected<std::string, std::string> send_service_request(std::uint16_t port, std::string_view method,
                                                             std::string_view path, int timeout_secs) {
    auto fd = connect_loopback(port);
    if (!fd) return std::unexpected(fd.error());
    // timeout_secs should be above 0, because a zero timeval means no timeout at all.
    timeval limit{timeout_secs, 0};
    ::setsockopt(fd->get(), SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    ::setsockopt(fd->get(), SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    // "Connection: close" asks the server to end the stream after its reply, which is how the loop
    // below knows it has everything.
    const std::string request = fmt::format(
        "{} {} HTTP/1.1\r\nHost: 127.0.0.1:{}\r\nContent-Length: 0\r\nConnection: close\r\n\r\n", method, path, port);
    if (auto sent = platform::write_all(fd->get(), request); !sent) return std::unexpected(sent.error());

    const auto sent_at = std::chrono::steady_clock::now();
    std::string reply;
    char chunk[4096];
    for (;;) {
        const ssize_t n = ::recv(fd->get(), chunk, sizeof chunk, 0);
        if (n > 0) {
            reply.append(chunk, static_cast<std::size_t>(n));
            continue;
        }
        if (n == 0) break;
        if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) break;
        // With a limit of 2, a silent server makes recv return EAGAIN after about 2 seconds and
        // the loop ends; an early EINTR is retried after 10 ms. What has arrived by then is still
        // used.
        if (std::chrono::steady_clock::now() - sent_at >= std::chrono::seconds(timeout_secs)) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    const std::string text = foundation::utf8_lossy(reply);
    const auto end_of_head = text.find("\r\n\r\n");
    // A reply cut off before the blank line gives an empty body, not an error.
    return end_of_head == std::string::npos ? std::string() : text.substr(end_of_head + 4);
}

std::expected<nlohmann::json, std::string> probe_service_health(std::uint16_t port) {
    auto body = send_service_request(port, "GET", "/health", 2);
    if (!body) return std::unexpected(body.error());
    auto value = parse_json_text(*body);
    if (!value) return std::unexpected(std::string("The answer on the service port isn't JSON."));
    // The object test comes first because value() throws on other JSON types.
    if (!value->is_object() || value->value("app", nlohmann::json()) != "Ovrane")
        return std::unexpected(std::string("Something else is using the port."));
    return *value;
}

std::expected<nlohmann::json, std::string> probe_service_health() {
    return probe_service_health(get_service_port());
}

// A serving process answers from memory and never has to connect to itself.
std::optional<std::uint16_t> running_service_port() {
    if (const std::uint16_t own = SERVING_PORT.load(); own != 0) return own;
    if (probe_service_health()) return get_service_port();
    return std::nullopt;
}

}  // namespace ovrane::mcp

/*
 * Decides which loopback port the service belongs on and finds out whether this program's service
 * answers there. The port comes from the environment, with a fixed default for unusable text. A
 * probe sends a small HTTP request, cuts the headers off the reply, parses the rest as JSON and
 * checks the program name in it. The lookup of a running service needs that probe only when
 * SERVING_PORT is 0, so serve mode must set it before others ask.
 */
#include "mcp/service_port.hpp"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <thread>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "foundation/unicode.hpp"
#include "foundation/version.hpp"
#include "mcp/json_text.hpp"
#include "platform/fd.hpp"
#include "platform/os_error.hpp"

namespace ovrane::mcp {

namespace {

// Connects to 127.0.0.1:port, giving up after `limit`; the socket is left
// blocking.
std::expected<platform::Fd, std::string> connect_loopback(std::uint16_t port, std::chrono::milliseconds limit) {
    platform::Fd sock(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!sock) return std::unexpected(platform::os_error_text(errno));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(sock.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        // EINPROGRESS is the normal answer of a non-blocking connect; other errors are final.
        if (errno != EINPROGRESS) return std::unexpected(platform::os_error_text(errno));
        pollfd waiting{sock.get(), POLLOUT, 0};
        int ready;
        do {
            ready = ::poll(&waiting, 1, static_cast<int>(limit.count()));
        } while (ready < 0 && errno == EINTR);
        if (ready < 0) return std::unexpected(platform::os_error_text(errno));
        if (ready == 0) return std::unexpected(platform::os_error_text(ETIMEDOUT));
        int error = 0;
        socklen_t size = sizeof error;
        // Being writable only means the attempt has ended; SO_ERROR holds how it ended.
        if (::getsockopt(sock.get(), SOL_SOCKET, SO_ERROR, &error, &size) != 0)
            return std::unexpected(platform::os_error_text(errno));
        if (error != 0) return std::unexpected(platform::os_error_text(error));
    }
    // Without this, recv would return EAGAIN at once and SO_RCVTIMEO would not count.
    int flags = ::fcntl(sock.get(), F_GETFL);
    ::fcntl(sock.get(), F_SETFL, flags & ~O_NONBLOCK);
    return sock;
}

}  // namespace

// "+8080" gives 8080 and "00080" gives 80, while "", "+", "++1", "-1" and " 80" give nothing.
std::optional<std::uint16_t> parse_port_number(std::string_view text) {
    if (text.starts_with('+')) text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    std::uint32_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<std::uint32_t>(c - '0');
        // Checked after each digit, so value never exceeds 655359 and can't overflow however long
        // the text is. "65536" passes as 6553, then fails on its last digit.
        if (value > 65535) return std::nullopt;
    }
    return static_cast<std::uint16_t>(value);
}

// Reads the environment on each call. "70000" falls back to the default, but "0" is a valid parse
// and is returned as 0.
std::uint16_t get_service_port() {
    const char* value = std::getenv("OVRANE_PORT");
    if (!value) return kDefaultServicePort;
    return parse_port_number(value).value_or(kDefaultServicePort);
}

std::expected<std::string, std::string> send_service_request(std::string_view method, std::string_view path,
                                                             int timeout_secs, std::uint16_t port) {
    auto sock = connect_loopback(port, std::chrono::milliseconds(400));
    if (!sock) return std::unexpected(sock.error());
    // Must be more than 0 seconds: a zero timeval makes recv wait without limit.
    timeval receive_limit{timeout_secs, 0};
    ::setsockopt(sock->get(), SOL_SOCKET, SO_RCVTIMEO, &receive_limit, sizeof receive_limit);
    std::string request = std::string(method) + " " + std::string(path) + " HTTP/1.1\r\nHost: 127.0.0.1:" +
                          std::to_string(port) + "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
    if (auto sent = platform::write_all(sock->get(), request); !sent) return std::unexpected(sent.error());

    auto sent_at = std::chrono::steady_clock::now();
    std::string reply;
    char chunk[4096];
    for (;;) {
        ssize_t n = ::recv(sock->get(), chunk, sizeof chunk, 0);
        if (n > 0) {
            reply.append(chunk, static_cast<std::size_t>(n));
            continue;
        }
        if (n == 0) break;
        bool again = errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
        // Errors other than a timeout or a signal end the reading at once, and the bytes received
        // so far are still used. Time counts from the end of sending.
        if (!again || std::chrono::steady_clock::now() - sent_at >= std::chrono::seconds(timeout_secs)) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::string text = foundation::utf8_lossy(reply);
    std::size_t end_of_head = text.find("\r\n\r\n");
    // Without a complete head there is no body to give; the probe then fails when it parses the
    // empty text.
    if (end_of_head == std::string::npos) return std::string();
    return text.substr(end_of_head + 4);
}

std::expected<nlohmann::json, std::string> probe_service_health(std::uint16_t port) {
    auto body = send_service_request("GET", "/health", 2, port);
    if (!body) return std::unexpected(body.error());
    auto health = parse_json_with_message(*body);
    if (!health) return std::unexpected(health.error());
    bool ours = false;
    if (health->is_object()) {
        auto app = health->find("app");
        // The type is tested before get_ref, which throws when the value isn't a string. A missing
        // or differently typed "app" therefore counts as another program.
        ours = app != health->end() && app->is_string() && app->get_ref<const std::string&>() == foundation::kProgramName;
    }
    if (!ours)
        return std::unexpected(std::string("Something else is using the port."));
    // The move is needed to avoid a copy, as the object sits inside the expected and isn't moved
    // out by a plain return.
    return std::move(*health);
}

std::optional<std::uint16_t> running_service_port() {
    if (std::uint16_t own = SERVING_PORT.load(); own != 0) return own;
    // Only success matters here: a refused connection, a timeout and a foreign program all lead to
    // nothing.
    if (probe_service_health()) return get_service_port();
    return std::nullopt;
}

}  // namespace ovrane::mcp

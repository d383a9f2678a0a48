#pragma once
// Stand-ins for servers that cannot be had, on real sockets: a port on
// 127.0.0.1 that refuses every connection, a host name that never resolves,
// and a local HTTP server that answers "404 Not Found" to every request.
#include <atomic>
#include <cstdint>
#include <string>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace ovrane::test_support {

// A name under the reserved .invalid domain: no resolver ever answers it.
inline constexpr const char* kUnresolvableHost = "downloads.ovrane-test.invalid";

// A socket bound to 127.0.0.1 on a port of its own, never listening: a
// connection there is refused at once, and no other program can take the
// port while the stand-in lives.
class ClosedPort {
public:
    ClosedPort() {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        socklen_t size = sizeof address;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &size);
        port_ = ntohs(address.sin_port);
    }
    ~ClosedPort() { ::close(fd_); }
    ClosedPort(const ClosedPort&) = delete;
    ClosedPort& operator=(const ClosedPort&) = delete;

    std::uint16_t port() const { return port_; }
    // "scheme://127.0.0.1:port"
    std::string origin(const std::string& scheme = "http") const {
        return scheme + "://127.0.0.1:" + std::to_string(port_);
    }

private:
    int fd_ = -1;
    std::uint16_t port_ = 0;
};

// An HTTP server on 127.0.0.1 that answers every request with 404 and closes
// the connection; it counts the requests.
class NotFoundServer {
public:
    NotFoundServer() {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(fd_, 16);
        socklen_t size = sizeof address;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &size);
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] { serve(); });
    }
    ~NotFoundServer() {
        stop_ = true;
        thread_.join();
        ::close(fd_);
    }
    NotFoundServer(const NotFoundServer&) = delete;
    NotFoundServer& operator=(const NotFoundServer&) = delete;

    std::string origin() const { return "http://127.0.0.1:" + std::to_string(port_); }
    unsigned requests() const { return requests_.load(); }

private:
    void serve() {
        while (!stop_) {
            pollfd waiting{fd_, POLLIN, 0};
            // Wakes up now and then only to see whether it should stop.
            if (::poll(&waiting, 1, 50) <= 0) continue;
            const int client = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0) continue;
            // Reads the request head (up to its blank line) before answering.
            std::string head;
            char buffer[1024];
            while (head.find("\r\n\r\n") == std::string::npos) {
                pollfd readable{client, POLLIN, 0};
                if (::poll(&readable, 1, 2000) <= 0) break;
                const ssize_t got = ::read(client, buffer, sizeof buffer);
                if (got <= 0) break;
                head.append(buffer, static_cast<std::size_t>(got));
            }
            ++requests_;
            const std::string answer =
                "HTTP/1.1 404 Not Found\r\nContent-Type: text/plain\r\nContent-Length: 10\r\nConnection: close\r\n\r\n"
                "Not Found\n";
            (void)!::write(client, answer.data(), answer.size());
            ::close(client);
        }
    }

    int fd_ = -1;
    std::uint16_t port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<unsigned> requests_{0};
    std::thread thread_;
};

}  // namespace ovrane::test_support

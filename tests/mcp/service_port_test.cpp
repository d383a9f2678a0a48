// The client half of the local service: the configured port, the health
// probe and the running port, against real sockets on 127.0.0.1.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "mcp/service_port.hpp"
#include "platform/fd.hpp"
#include "support/test_files.hpp"

namespace {

using namespace ovrane;
using namespace ovrane::mcp;

// A null `value` becomes nullopt rather than an empty string, so a test can tell an unset variable
// from one that is set but empty. Callers keep the returned guard in a local for as long as the
// setting must hold.
test_support::EnvGuard port_env(const char* value) {
    return {"OVRANE_PORT", value ? std::optional<std::string>(value) : std::nullopt};
}

TEST(ServicePort, TheConfiguredPort) {
    struct Case {
        const char* value;
        std::uint16_t port;
    };
    // One leading plus sign is accepted and 0 is kept as 0. Everything else that isn't a whole
    // number from 0 to 65535 gives the default: 65536 becomes 47631 rather than wrapping round to
    // 0, and a leading space or trailing letter spoils the whole value.
    const Case cases[] = {{nullptr, 47631}, {"", 47631},    {"8080", 8080},   {"+8080", 8080}, {"0", 0},
                          {"65535", 65535}, {"65536", 47631}, {"-1", 47631}, {"+", 47631},   {"80a", 47631},
                          {"++80", 47631},  {" 80", 47631}};
    for (const Case& c : cases) {
        auto env = port_env(c.value);
        EXPECT_EQ(get_service_port(), c.port) << (c.value ? c.value : "(unset)");
    }
}

// An HTTP server on 127.0.0.1 that answers `connections` requests with
// `reply` and keeps the requests it received.
struct ReplyingServer {
    platform::Fd listener;
    std::uint16_t port = 0;
    std::vector<std::string> requests;
    std::thread thread;

    // The port is left at zero in `address`, so bind takes a free one from the kernel and
    // getsockname reads back which. Listening starts before the thread does, so a client may
    // connect as soon as the constructor returns.
    ReplyingServer(std::string reply, int connections) {
        listener.reset(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        EXPECT_EQ(::bind(listener.get(), reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        EXPECT_EQ(::listen(listener.get(), 4), 0);
        socklen_t size = sizeof address;
        ::getsockname(listener.get(), reinterpret_cast<sockaddr*>(&address), &size);
        port = ntohs(address.sin_port);
        // The thread holds `this`, so the server must stay where it was built until the thread is
        // joined.
        thread = std::thread([this, reply = std::move(reply), connections] {
            for (int i = 0; i < connections; ++i) {
                platform::Fd peer(::accept(listener.get(), nullptr, nullptr));
                if (!peer) return;
                std::string request;
                char chunk[1024];
                // Searches all the text so far, because the blank line that ends the headers may
                // be split between two reads.
                while (request.find("\r\n\r\n") == std::string::npos) {
                    ssize_t n = ::read(peer.get(), chunk, sizeof chunk);
                    if (n <= 0) break;
                    request.append(chunk, static_cast<std::size_t>(n));
                }
                // Stored before the reply is sent, but without a lock: a test calls finish()
                // before it looks at `requests`.
                requests.push_back(std::move(request));
                (void)platform::write_all(peer.get(), reply);
            }
        });
    }
    // Waits until every connection was answered.
    void finish() {
        // The join returns only after `connections` clients were accepted or accept failed, so
        // that number must match the requests a test makes. The joinable check lets the destructor
        // call this again after a test did.
        if (thread.joinable()) thread.join();
    }
    ~ReplyingServer() { finish(); }
};

TEST(ServicePort, TheHealthProbeRecognisesThisProgramWhateverTheStatus) {
    ReplyingServer server("HTTP/1.1 404 Not Found\r\nContent-Type: application/json\r\n\r\n"
                          R"({"app":"Ovrane","pid":12,"sessions":0})",
                          2);
    // Both calls below connect to the server, one connection each, which is why it was built for
    // two.
    auto env = port_env(std::to_string(server.port).c_str());
    auto health = probe_service_health();
    ASSERT_TRUE(health) << health.error();
    EXPECT_EQ((*health)["pid"], 12);
    EXPECT_EQ(running_service_port(), server.port);
    server.finish();
    ASSERT_EQ(server.requests.size(), 2u);
    EXPECT_EQ(server.requests[0], "GET /health HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(server.port) +
                                      "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
}

TEST(ServicePort, AnotherProgramOrNoneIsNotTheService) {
    {
        ReplyingServer server("HTTP/1.1 200 OK\r\n\r\n{\"app\":\"Other\"}", 2);
        auto env = port_env(std::to_string(server.port).c_str());
        // The status is 200 and the body is valid JSON, so the value of "app" alone decides here.
        EXPECT_EQ(probe_service_health(), std::unexpected(std::string("Something else is using the port.")));
        EXPECT_EQ(running_service_port(), std::nullopt);
    }
    {
        ReplyingServer server("HTTP/1.1 200 OK\r\n\r\nnot json", 1);
        auto env = port_env(std::to_string(server.port).c_str());
        EXPECT_FALSE(probe_service_health());
    }
    // Nothing listening: the connection is refused.
    ReplyingServer closed("", 0);
    // With zero connections the thread ends without touching the listener, so closing it here
    // leaves a port number that was just free.
    std::uint16_t port = closed.port;
    closed.listener.reset();
    auto env = port_env(std::to_string(port).c_str());
    auto refused = probe_service_health();
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "Connection refused (os error 111)");
}

TEST(ServicePort, AServingProcessKnowsItsOwnPortWithoutAsking) {
    auto env = port_env("1");  // nothing may be asked there
    SERVING_PORT = 5123;
    EXPECT_EQ(running_service_port(), 5123);
    // The global outlives this test: left at 5123, it would answer for the port in later tests of
    // the same process.
    SERVING_PORT = 0;
}

}  // namespace

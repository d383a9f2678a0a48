// Requests as they arrive over real loopback sockets: chunked bodies are
// decoded under the body limit and malformed ones refused; clients that stay
// idle, send their head slowly or trickle their body hold no worker, so
// health, initialize and ping still answer; past the connection limit a new
// connection gets a status line; a connection silent past the idle limit is
// closed and frees its place.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "service/server.hpp"
#include "service_support.hpp"
#include "support/test_files.hpp"

namespace ovrane::service {
namespace {

using json = nlohmann::json;
using namespace std::chrono_literals;

const std::string kPing = R"({"jsonrpc":"2.0","id":1,"method":"ping"})";
const std::string kPong = R"({"id":1,"jsonrpc":"2.0","result":{}})";
const std::string kMalformed = R"({"error":"The request's chunked body is malformed."})";

// The reply, waiting no longer than a service that answers at all would
// take: a service made deaf by slow clients answers only after their idle
// limit, far later.
test::RawReply exchange_within(std::uint16_t port, std::string_view request, std::chrono::seconds limit = 20s) {
    platform::Fd fd = test::connect_to(port);
    if (!fd) return {};
    test::send_bytes(fd.get(), request);
    return test::split_reply(test::read_to_close(fd.get(), limit));
}

// Whether the server closes the connection before the limit.
bool closed_by_server(int fd, std::chrono::seconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 200) <= 0) continue;
        char c;
        const ssize_t n = ::recv(fd, &c, 1, 0);
        if (n < 0 && errno == EINTR) continue;
        return n <= 0;
    }
    return false;
}

std::unique_ptr<ServiceThread> start_with(const HttpLimits& limits) {
    auto started = start_service_thread(0, limits);
    EXPECT_TRUE(started) << started.error();
    return started ? std::move(*started) : nullptr;
}

template <class Condition>
bool within(std::chrono::seconds limit, Condition condition) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

std::string chunked_head(std::string_view coding, std::string_view extra = {}) {
    return fmt::format("POST /mcp HTTP/1.1\r\nHost: 127.0.0.1\r\n{}Transfer-Encoding: {}\r\n\r\n", extra, coding);
}

std::string chunk(std::string_view data) { return fmt::format("{:x}\r\n{}\r\n", data.size(), data); }

TEST(ChunkedBodies, AreDecodedUnderTheBodyLimitAndMalformedOnesRefused) {
    HttpLimits limits;
    limits.body_limit = 4096;
    limits.receive_idle = 5000ms;
    auto service = start_with(limits);
    ASSERT_TRUE(service);
    const std::uint16_t port = service->state->port;

    struct Case {
        std::string name;
        std::string request;
        int status;        // 0: closed without a reply
        std::string body;  // exactly
    };
    const std::string head = chunked_head("chunked");
    const std::string parse_error = R"({"error":{"code":-32700,"message":"Parse error"},"id":null,"jsonrpc":"2.0"})";
    const std::string padded = kPing + "  ";  // 42 bytes: 2A
    const Case cases[] = {
        {"two chunks", head + chunk(kPing.substr(0, 10)) + chunk(kPing.substr(10)) + "0\r\n\r\n", 200, kPong},
        {"extensions and trailers",
         head + fmt::format("a;name=value;flag\r\n{}\r\n{:x} ; q=\"a b\"\r\n{}\r\n", kPing.substr(0, 10),
                            kPing.size() - 10, kPing.substr(10)) +
             "0;last\r\nX-Checksum: 1\r\nX-Other: 2\r\n\r\n",
         200, kPong},
        {"upper-case size and coding", chunked_head("Chunked") + "2A\r\n" + padded + "\r\n0\r\n\r\n", 200, kPong},
        {"a length beside the chunks is not believed",
         chunked_head("chunked", "Content-Length: 3\r\n") + chunk(kPing) + "0\r\n\r\n", 200, kPong},
        {"bytes after the last chunk are dropped", head + chunk(kPing) + "0\r\n\r\ngarbage", 200, kPong},
        {"no chunks: an empty body", head + "0\r\n\r\n", 400, parse_error},
        {"size not hexadecimal", head + "zz\r\nhello\r\n0\r\n\r\n", 400, kMalformed},
        {"size followed by junk", head + "5x\r\nhello\r\n0\r\n\r\n", 400, kMalformed},
        {"negative size", head + "-5\r\nhello\r\n0\r\n\r\n", 400, kMalformed},
        {"empty size line", head + "\r\nhello\r\n0\r\n\r\n", 400, kMalformed},
        {"data longer than its size", head + "3\r\nhello\r\n0\r\n\r\n", 400, kMalformed},
        {"size beyond 64 bits", head + "10000000000000000\r\nhello\r\n0\r\n\r\n", 400, kMalformed},
        {"ends before its last chunk", head + chunk(kPing), 400, kMalformed},
        {"ends before its trailers end", head + chunk(kPing) + "0\r\nX-Checksum: 1\r\n", 400, kMalformed},
        {"chunked twice", chunked_head("chunked, chunked") + chunk(kPing) + "0\r\n\r\n", 400, kMalformed},
        {"a coding not understood", chunked_head("gzip") + chunk(kPing) + "0\r\n\r\n", 501,
         R"({"error":"Only the chunked transfer coding is understood."})"},
        // Over the limit: as a body announced too long, closed unanswered.
        {"chunks adding up past the limit", head + chunk(std::string(3000, ' ')) + chunk(std::string(3000, ' ')) +
                                                "0\r\n\r\n", 0, ""},
        {"one chunk announced past the limit", head + "1001\r\n" + std::string(100, ' '), 0, ""},
        {"a length announced past the limit", "POST /mcp HTTP/1.1\r\nContent-Length: 4097\r\n\r\n[]", 0, ""},
        {"a body at the limit", head + chunk(kPing + std::string(4096 - kPing.size(), ' ')) + "0\r\n\r\n", 200, kPong},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto reply = test::http_exchange(port, c.request);
        EXPECT_EQ(reply.status, c.status) << reply.bytes;
        EXPECT_EQ(reply.body, c.body);
        if (c.status == 0) {
            EXPECT_EQ(reply.bytes, "");
        }
    }
    // Nothing was left half read on a worker.
    EXPECT_EQ(exchange_within(port, test::http_request("GET", "/health")).status, 200);
}

TEST(ArrivingRequests, IdleSlowAndTricklingClientsLeaveHealthInitializeAndPingAnswered) {
    auto service = test::serve(test_support::scratch_dir("arriving-idle"));
    ASSERT_TRUE(service);
    const std::uint16_t port = service->at.port;

    // Far more than the six workers: connected and silent, a head begun and
    // left, a body begun and left.
    std::vector<platform::Fd> idle;
    for (int i = 0; i < 60; ++i) idle.push_back(test::connect_to(port));
    std::vector<platform::Fd> slow_heads;
    for (int i = 0; i < 30; ++i) {
        slow_heads.push_back(test::connect_to(port));
        ASSERT_TRUE(test::send_bytes(slow_heads.back().get(), "GET /health HTTP/1.1\r\nHo"));
    }
    const std::string body = kPing + std::string(200 - kPing.size(), ' ');
    platform::Fd trickle = test::connect_to(port);
    ASSERT_TRUE(test::send_bytes(trickle.get(), "POST /mcp HTTP/1.1\r\nContent-Length: 200\r\n\r\n" + body.substr(0, 10)));
    for (const auto& fd : idle) ASSERT_TRUE(fd);

    EXPECT_EQ(exchange_within(port, test::http_request("GET", "/health")).status, 200);
    const auto init = exchange_within(
        port, test::http_request("POST", "/mcp", R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{}})"));
    ASSERT_EQ(init.status, 200) << init.bytes;
    const std::string session = init.headers.at("Mcp-Session-Id");
    const auto pong = exchange_within(port, test::http_request("POST", "/mcp", kPing, "Mcp-Session-Id: " + session + "\r\n"));
    EXPECT_EQ(pong.status, 200) << pong.bytes;
    EXPECT_EQ(pong.body, kPong);

    // The slow ones are answered too once they finish.
    ASSERT_TRUE(test::send_bytes(trickle.get(), body.substr(10)));
    const auto trickled = test::split_reply(test::read_to_close(trickle.get(), 20s));
    EXPECT_EQ(trickled.status, 200) << trickled.bytes;
    EXPECT_EQ(trickled.body, kPong);
    ASSERT_TRUE(test::send_bytes(slow_heads.front().get(), "st: 127.0.0.1\r\n\r\n"));
    EXPECT_EQ(test::split_reply(test::read_to_close(slow_heads.front().get(), 20s)).status, 200);

    test::shut_down(*service);
}

// Bodies past the bytes that arriving requests may hold between them wait
// their turn rather than fail: the oldest is read on, then the next.
TEST(ArrivingRequests, BodiesBeyondTheBytesHeldAtOnceWaitTheirTurn) {
    HttpLimits limits;
    limits.arriving_bytes_limit = 1000;
    auto service = start_with(limits);
    ASSERT_TRUE(service);
    const std::uint16_t port = service->state->port;

    const std::string body = kPing + std::string(3000 - kPing.size(), ' ');
    const std::string head = "POST /mcp HTTP/1.1\r\nContent-Length: 3000\r\n\r\n";
    platform::Fd older = test::connect_to(port);
    ASSERT_TRUE(test::send_bytes(older.get(), head + body.substr(0, 1500)));
    ASSERT_TRUE(test::wait_until_read(older.get(), port));
    platform::Fd newer = test::connect_to(port);
    ASSERT_TRUE(test::send_bytes(newer.get(), head + body.substr(0, 1500)));
    ASSERT_TRUE(test::wait_until_read(newer.get(), port));
    // The newer sends the rest first, while the older still holds more than
    // the limit: it is not read, even once the service has answered a request
    // that came after it. Then both are answered.
    ASSERT_TRUE(test::send_bytes(newer.get(), body.substr(1500)));
    const std::uint16_t newer_port = test::local_port_of(newer.get());
    ASSERT_TRUE(within(20s, [&] {
        const auto sent = test::tcp_queues(newer_port, port);
        return sent && sent->unacknowledged == 0;
    }));
    EXPECT_EQ(exchange_within(port, test::http_request("GET", "/health")).status, 200);
    const auto waiting = test::tcp_queues(port, newer_port);
    ASSERT_TRUE(waiting);
    EXPECT_GE(waiting->unread, 1500u) << "the newer body was read past the limit";
    ASSERT_TRUE(test::send_bytes(older.get(), body.substr(1500)));
    for (const platform::Fd* fd : {&newer, &older}) {
        const auto reply = test::split_reply(test::read_to_close(fd->get(), 20s));
        EXPECT_EQ(reply.status, 200) << reply.bytes;
        EXPECT_EQ(reply.body, kPong);
    }
}

TEST(ArrivingRequests, PastTheConnectionLimitANewConnectionGetsAStatusLine) {
    HttpLimits limits;
    limits.connection_limit = 8;
    auto service = start_with(limits);
    ASSERT_TRUE(service);
    const std::uint16_t port = service->state->port;
    const auto open = [&] { return service->state->open_connections->load(); };

    std::vector<platform::Fd> idle;
    for (int i = 0; i < 8; ++i) idle.push_back(test::connect_to(port));
    ASSERT_TRUE(within(20s, [&] { return open() == 8; })) << open();

    for (const std::string& request : {std::string(), test::http_request("GET", "/health")}) {
        const auto refused = exchange_within(port, request);
        EXPECT_EQ(refused.status_line, "HTTP/1.1 503 Error") << refused.bytes;
        EXPECT_EQ(refused.body, R"({"error":"The service has too many open connections. Try again."})");
    }
    EXPECT_EQ(open(), 8u);

    // A place freed is taken again.
    idle.pop_back();
    ASSERT_TRUE(within(20s, [&] { return open() < 8; })) << open();
    EXPECT_EQ(exchange_within(port, test::http_request("GET", "/health")).status, 200);
}

TEST(ArrivingRequests, AConnectionSilentPastTheIdleLimitIsClosedAndFreesItsPlace) {
    HttpLimits limits;
    limits.receive_idle = 1000ms;
    limits.connection_limit = 2;
    auto service = start_with(limits);
    ASSERT_TRUE(service);
    const std::uint16_t port = service->state->port;

    platform::Fd silent = test::connect_to(port);
    platform::Fd half_head = test::connect_to(port);
    ASSERT_TRUE(test::send_bytes(half_head.get(), "GET /health HTTP/1.1\r\n"));
    EXPECT_TRUE(closed_by_server(silent.get(), 20s));
    EXPECT_TRUE(closed_by_server(half_head.get(), 20s));
    ASSERT_TRUE(within(20s, [&] { return service->state->open_connections->load() == 0; }));
    // Both places are free again: neither new connection is refused.
    platform::Fd first = test::connect_to(port);
    ASSERT_TRUE(test::send_bytes(first.get(), test::http_request("GET", "/health")));
    EXPECT_EQ(exchange_within(port, test::http_request("GET", "/health")).status, 200);
    EXPECT_EQ(test::split_reply(test::read_to_close(first.get(), 20s)).status, 200);
}

// A client that stops reading a long answer holds its worker no longer than
// the send limit: the service gives up on it and closes the connection
// before the answer is all sent.
TEST(ArrivingRequests, AClientThatStopsReadingIsLeftAtTheSendLimit) {
    HttpLimits limits;
    limits.send_limit = 500ms;
    auto service = start_with(limits);
    ASSERT_TRUE(service);
    const std::uint16_t port = service->state->port;

    // Far more than the socket buffers of both ends take.
    std::string batch = "[";
    for (int i = 0; i < 400; ++i)
        batch += fmt::format(R"({}{{"jsonrpc":"2.0","id":{},"method":"tools/list"}})", i == 0 ? "" : ",", i);
    batch += "]";
    platform::Fd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    const int small = 4096;
    ::setsockopt(fd.get(), SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ASSERT_TRUE(test::send_bytes(fd.get(), test::http_request("POST", "/mcp", batch)));
    const std::uint16_t client = test::local_port_of(fd.get());
    EXPECT_TRUE(within(20s, [&] {
        const auto served = test::tcp_queues(port, client);
        return served && !served->established;
    })) << "the service still waits on a client that doesn't read";

    const auto reply = test::split_reply(test::read_to_close(fd.get(), 20s));
    EXPECT_EQ(reply.status, 200);
    ASSERT_TRUE(reply.headers.contains("Content-Length"));
    EXPECT_LT(reply.body.size(), std::stoull(reply.headers.at("Content-Length")));
    EXPECT_EQ(exchange_within(port, test::http_request("GET", "/health")).status, 200);
}

}  // namespace
}  // namespace ovrane::service

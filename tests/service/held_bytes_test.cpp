// The bound on the bytes the service holds for requests, with a bound small
// enough to reach with a few kilobytes, over real loopback sockets: a body
// past it (announced, grown in chunks, or beside another still arriving) and
// a message that would parse into more than the room left are answered 503
// with a JSON error, while /health answers; what fits is served, and every
// byte counted is given back once its request is answered.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include <fmt/format.h>

#include "service/server.hpp"
#include "service_support.hpp"

namespace ovrane::service {
namespace {

using namespace std::chrono_literals;

const std::string kPing = R"({"jsonrpc":"2.0","id":1,"method":"ping"})";
const std::string kPong = R"({"id":1,"jsonrpc":"2.0","result":{}})";
const std::string kNoRoom = R"({"error":"The service has no room for this request now. Try again."})";

// A ping padded with blanks to `size` bytes.
std::string ping_of(std::size_t size) { return kPing + std::string(size - kPing.size(), ' '); }

std::string chunk(std::string_view data) { return fmt::format("{:x}\r\n{}\r\n", data.size(), data); }

template <class Condition>
bool within(std::chrono::seconds limit, Condition condition) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

TEST(HeldBytesBound, RequestsPastItAreAnswered503WhileWhatFitsIsServed) {
    HttpLimits limits;
    limits.held_bytes_limit = 16384;
    limits.receive_idle = 20000ms;
    auto started = start_service_thread(0, limits);
    ASSERT_TRUE(started) << started.error();
    ServiceThread& service = **started;
    const std::uint16_t port = service.state->port;
    const auto post = [&](const std::string& body) {
        return test::http_exchange(port, test::http_request("POST", "/mcp", body));
    };
    const auto expect_no_room = [](const test::RawReply& reply) {
        EXPECT_EQ(reply.status_line, "HTTP/1.1 503 Error") << reply.bytes.substr(0, 300);
        EXPECT_EQ(reply.headers.at("Content-Type"), "application/json");
        EXPECT_EQ(reply.body, kNoRoom);
    };
    const std::string chunked_head = "POST /mcp HTTP/1.1\r\nHost: 127.0.0.1\r\nTransfer-Encoding: chunked\r\n\r\n";

    // Refused as soon as the bound is passed, before the body has all come:
    // the client, still sending, is answered, and the service goes on
    // reading (and dropping) what it sends rather than resetting it.
    const auto answered_while_sending = [&](const std::string& begun) {
        platform::Fd fd = test::connect_to(port);
        EXPECT_TRUE(test::send_bytes(fd.get(), begun));
        const auto reply = test::split_reply(test::read_to_close(fd.get(), 20s));
        EXPECT_TRUE(test::send_bytes(fd.get(), std::string(100, ' ')));
        EXPECT_TRUE(test::wait_until_read(fd.get(), port));
        EXPECT_TRUE(test::tcp_queues(port, test::local_port_of(fd.get()))) << "reset a client still sending";
        return reply;
    };
    {
        SCOPED_TRACE("a body that fits, and one announced past the bound");
        EXPECT_EQ(post(ping_of(3000)).body, kPong);
        expect_no_room(answered_while_sending(fmt::format("POST /mcp HTTP/1.1\r\nContent-Length: {}\r\n\r\n{}", 20000, kPing)));
    }
    {
        SCOPED_TRACE("chunks that grow past the bound");
        const std::string first = ping_of(5000);
        const std::string more(5000, ' ');
        EXPECT_EQ(test::http_exchange(port, chunked_head + chunk(first) + chunk(more) + "0\r\n\r\n").body, kPong);
        expect_no_room(answered_while_sending(chunked_head + chunk(first) + chunk(more) + chunk(more)));
    }
    {
        SCOPED_TRACE("a message that would parse into more than the room");
        // Its body fits, but a hundred messages parse into far more.
        std::string batch = "[" + kPing;
        for (int i = 1; i < 100; ++i) batch += "," + kPing;
        batch += "]";
        expect_no_room(post(batch));
    }
    {
        SCOPED_TRACE("a body beside another still arriving");
        const std::string body = ping_of(10000);
        platform::Fd older = test::connect_to(port);
        ASSERT_TRUE(test::send_bytes(older.get(), "POST /mcp HTTP/1.1\r\nContent-Length: 10000\r\n\r\n" + body.substr(0, 100)));
        ASSERT_TRUE(test::wait_until_read(older.get(), port));
        expect_no_room(post(ping_of(7000)));
        EXPECT_EQ(test::http_exchange(port, test::http_request("GET", "/health")).status, 200);
        ASSERT_TRUE(test::send_bytes(older.get(), body.substr(100)));
        const auto reply = test::split_reply(test::read_to_close(older.get(), 20s));
        EXPECT_EQ(reply.body, kPong) << reply.bytes;
        // Its bytes were given back: the other fits now.
        EXPECT_EQ(post(ping_of(7000)).body, kPong);
    }
    EXPECT_TRUE(within(20s, [&] { return service.state->held_bytes->load() == 0; })) << service.state->held_bytes->load();
}

// However a request ends (answered, refused, cut short, malformed, or left by
// a client that went away), its share of the bound is given back.
TEST(HeldBytesBound, EveryByteCountedIsGivenBack) {
    HttpLimits limits;
    limits.held_bytes_limit = 1 << 20;
    auto started = start_service_thread(0, limits);
    ASSERT_TRUE(started) << started.error();
    ServiceThread& service = **started;
    const std::uint16_t port = service.state->port;
    // Served, refused, cut short, malformed, and left by a client that went.
    EXPECT_EQ(test::http_exchange(port, test::http_request("POST", "/mcp", ping_of(100000))).status, 200);
    EXPECT_EQ(test::http_exchange(port, test::http_request("POST", "/mcp", ping_of(1100000))).status, 503);
    EXPECT_EQ(test::http_exchange(port, "POST /mcp HTTP/1.1\r\nContent-Length: 5000\r\n\r\n{").status, 400);
    EXPECT_EQ(test::http_exchange(port, "POST /mcp HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nabcdeXY").status,
              400);
    {
        platform::Fd gone = test::connect_to(port);
        ASSERT_TRUE(test::send_bytes(gone.get(), "POST /mcp HTTP/1.1\r\nContent-Length: 5000\r\n\r\n{"));
        ASSERT_TRUE(test::wait_until_read(gone.get(), port));
    }
    EXPECT_EQ(test::http_exchange(port, test::http_request("GET", "/health")).status, 200);
    EXPECT_TRUE(within(20s, [&] { return service.state->held_bytes->load() == 0; })) << service.state->held_bytes->load();
}

}  // namespace
}  // namespace ovrane::service

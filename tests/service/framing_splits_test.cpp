// One table of requests at the edges of the service's framing limits (the
// head's length, a chunk-size line's, the CRLF after chunk data, trailers,
// a body cut short), each sent over a real loopback socket in one write and
// split in two at many points, the second piece sent only once the service
// has read the first: every way of sending gets the same answer.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <set>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "service/server.hpp"
#include "service_support.hpp"

namespace ovrane::service {
namespace {

using namespace std::chrono_literals;

const std::string kPing = R"({"jsonrpc":"2.0","id":1,"method":"ping"})";
const std::string kPong = R"({"id":1,"jsonrpc":"2.0","result":{}})";
const std::string kMalformed = R"({"error":"The request's chunked body is malformed."})";
const std::string kCutShort = R"({"error":"The request ended before its body did."})";
const std::string kChunkedHead = "POST /mcp HTTP/1.1\r\nHost: 127.0.0.1\r\nTransfer-Encoding: chunked\r\n\r\n";

struct Case {
    std::string name;
    std::string request;
    int status;        // 0: closed without a reply
    std::string body;  // exactly
    // Where a limit or a boundary lies: the request is cut around each.
    std::vector<std::size_t> edges{};
};

// A GET /health whose head, with the blank line that ends it, is `total`
// bytes long.
std::string health_head_of(std::size_t total) {
    const std::string start = "GET /health HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Pad: ";
    return start + std::string(total - start.size() - 4, 'a') + "\r\n\r\n";
}

// A chunked ping whose first size line, with its CRLF, is `total` bytes.
std::string ping_with_size_line_of(std::size_t total) {
    std::string line = fmt::format("{:x};pad=", kPing.size());
    line += std::string(total - line.size() - 2, 'p');
    return kChunkedHead + line + "\r\n" + kPing + "\r\n0\r\n\r\n";
}

// A chunked ping whose trailer lines, with the blank one, are `total` bytes.
std::string ping_with_trailers_of(std::size_t total) {
    const std::string start = "X-Trailer: ";
    return kChunkedHead + fmt::format("{:x}\r\n{}\r\n0\r\n", kPing.size(), kPing) + start +
           std::string(total - start.size() - 4, 't') + "\r\n\r\n";
}

std::vector<Case> framing_cases() {
    const std::string length_head = "POST /mcp HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: ";
    const std::string initialize = R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{}})";
    const std::size_t head_limit = HttpLimits{}.head_limit;
    const std::size_t line_start = kChunkedHead.size();
    const std::size_t trailer_start = kChunkedHead.size() + fmt::format("{:x}\r\n{}\r\n0\r\n", kPing.size(), kPing).size();
    return {
        {"a ping with its length", length_head + "40\r\n\r\n" + kPing, 200, kPong},
        {"bytes past the length are dropped", length_head + "40\r\n\r\n" + kPing + "tail", 200, kPong},
        {"a chunked ping", kChunkedHead + "a\r\n" + kPing.substr(0, 10) + "\r\n1e\r\n" + kPing.substr(10) + "\r\n0\r\n\r\n",
         200, kPong},
        {"a body cut short is not run", length_head + "100\r\n\r\n" + initialize, 400, kCutShort},
        {"a chunked body cut short is not run", kChunkedHead + fmt::format("{:x}\r\n{}\r\n", initialize.size(), initialize),
         400, kMalformed},
        {"chunk data followed by other bytes than CRLF", kChunkedHead + "28\r\n" + kPing + "XY0\r\n\r\n", 400, kMalformed},
        {"chunk data followed by CR alone", kChunkedHead + "28\r\n" + kPing + "\rX0\r\n\r\n", 400, kMalformed},
        {"chunk data followed by LF alone", kChunkedHead + "28\r\n" + kPing + "X\n0\r\n\r\n", 400, kMalformed},
        {"a one-word request line", "GET\r\n\r\n", 0, ""},
        {"a length past the body limit", length_head + "67108865\r\n\r\n{}", 0, ""},
        {"a head at the limit", health_head_of(head_limit), 200, "", {head_limit - 4, head_limit}},
        {"a head one byte past the limit", health_head_of(head_limit + 1), 0, "", {head_limit - 3, head_limit}},
        {"a head far past the limit", health_head_of(70000), 0, "", {head_limit, 69996}},
        {"a size line at the limit", ping_with_size_line_of(4096), 200, kPong, {line_start + 4094, line_start + 4096}},
        {"a size line one byte past the limit", ping_with_size_line_of(4097), 400, kMalformed,
         {line_start + 4095, line_start + 4097}},
        {"a size line far past the limit", ping_with_size_line_of(6000), 400, kMalformed,
         {line_start + 4096, line_start + 5998}},
        {"trailers under the limit", ping_with_trailers_of(head_limit - 1), 200, kPong,
         {trailer_start + head_limit - 5, trailer_start + head_limit - 1}},
        {"trailers at the limit", ping_with_trailers_of(head_limit), 0, "",
         {trailer_start + head_limit - 4, trailer_start + head_limit}},
    };
}

// Every cut of a short request; around its edges, and a few more, for a long one.
std::set<std::size_t> cuts_of(const Case& c) {
    std::set<std::size_t> cuts;
    const std::size_t size = c.request.size();
    if (size <= 400) {
        for (std::size_t cut = 1; cut < size; ++cut) cuts.insert(cut);
        return cuts;
    }
    for (std::size_t cut : {std::size_t{1}, std::size_t{100}, size / 2, size - 2, size - 1}) cuts.insert(cut);
    for (std::size_t edge : c.edges)
        for (std::size_t cut = edge > 3 ? edge - 3 : 1; cut <= edge + 3; ++cut)
            if (cut > 0 && cut < size) cuts.insert(cut);
    return cuts;
}

TEST(FramingSplits, EveryWayOfSendingARequestGetsTheSameAnswer) {
    HttpLimits limits;
    limits.receive_idle = 20000ms;
    auto started = start_service_thread(0, limits);
    ASSERT_TRUE(started) << started.error();
    ServiceThread& service = **started;
    const std::uint16_t port = service.state->port;

    for (const Case& c : framing_cases()) {
        SCOPED_TRACE(c.name);
        const auto whole = test::http_exchange(port, c.request);
        EXPECT_EQ(whole.status, c.status) << whole.bytes.substr(0, 300);
        if (!c.body.empty()) {
            EXPECT_EQ(whole.body, c.body);
        }
        if (c.status == 0) {
            EXPECT_EQ(whole.bytes, "");
        }
        int wrong = 0;
        for (std::size_t cut : cuts_of(c)) {
            const auto split = test::http_exchange_split(port, c.request, cut);
            const bool same = split.status == c.status && (c.body.empty() || split.body == c.body) &&
                              (c.status != 0 || split.bytes.empty());
            if (!same && ++wrong <= 3)
                ADD_FAILURE() << "cut at " << cut << " of " << c.request.size() << ": " << split.bytes.substr(0, 300);
        }
        EXPECT_EQ(wrong, 0);
    }
    // The message cut short never ran: no session was opened for it.
    EXPECT_EQ(service.state->next_session.load(), 1u);
    EXPECT_EQ(test::http_exchange(port, test::http_request("GET", "/health")).status, 200);
}

// A head, a chunk-size line or trailers that never end, from a client that
// keeps its connection open: refused as soon as they pass their limit, long
// before the idle limit would close them.
TEST(FramingSplits, EndlessPartsAreRefusedAtTheirLimitNotAtTheIdleOne) {
    HttpLimits limits;
    limits.receive_idle = 60000ms;
    limits.request_deadline = 120000ms;
    auto started = start_service_thread(0, limits);
    ASSERT_TRUE(started) << started.error();
    const std::uint16_t port = (*started)->state->port;
    struct Endless {
        std::string name;
        std::string bytes;
        int status;  // 0: closed without a reply
    };
    const Endless cases[] = {
        {"head", "GET /health HTTP/1.1\r\nX-Pad: " + std::string(70000, 'a'), 0},
        {"chunk-size line", kChunkedHead + std::string(10000, '1'), 400},
        {"trailers", kChunkedHead + "0\r\nX-Trailer: " + std::string(70000, 't'), 0},
    };
    for (const Endless& c : cases) {
        SCOPED_TRACE(c.name);
        platform::Fd fd = test::connect_to(port);
        ASSERT_TRUE(test::send_bytes(fd.get(), c.bytes));
        const auto reply = test::split_reply(test::read_to_close(fd.get(), 20s));
        EXPECT_EQ(reply.status, c.status) << reply.bytes.substr(0, 300);
        if (c.status == 400) {
            EXPECT_EQ(reply.body, kMalformed);
        }
        const auto served = test::tcp_queues(port, test::local_port_of(fd.get()));
        EXPECT_TRUE(!served || !served->established) << "still open: refused only by the idle limit";
    }
}

}  // namespace
}  // namespace ovrane::service

// The service answered over real loopback sockets: every route, the
// local-only check, the limits that close without a reply, and sessions.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "mcp/service_port.hpp"
#include "service/server.hpp"
#include "service_support.hpp"
#include "support/test_files.hpp"
#include "support/child_time.hpp"

namespace ovrane::service {
namespace {

using test::http_exchange;
using test::http_request;
using json = nlohmann::json;

// Drives the service over real loopback connections, one request per connection, and compares the
// raw replies. The fixture starts the service on a thread of the test process before each test, so
// a test can send bytes to the port and also look straight into the shared state, such as the
// session table and the stopping flag. Most requests go through http_exchange, which ends its
// sending side and reads until the server closes, so the reply is whole when it is checked. Each
// test has a service of its own, so session counts start from zero.
class ServiceSockets : public ::testing::Test {
protected:
    void SetUp() override {
        HttpLimits limits;
        // Short enough that the waiting tests end soon, long enough for a
        // busy machine to send a request in.
        limits.receive_idle = std::chrono::milliseconds(3000);
        // Must stay longer than the idle limit: a client that keeps sending never meets the 3
        // seconds, and this limit is then the one that ends it. The trickling test depends on
        // that.
        limits.request_deadline = std::chrono::milliseconds(8000);
        auto started = start_service_thread(0, limits);
        ASSERT_TRUE(started) << started.error();
        service = std::move(*started);
        port = service->state->port;
        mcp::SERVING_PORT.store(port);
    }
    void TearDown() override {
        // The service goes first and the port is cleared after it, since SERVING_PORT outlives the
        // fixture and would otherwise name a service that is gone.
        service.reset();
        mcp::SERVING_PORT.store(0);
    }

    // The headers are pasted into the request head as they are, so each one given has to end with
    // its own \r\n.
    test::RawReply post_mcp(const std::string& body, const std::string& headers = {}) {
        return http_exchange(port, http_request("POST", "/mcp", body, headers));
    }
    // Counts under the table's lock. When no value comes back the count is 999, which matches none
    // of the numbers expected here (at most 101), so the comparison fails with a readable figure.
    std::size_t session_count() {
        return service->state->sessions.with([](auto& table) { return table.size(); }).value_or(999);
    }

    std::unique_ptr<ServiceThread> service;
    std::uint16_t port = 0;
};

TEST_F(ServiceSockets, RoutesAnswerWithTheirStatusHeadersAndBodies) {
    struct Case {
        std::string request;
        std::string status_line;
        std::string body;  // checked when not "*"
    };
    const std::string not_found = "{\"error\":\"Not found\"}";
    // Methods and paths must match exactly: "get" and "/mcp/" are both not found. DELETE answers
    // 204 with no session named and with an unknown one, so ending a session twice does no harm.
    // The 2,000 nested arrays are well-formed JSON and still get 400, so depth alone can refuse a
    // body.
    const Case cases[] = {
        {http_request("GET", "/mcp"), "HTTP/1.1 405 Method Not Allowed", ""},
        {http_request("OPTIONS", "/mcp"), "HTTP/1.1 404 Not Found", not_found},
        {http_request("HEAD", "/health"), "HTTP/1.1 404 Not Found", not_found},
        {http_request("PUT", "/mcp"), "HTTP/1.1 404 Not Found", not_found},
        {http_request("get", "/health"), "HTTP/1.1 404 Not Found", not_found},
        {http_request("POST", "/mcp/"), "HTTP/1.1 404 Not Found", not_found},
        {http_request("GET", "/nothing"), "HTTP/1.1 404 Not Found", not_found},
        {http_request("DELETE", "/mcp"), "HTTP/1.1 204 No Content", ""},
        {http_request("DELETE", "/mcp", "", "Mcp-Session-Id: nobody\r\n"), "HTTP/1.1 204 No Content", ""},
        {http_request("GET", "/"), "HTTP/1.1 200 OK",
         "Ovrane 0.0.45 service. MCP endpoint: http://127.0.0.1:" + std::to_string(port) + "/mcp\n"},
        {http_request("POST", "/mcp", "{nope"), "HTTP/1.1 400 Bad Request",
         "{\"error\":{\"code\":-32700,\"message\":\"Parse error\"},\"id\":null,\"jsonrpc\":\"2.0\"}"},
        {"POST /mcp HTTP/1.1\r\nContent-Length: abc\r\n\r\n{}", "HTTP/1.1 400 Bad Request", "*"},
        {http_request("POST", "/mcp", "[1] x"), "HTTP/1.1 400 Bad Request", "*"},
        {http_request("POST", "/mcp", std::string(2000, '[') + std::string(2000, ']')), "HTTP/1.1 400 Bad Request",
         "*"},
        {http_request("POST", "/mcp", "{\"id\":1,\"method\":\"x\"\xff}"), "HTTP/1.1 400 Bad Request",
         "{\"error\":{\"code\":-32700,\"message\":\"Parse error: the body is not UTF-8 text\"},\"id\":null,"
         "\"jsonrpc\":\"2.0\"}"},
        {http_request("POST", "/mcp", "{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"ping\",\"x\":\"\xc3\x28\"}"),
         "HTTP/1.1 400 Bad Request",
         "{\"error\":{\"code\":-32700,\"message\":\"Parse error: the body is not UTF-8 text\"},\"id\":null,"
         "\"jsonrpc\":\"2.0\"}"},
    };
    for (const Case& c : cases) {
        auto reply = http_exchange(port, c.request);
        EXPECT_EQ(reply.status_line, c.status_line) << c.request;
        if (c.body != "*") {
            EXPECT_EQ(reply.body, c.body) << c.request;
        }
        EXPECT_EQ(reply.headers["Connection"], "close");
        // Holds for empty bodies too, where the header must read "0": a missing header would come
        // back from the map as an empty string and fail.
        EXPECT_EQ(reply.headers["Content-Length"], std::to_string(reply.body.size()));
    }
    auto allow = http_exchange(port, http_request("GET", "/mcp"));
    EXPECT_EQ(allow.headers["Allow"], "POST, DELETE");
    // Uses count because reading a missing name with [] would add it to the map and give an empty
    // string, which hides the difference between absent and empty.
    EXPECT_EQ(allow.headers.count("Content-Type"), 0u);
    auto text = http_exchange(port, http_request("GET", "/"));
    EXPECT_EQ(text.headers["Content-Type"], "text/plain; charset=utf-8");
}

TEST_F(ServiceSockets, HealthIsTheStatusReportWithTheServiceFigures) {
    // Without programs on the search path the report's ffmpeg check fails at
    // once, so the client half's two-second wait for an answer holds however
    // busy the machine is.
    const std::filesystem::path no_programs = std::filesystem::path(std::getenv("HOME")) / "no-programs";
    std::filesystem::create_directories(no_programs);
    // The service runs inside this process, so changing the search path here changes what its own
    // ffmpeg check finds.
    test_support::PathGuard path(no_programs.string());
    // The query plays no part in choosing the route: this still reaches /health.
    auto reply = http_exchange(port, http_request("GET", "/health?verbose=1"));
    ASSERT_EQ(reply.status, 200);
    EXPECT_EQ(reply.headers["Content-Type"], "application/json");
    const json health = json::parse(reply.body);
    std::vector<std::string> keys;
    for (const auto& [key, value] : health.items()) keys.push_back(key);
    // The JSON object hands out its keys in alphabetical order, so a new field in the report has
    // to be added to this list at its sorted place.
    EXPECT_EQ(keys, (std::vector<std::string>{"app", "card_engine", "ffmpeg", "jobs_running", "mcp", "pid", "service",
                                              "sessions", "thorvg", "uptime_secs", "vector_helper", "version"}));
    EXPECT_EQ(reply.body.find("\": "), std::string::npos) << "compact JSON";
    EXPECT_EQ(health["app"], "Ovrane");
    EXPECT_EQ(health["pid"], ::getpid());
    EXPECT_EQ(health["service"], port);
    // Asking for the health opens no session, not even the default one.
    EXPECT_EQ(health["sessions"], 0);
    EXPECT_EQ(health["mcp"], "http://127.0.0.1:" + std::to_string(port) + "/mcp");
    // The parser keeps a whole number of zero or more as unsigned, so a fraction or a negative
    // uptime would fail here.
    EXPECT_TRUE(health["uptime_secs"].is_number_unsigned());
    // The client half reads the same answer.
    auto probed = mcp::probe_service_health(port);
    ASSERT_TRUE(probed) << probed.error();
    EXPECT_EQ((*probed)["mcp"], health["mcp"]);
}

TEST_F(ServiceSockets, ForeignOriginsAndHostsGetForbiddenOnEveryRoute) {
    const std::string forbidden = "{\"error\":\"Only local programs can use the Ovrane service.\"}";
    // Each row adds one header to a request that passes without it. The host has to match as a
    // whole, so localhost.evil.test is refused though it begins with localhost. Case makes no
    // difference, and an Origin may have another scheme or port. The bracketed IPv6 address passes
    // with a port and is refused without one.
    const std::pair<const char*, int> cases[] = {
        {"Origin: http://localhost:5173\r\n", 200},   {"Origin: http://localhost.evil.test\r\n", 403},
        {"Origin: null\r\n", 403},                     {"Host: [::1]:47631\r\n", 200},
        {"Host: [::1]\r\n", 403},                      {"Host: LOCALHOST\r\n", 200},
        {"Host: evil.test\r\n", 403},                  {"Origin: https://127.0.0.1:9\r\n", 200},
    };
    for (const auto& [header, status] : cases) {
        // The Host line of http_request comes first; a later one replaces it.
        auto reply = http_exchange(port, http_request("GET", "/health", "", header));
        EXPECT_EQ(reply.status, status) << header;
        if (status == 403) {
            EXPECT_EQ(reply.body, forbidden);
            // Checked before routing: also on a route that does not exist, and
            // a shutdown from a web page is refused.
            EXPECT_EQ(http_exchange(port, http_request("GET", "/nothing", "", header)).status, 403);
            EXPECT_EQ(http_exchange(port, http_request("POST", "/shutdown", "", header)).status, 403);
        }
    }
    // Neither Host nor Origin is sent here: a missing header is accepted, and only one that names
    // something foreign is refused.
    auto bare = http_exchange(port, "GET /health HTTP/1.1\r\n\r\n");
    EXPECT_EQ(bare.status, 200);
    // The refused shutdowns above did not reach their route, or the flag would be set by now.
    EXPECT_FALSE(service->state->stopping.load());
}

TEST_F(ServiceSockets, AnotherUsersConnectionIsForbidden) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to connect as another user";
    int pipe_ends[2];
    ASSERT_EQ(::pipe(pipe_ends), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child has only the thread that called fork, so the service it talks to is the parent's.
    // It leaves through _exit, because returning would carry on with the test runner and the
    // fixture's teardown in a second process.
    if (child == 0) {
        test_support::limit_child_time();
        ::close(pipe_ends[0]);
        // The group is changed first: once setuid has given up root, setgid would be refused. The
        // connection is opened after both, so it belongs to the other user.
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(3);
        auto reply = http_exchange(port, http_request("GET", "/health"));
        // The raw reply goes back through the pipe, since a failed check in the child would not
        // count in the parent's test result.
        const std::string& bytes = reply.bytes;
        (void)!::write(pipe_ends[1], bytes.data(), bytes.size());
        ::_exit(0);
    }
    ::close(pipe_ends[1]);
    std::string bytes;
    char chunk[4096];
    // Ends at end of file, which comes only when every write end is closed; that is why the parent
    // has closed its own copy. Reading before waiting also keeps the child from blocking on a full
    // pipe.
    for (ssize_t n; (n = ::read(pipe_ends[0], chunk, sizeof chunk)) > 0;) bytes.append(chunk, static_cast<std::size_t>(n));
    ::close(pipe_ends[0]);
    const std::optional<int> status = test_support::wait_for_child(child);
    // An exit code of 3 means the child could not change its user, so its reply would prove
    // nothing.
    ASSERT_TRUE(status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0);
    auto reply = test::split_reply(bytes);
    EXPECT_EQ(reply.status, 403);
    EXPECT_EQ(reply.body, "{\"error\":\"Only local programs can use the Ovrane service.\"}");
    // This user's own connection passes.
    EXPECT_EQ(http_exchange(port, http_request("GET", "/health")).status, 200);
}

TEST_F(ServiceSockets, LimitsCloseTheConnectionWithoutAReply) {
    // A head that has not ended after 65,537 bytes.
    std::string endless = "GET /health HTTP/1.1\r\nX: " + std::string(70000, 'a');
    EXPECT_EQ(http_exchange(port, endless).bytes, "");
    // One byte less than the limit with its end still gets an answer.
    std::string long_head = "GET /health HTTP/1.1\r\nX: " + std::string(65537 - 29, 'a') + "\r\n\r\n";
    // The request line and "X: " take 25 bytes and the filler 65,508, so the head is 65,533 bytes
    // without its closing blank line and 65,537 with it.
    ASSERT_LT(long_head.size() - 4, 65537u);
    EXPECT_EQ(http_exchange(port, long_head).status, 200);
    // A body above 64 MiB is refused at once.
    EXPECT_EQ(http_exchange(port, "POST /mcp HTTP/1.1\r\nContent-Length: 67108865\r\n\r\n{}").bytes, "");
    // Empty head, one-word request line, a peer that closes mid-head.
    EXPECT_EQ(http_exchange(port, "\r\n\r\n").bytes, "");
    EXPECT_EQ(http_exchange(port, "GET\r\n\r\n").bytes, "");
    EXPECT_EQ(http_exchange(port, "GET /health HTTP/1.1\r\nHost: 127.0.0.1\r\n").bytes, "");
    // A body cut short by the peer is not run.
    auto cut = http_exchange(port, "POST /mcp HTTP/1.1\r\nContent-Length: 100\r\n\r\n[]");
    // The head arrived whole, so there is a request to answer, unlike the cases above that close
    // in silence. The client's ended sending side shows that the other 98 bytes will not come.
    EXPECT_EQ(cut.status, 400);
    EXPECT_EQ(cut.body, R"({"error":"The request ended before its body did."})");
    // Bytes beyond the length are dropped.
    auto extra = http_exchange(port, "POST /mcp HTTP/1.1\r\nContent-Length: 2\r\n\r\n[]garbage");
    // Only "[]" is parsed, an empty batch, hence 202. Had the garbage been read as part of the
    // body, it would have been a parse error with 400.
    EXPECT_EQ(extra.status, 202);
}

TEST_F(ServiceSockets, SilentAndTricklingClientsAreCutOff) {
    // Says nothing after connecting: closed after the idle limit.
    platform::Fd silent = test::connect_to(port);
    ASSERT_TRUE(silent);
    EXPECT_EQ(test::read_to_close(silent.get()), "");
    // Sends a byte every so often, never finishing: the request's overall
    // deadline ends it even though no single wait runs out.
    platform::Fd trickle = test::connect_to(port);
    ASSERT_TRUE(trickle);
    std::string got;
    // Far beyond the 8-second deadline: it only keeps the loop from running for good if the
    // cut-off fails.
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    for (;;) {
        ASSERT_LT(std::chrono::steady_clock::now(), give_up) << "the trickling client was never cut off";
        // A failed send also means the server has closed. The first byte after a close can still
        // be accepted by the system, so the poll and recv below look for the close as well.
        if (!test::send_bytes(trickle.get(), "G")) break;
        pollfd p{trickle.get(), POLLIN, 0};
        // The wait sets the pace: a byte about every 200 ms stays well inside the 3-second idle
        // limit, so the 8-second deadline has to end the request, after some 40 bytes.
        if (::poll(&p, 1, 200) > 0) {
            char c;
            // Zero is an orderly close and a negative result a reset; either one counts as being
            // cut off.
            if (::recv(trickle.get(), &c, 1, 0) <= 0) break;
            got += c;
        }
    }
    EXPECT_EQ(got, "");
    // The worker it held is free again.
    EXPECT_EQ(http_exchange(port, http_request("GET", "/health")).status, 200);
}

TEST_F(ServiceSockets, AnEmptyBatchTalksToTheDefaultSession) {
    auto reply = post_mcp("[]");
    EXPECT_EQ(reply.status_line, "HTTP/1.1 202 Accepted");
    EXPECT_EQ(reply.body, "");
    EXPECT_EQ(reply.headers["Mcp-Session-Id"], "default");
    EXPECT_EQ(reply.headers.count("Content-Type"), 0u);
    // Even a batch with nothing in it creates the default session.
    EXPECT_EQ(session_count(), 1u);
}

TEST_F(ServiceSockets, SessionsAreOpenedUsedAndDeleted) {
    auto ping = post_mcp(R"({"jsonrpc":"2.0","id":7,"method":"ping"})");
    ASSERT_EQ(ping.status, 200);
    EXPECT_EQ(ping.headers["Mcp-Session-Id"], "default");
    EXPECT_EQ(json::parse(ping.body)["id"], 7);

    // Naming the default session does not make initialize reuse it: a new session is opened under
    // its own id, and the count below goes from one to two.
    auto init = post_mcp(R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{}})",
                         "Mcp-Session-Id: default\r\n");
    ASSERT_EQ(init.status, 200);
    EXPECT_EQ(init.headers["Content-Type"], "application/json");
    const std::string id = init.headers["Mcp-Session-Id"];
    ASSERT_EQ(id.size(), 20u);
    EXPECT_EQ(id.find_first_not_of("0123456789abcdef"), std::string::npos);
    // The first session opened by initialize ends in 0001 although the default one already
    // existed, so the default session uses up no number.
    EXPECT_TRUE(id.ends_with("0001")) << id;
    EXPECT_EQ(json::parse(init.body)["result"]["serverInfo"]["name"], "ovrane");
    EXPECT_EQ(session_count(), 2u);

    auto again = post_mcp(R"({"jsonrpc":"2.0","id":2,"method":"ping"})", "Mcp-Session-Id: " + id + "\r\n");
    EXPECT_EQ(again.status, 200);
    EXPECT_EQ(again.headers["Mcp-Session-Id"], id);

    EXPECT_EQ(http_exchange(port, http_request("DELETE", "/mcp", "", "Mcp-Session-Id: " + id + "\r\n")).status, 204);
    // A deleted id is not opened again by using it; the client is told to initialize, and the
    // reply names no session.
    auto gone = post_mcp(R"({"jsonrpc":"2.0","id":3,"method":"ping"})", "Mcp-Session-Id: " + id + "\r\n");
    EXPECT_EQ(gone.status, 404);
    EXPECT_EQ(gone.body,
              "{\"error\":{\"code\":-32001,\"message\":\"Session not found. Initialize again.\"},\"id\":null,"
              "\"jsonrpc\":\"2.0\"}");
    EXPECT_EQ(gone.headers.count("Mcp-Session-Id"), 0u);
    EXPECT_EQ(session_count(), 1u);
}

TEST_F(ServiceSockets, BatchesAnswerEachMessageThatHasAnId) {
    auto mixed = post_mcp(R"([{"jsonrpc":"2.0","id":1,"method":"initialize","params":{}},
                              {"jsonrpc":"2.0","method":"notifications/initialized"}])");
    ASSERT_EQ(mixed.status, 200);
    const json replies = json::parse(mixed.body);
    ASSERT_TRUE(replies.is_array());
    // The notification has no id and gets no reply. The single reply still comes in an array,
    // because the request was one.
    EXPECT_EQ(replies.size(), 1u);
    EXPECT_EQ(mixed.headers["Mcp-Session-Id"].size(), 20u);

    auto quiet = post_mcp(R"([{"jsonrpc":"2.0","method":"notifications/initialized"},
                              {"jsonrpc":"2.0","method":"notifications/cancelled"}])");
    // With nothing to answer the status is 202, not 200 with an empty array.
    EXPECT_EQ(quiet.status, 202);
    EXPECT_EQ(quiet.headers["Mcp-Session-Id"], "default");

    auto pings = post_mcp(R"([{"jsonrpc":"2.0","id":"a","method":"ping"},{"jsonrpc":"2.0","id":"b","method":"ping"}])");
    ASSERT_EQ(pings.status, 200);
    const json both = json::parse(pings.body);
    ASSERT_EQ(both.size(), 2u);
    EXPECT_EQ(both[0]["id"], "a");
    EXPECT_EQ(both[1]["id"], "b");
}

TEST_F(ServiceSockets, AToolCallAskingForProgressIsAnEventStreamOnlyForAClientThatTakesOne) {
    const std::string followed =
        R"({"jsonrpc":"2.0","id":7,"method":"tools/call","params":{"name":"get_status","arguments":{},"_meta":{"progressToken":"p"}}})";
    const std::string plain = R"({"jsonrpc":"2.0","id":7,"method":"tools/call","params":{"name":"get_status"}})";
    struct Case {
        std::string body;
        std::string accept;
        bool stream;
    };
    // A stream needs both the progress token in the call and text/event-stream in Accept; each of
    // the last three rows lacks at least one of them.
    const std::vector<Case> cases = {
        {followed, "Accept: application/json, text/event-stream\r\n", true},
        {followed, "Accept: application/json\r\n", false},
        {followed, "", false},
        {plain, "Accept: application/json, text/event-stream\r\n", false},
    };
    for (const Case& c : cases) {
        auto reply = post_mcp(c.body, c.accept);
        ASSERT_EQ(reply.status, 200) << c.accept << c.body;
        EXPECT_EQ(reply.headers["Mcp-Session-Id"], "default");
        json answer;
        if (c.stream) {
            EXPECT_EQ(reply.headers["Content-Type"], "text/event-stream") << c.accept;
            // A stream has no length: the connection's end ends it.
            EXPECT_FALSE(reply.headers.contains("Content-Length"));
            // Every event is a message; the last one is the reply.
            std::string_view rest = reply.body;
            while (!rest.empty()) {
                // A blank line ends each event, so a tail without one is a broken stream and fails
                // the next check.
                const auto end = rest.find("\n\n");
                ASSERT_NE(end, std::string_view::npos) << reply.body;
                const std::string_view event = rest.substr(0, end);
                ASSERT_TRUE(event.starts_with("event: message\ndata: ")) << reply.body;
                // Overwritten on each turn, so after the loop it holds the last event. With no
                // events it stays null and the id check below fails.
                answer = json::parse(event.substr(std::string_view("event: message\ndata: ").size()));
                rest.remove_prefix(end + 2);
            }
        } else {
            EXPECT_EQ(reply.headers["Content-Type"], "application/json") << c.accept;
            answer = json::parse(reply.body);
        }
        EXPECT_EQ(answer["id"], 7) << reply.body;
        EXPECT_EQ(answer["result"]["isError"], false) << reply.body;
    }
}

TEST_F(ServiceSockets, TheHundredAndFirstSessionEvictsTheLeastRecentlyUsed) {
    const std::string init = R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{}})";
    std::vector<std::string> ids;
    for (int i = 0; i < 100; ++i) {
        auto reply = post_mcp(init);
        ASSERT_EQ(reply.status, 200);
        ids.push_back(reply.headers["Mcp-Session-Id"]);
    }
    EXPECT_EQ(std::set<std::string>(ids.begin(), ids.end()).size(), 100u);
    EXPECT_EQ(session_count(), 100u);
    // The default session is made without evicting anyone.
    EXPECT_EQ(post_mcp("[]").status, 202);
    // The default session comes on top of the hundred, which makes 101 the highest count.
    EXPECT_EQ(session_count(), 101u);
    // Touch the oldest; the default one is now the least recently used but one.
    const std::string ping = R"({"jsonrpc":"2.0","id":2,"method":"ping"})";
    EXPECT_EQ(post_mcp(ping, "Mcp-Session-Id: " + ids[0] + "\r\n").status, 200);
    // From least to most recently used the order is now ids[1], ids[2] and so on to ids[99], then
    // the default session, then ids[0]. This initialize therefore drops ids[1], and the count
    // stays at 101.
    EXPECT_EQ(post_mcp(init).status, 200);
    EXPECT_EQ(session_count(), 101u);
    EXPECT_EQ(post_mcp(ping, "Mcp-Session-Id: " + ids[1] + "\r\n").status, 404);
    EXPECT_EQ(post_mcp(ping, "Mcp-Session-Id: " + ids[0] + "\r\n").status, 200);
    // Shows that one session was dropped and not more: ids[2] was next in line.
    EXPECT_EQ(post_mcp(ping, "Mcp-Session-Id: " + ids[2] + "\r\n").status, 200);
}

TEST_F(ServiceSockets, ABrokenTableLockAnswersBusyButStillDeletes) {
    try {
        // The exception leaves while the table's lock is held, which marks the table as broken
        // from then on. The lambda states its return type because one that only throws would be
        // deduced as void.
        service->state->sessions.with([](auto&) -> int { throw std::runtime_error("a holder failed"); });
    } catch (const std::runtime_error&) {
    }
    auto reply = post_mcp(R"({"jsonrpc":"2.0","id":1,"method":"ping"})");
    EXPECT_EQ(reply.status_line, "HTTP/1.1 500 Error");
    EXPECT_EQ(reply.body, "{\"error\":\"busy\"}");
    EXPECT_EQ(http_exchange(port, http_request("DELETE", "/mcp", "", "Mcp-Session-Id: default\r\n")).status, 204);
    // Health does not turn busy along with the table: it still answers 200, with a count of 0.
    auto health = http_exchange(port, http_request("GET", "/health"));
    ASSERT_EQ(health.status, 200);
    EXPECT_EQ(json::parse(health.body)["sessions"], 0);
}

TEST_F(ServiceSockets, ShutdownAnswersThenEndsTheAcceptLoop) {
    auto reply = http_exchange(port, http_request("POST", "/shutdown"));
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.body, "{\"stopping\":true}");
    EXPECT_EQ(reply.headers["Content-Type"], "application/json");
    // The worker's wake-up connection ends the loop without any other client.
    service->accept_thread.join();
    // Reached only after the accept loop has returned, since the join above waits for it.
    EXPECT_TRUE(service->state->stopping.load());
}

}  // namespace
}  // namespace ovrane::service

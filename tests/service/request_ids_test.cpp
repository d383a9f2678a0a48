// Request ids within a session of the local service, over raw HTTP on
// 127.0.0.1: a cancellation sent before its call ends the call as it arrives
// (no answer, no output, the project as it was), and a call under the id of
// one still running is refused, so that ending the session still stops the
// first. Real ffmpeg and espeak-ng.
#include <gtest/gtest.h>

#include <filesystem>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "service/server.hpp"
#include "service_support.hpp"
#include "support/processes.hpp"
#include "support/test_files.hpp"

namespace ovrane::service {
namespace {

using json = nlohmann::json;
namespace fs = std::filesystem;

// One session of the service, spoken to a request per connection.
struct RawSession {
    std::uint16_t port = 0;
    std::string id{};

    test::RawReply post(const json& body) const {
        return test::http_exchange(port, test::http_request("POST", "/mcp", body.dump(), "Mcp-Session-Id: " + id + "\r\n"));
    }
    test::RawReply end() const {
        return test::http_exchange(port, test::http_request("DELETE", "/mcp", "", "Mcp-Session-Id: " + id + "\r\n"));
    }
};

json tool(int id, const char* name, json arguments) {
    return json{{"jsonrpc", "2.0"}, {"id", id}, {"method", "tools/call"},
                {"params", {{"name", name}, {"arguments", std::move(arguments)}}}};
}

json cancel(int id) {
    return json{{"jsonrpc", "2.0"},
                {"method", "notifications/cancelled"},
                {"params", {{"requestId", id}, {"reason", "changed my mind"}}}};
}

// The tool result of a call that answered, or a failure.
json answered(const test::RawReply& reply) {
    EXPECT_EQ(reply.status, 200) << reply.bytes;
    const json message = json::parse(reply.body, nullptr, false);
    EXPECT_TRUE(message.contains("result")) << reply.bytes;
    return message.value("result", json::object());
}

// The service on a thread of the test, one session opened on it, and a
// project made in a folder of the test's own ("talk.strovel"), then
// changed by the calls given.
class RequestIdsOverHttp : public ::testing::Test {
protected:
    void start(const std::string& folder, const std::vector<json>& setup) {
        auto started = start_service_thread(0);
        ASSERT_TRUE(started) << started.error();
        service = std::move(*started);
        auto init = test::http_exchange(
            service->state->port,
            test::http_request(
                "POST", "/mcp",
                json{{"jsonrpc", "2.0"}, {"id", 1}, {"method", "initialize"}, {"params", json::object()}}.dump()));
        ASSERT_EQ(init.status, 200) << init.bytes;
        session = RawSession{service->state->port, init.headers["Mcp-Session-Id"]};
        dir = test_support::scratch_dir(folder);
        ASSERT_EQ(answered(session.post(tool(2, "create_project", {{"path", (dir / "talk.strovel").string()}})))["isError"],
                  false);
        for (const json& call : setup) ASSERT_EQ(answered(session.post(call))["isError"], false) << call.dump();
    }

    std::unique_ptr<ServiceThread> service;
    RawSession session;
    fs::path dir;
};

TEST_F(RequestIdsOverHttp, ACancellationSentBeforeItsCallEndsTheCallAsItArrives) {
    // A second of video.
    ASSERT_NO_FATAL_FAILURE(
        start("http-early-cancel", {tool(3, "set_scene", {{"end_hold_secs", 0.2}, {"zoom_out_at_end", false}}),
                                    tool(4, "add_text", {{"text", "Hello"}, {"draw_secs", 0.4}, {"pause_secs", 0.2}})}));
    const fs::path project = dir / "talk.strovel";

    struct Row {
        const char* tool;
        json arguments;
    };
    const Row rows[] = {
        {"render_frame", {{"out", (dir / "still.png").string()}}},
        {"export_video", {{"out", (dir / "talk.mp4").string()}, {"quality", 360}}},
        {"add_narration", {{"index", 0}, {"text", "Hello there"}, {"model", "system"}}},
    };
    int id = 10;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.tool);
        const std::vector<std::string> names_before = test::names_in(dir);
        const std::string project_before = test_support::slurp(project);

        // The cancellation is read before its call has even been sent.
        const auto cancelled = session.post(cancel(id));
        EXPECT_EQ(cancelled.status, 202) << cancelled.bytes;
        // A cancelled request gets no reply; the connection's answer comes
        // once the call has ended, so what it wrote would be there by now.
        const auto call = session.post(tool(id, row.tool, row.arguments));
        EXPECT_EQ(call.status, 202) << call.bytes;
        EXPECT_EQ(call.body, "");
        EXPECT_EQ(test::names_in(dir), names_before);
        EXPECT_EQ(test_support::slurp(project), project_before);

        // The same call under a new id writes: the cancellation was what
        // ended it, and it ended only the call it named.
        const json result = answered(session.post(tool(id + 1, row.tool, row.arguments)));
        EXPECT_EQ(result["isError"], false) << result.dump();
        EXPECT_GT(test::names_in(dir).size(), names_before.size());
        id += 10;
    }
}

TEST_F(RequestIdsOverHttp, ACallUnderTheIdOfARunningOneIsRefusedAndEndingTheSessionStopsTheFirst) {
    // Two minutes of video: far from done when the session ends.
    ASSERT_NO_FATAL_FAILURE(
        start("http-same-request-id", {tool(3, "add_text", {{"text", "Hold"}, {"draw_secs", 0.4}, {"pause_secs", 120}})}));

    auto first = std::async(std::launch::async, [&] {
        return session.post(tool(5, "export_video", {{"out", (dir / "first.mp4").string()}, {"quality", 360}}));
    });
    ASSERT_TRUE(test_support::eventually([&] {
        for (const std::string& name : test::names_in(dir))
            if (name.find(".part") != std::string::npos) return true;
        return false;
    }));

    const auto second = session.post(tool(5, "export_video", {{"out", (dir / "second.mp4").string()}, {"quality", 360}}));
    EXPECT_EQ(second.status, 200) << second.bytes;
    const json refused = json::parse(second.body, nullptr, false);
    EXPECT_EQ(refused["id"], 5) << second.bytes;
    EXPECT_EQ(refused["error"]["code"], -32600) << second.bytes;
    EXPECT_NE(refused.dump().find("The request id 5 belongs to a call still running"), std::string::npos);

    // Ending the session stops the first export before the answer comes;
    // the export's own request is answered as cancelled.
    EXPECT_EQ(session.end().status, 204);
    const json stopped = answered(first.get());
    EXPECT_EQ(stopped["isError"], true);
    EXPECT_EQ(stopped["content"][0]["text"], "Cancelled.") << stopped.dump();
    EXPECT_EQ(test::names_in(dir), std::vector<std::string>{"talk.strovel"});
}

}  // namespace
}  // namespace ovrane::service

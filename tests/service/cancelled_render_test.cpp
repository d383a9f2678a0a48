// A render_frame cancelled right after it was asked for, over the local
// service: the picture appears only for a call that answered, and a call
// whose cancel came in time answers nothing and writes nothing.
#include <gtest/gtest.h>

#include <filesystem>
#include <future>
#include <tuple>
#include <string>

#include <nlohmann/json.hpp>

#include "service/server.hpp"
#include "service_support.hpp"
#include "support/processes.hpp"
#include "support/test_files.hpp"

namespace ovrane::service {
namespace {

using json = nlohmann::json;
namespace fs = std::filesystem;

TEST(CancelledCallsOverHttp, ARenderFrameCancelledAtOnceWritesOnlyWhatItAnswers) {
    auto started = start_service_thread(0);
    ASSERT_TRUE(started) << started.error();
    const std::uint16_t port = (*started)->state->port;
    auto post = [port](const json& body, const std::string& session) {
        return test::http_exchange(
            port, test::http_request("POST", "/mcp", body.dump(),
                                     session.empty() ? std::string() : "Mcp-Session-Id: " + session + "\r\n"));
    };
    const fs::path dir = test_support::scratch_dir("http-cancelled-render");
    const fs::path project = dir / "talk.strovel";

    auto init = post({{"jsonrpc", "2.0"}, {"id", 1}, {"method", "initialize"}, {"params", json::object()}}, "");
    ASSERT_EQ(init.status, 200) << init.bytes;
    const std::string session = init.headers["Mcp-Session-Id"];
    auto tool = [](int id, const char* name, json arguments) {
        return json{{"jsonrpc", "2.0"}, {"id", id}, {"method", "tools/call"},
                    {"params", {{"name", name}, {"arguments", std::move(arguments)}}}};
    };
    for (const auto& [id, name, arguments] : {std::tuple{2, "create_project", json{{"path", project.string()}}},
                                              std::tuple{3, "add_text", json{{"text", "Hello"}}},
                                              std::tuple{4, "add_drawing", json{{"name", "Star"}}}}) {
        auto reply = post(tool(id, name, arguments), session);
        ASSERT_EQ(reply.status, 200) << reply.bytes;
    }

    int answered = 0;
    for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE(round);
        const fs::path still = dir / ("still-" + std::to_string(round) + ".png");
        const int id = 10 + round;
        auto rendering = std::async(std::launch::async, [&] {
            return post(tool(id, "render_frame", {{"out", still.string()}}), session);
        });
        // Sent once the call is under way (listed, so the cancel reaches it).
        ASSERT_TRUE(test_support::eventually([&] {
            return !(*started)->state->calls.empty();
        }));
        auto cancelled = post({{"jsonrpc", "2.0"},
                               {"method", "notifications/cancelled"},
                               {"params", {{"requestId", id}, {"reason", "changed my mind"}}}},
                              session);
        EXPECT_EQ(cancelled.status, 202) << cancelled.bytes;
        const auto reply = rendering.get();
        // The next call runs once the cancelled one has ended: by then its
        // picture is there or never will be.
        ASSERT_EQ(post(tool(100 + round, "get_status", json::object()), session).status, 200);
        if (reply.status == 200) {
            ++answered;
            EXPECT_TRUE(fs::exists(still)) << reply.body;
        } else {
            EXPECT_EQ(reply.status, 202) << reply.bytes;
            EXPECT_FALSE(fs::exists(still));
        }
    }
    // A render takes far longer than a cancel takes to arrive.
    EXPECT_LT(answered, 5);
    for (const auto& entry : fs::directory_iterator(dir))
        EXPECT_EQ(entry.path().string().find(".part"), std::string::npos) << entry.path();
}

}  // namespace
}  // namespace ovrane::service

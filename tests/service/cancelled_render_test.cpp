// A render_frame cancelled right after it was asked for, over the local
// service: a call whose cancel came before it ran answers nothing and writes
// nothing, and whichever of the two comes first, the picture appears only for
// a call that answered.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <string>
#include <thread>
#include <tuple>

#include <nlohmann/json.hpp>

#include "service/server.hpp"
#include "service_support.hpp"
#include "support/processes.hpp"
#include "support/test_files.hpp"

namespace ovrane::service {
namespace {

using json = nlohmann::json;
namespace fs = std::filesystem;

// Holds a session for as long as it lives (at most a minute), the way a call
// running on it would: a tool call asked for meanwhile waits for it, listed
// in the service's call table.
class SessionHeld {
public:
    explicit SessionHeld(SessionSlot slot) {
        auto is_taken = taken_.get_future();
        holder_ = std::thread([this, slot = std::move(slot), released = released_.get_future()] {
            (void)slot->with([&](mcp::McpSession&) {
                taken_.set_value();
                (void)released.wait_for(std::chrono::minutes(1));
            });
        });
        is_taken.wait();
    }
    SessionHeld(const SessionHeld&) = delete;
    SessionHeld& operator=(const SessionHeld&) = delete;
    ~SessionHeld() { release(); }

    void release() {
        if (!holder_.joinable()) return;
        released_.set_value();
        holder_.join();
    }

private:
    std::promise<void> taken_;
    std::promise<void> released_;
    std::thread holder_;
};

TEST(CancelledCallsOverHttp, ARenderFrameCancelledAtOnceWritesOnlyWhatItAnswers) {
    auto started = start_service_thread(0);
    ASSERT_TRUE(started) << started.error();
    ServiceState& state = *(*started)->state;
    auto post = [port = state.port](const json& body, const std::string& session) {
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
    const auto call_listed = [&] {
        return !state.calls.empty();
    };
    const auto cancel = [&](int id) {
        auto cancelled = post({{"jsonrpc", "2.0"},
                               {"method", "notifications/cancelled"},
                               {"params", {{"requestId", id}, {"reason", "changed my mind"}}}},
                              session);
        EXPECT_EQ(cancelled.status, 202) << cancelled.bytes;
    };
    // The next call runs once the cancelled one has ended: by then its
    // picture is there or never will be.
    const auto settled = [&](int id) { ASSERT_EQ(post(tool(id, "get_status", json::object()), session).status, 200); };

    {
        SCOPED_TRACE("cancelled while it waits for its session");
        const fs::path still = dir / "still-held.png";
        const SessionSlot slot =
            state.sessions.with([&](const auto& table) { return table.at(session).session; }).value_or(nullptr);
        ASSERT_TRUE(slot);
        SessionHeld held(slot);
        auto rendering = std::async(std::launch::async, [&] {
            return post(tool(10, "render_frame", {{"out", still.string()}}), session);
        });
        ASSERT_TRUE(test_support::eventually(call_listed));
        cancel(10);
        held.release();
        const auto reply = rendering.get();
        EXPECT_EQ(reply.status, 202) << reply.bytes;
        settled(11);
        EXPECT_FALSE(fs::exists(still));
    }

    // A cancel racing the render: either may come first, and what the call
    // left agrees with what it answered.
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE(round);
        const fs::path still = dir / ("still-" + std::to_string(round) + ".png");
        const int id = 20 + round;
        auto rendering = std::async(std::launch::async, [&] {
            return post(tool(id, "render_frame", {{"out", still.string()}}), session);
        });
        // Sent once the call is under way (listed, so the cancel reaches it).
        ASSERT_TRUE(test_support::eventually(call_listed));
        cancel(id);
        const auto reply = rendering.get();
        settled(100 + round);
        if (reply.status == 200) {
            EXPECT_TRUE(fs::exists(still)) << reply.body;
        } else {
            EXPECT_EQ(reply.status, 202) << reply.bytes;
            EXPECT_FALSE(fs::exists(still));
        }
    }
    for (const auto& entry : fs::directory_iterator(dir))
        EXPECT_EQ(entry.path().string().find(".part"), std::string::npos) << entry.path();
}

}  // namespace
}  // namespace ovrane::service

// A tool call's control: stops reach the linked work, and progress only grows.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "mcp/call_control.hpp"
#include "mcp/call_table.hpp"
#include "mcp/session.hpp"

namespace {

using namespace ovrane::mcp;
using nlohmann::json;

TEST(CallControl, StopsReachTheLinkedWorkAndOnlyACancelWithdrawsTheCall) {
    CallControl control;
    std::atomic<bool> flag{false};
    {
        auto link = control.link(flag, [] { return CallMeasure{.done = 3, .total = 9}; });
        EXPECT_EQ(control.measure().done, 3u);
        control.stop();
        EXPECT_TRUE(flag.load());
        EXPECT_FALSE(control.cancelled());
    }
    // Once the link is gone, what the work last measured stands.
    EXPECT_EQ(control.measure().done, 3u);
    EXPECT_EQ(control.measure().total, 9u);
    // Work linked after the stop starts stopped.
    std::atomic<bool> later{false};
    auto link = control.link(later, [] { return CallMeasure{}; });
    EXPECT_TRUE(later.load());

    CallControl withdrawn;
    std::atomic<bool> work{false};
    auto linked = withdrawn.link(work, [] { return CallMeasure{}; });
    withdrawn.cancel();
    EXPECT_TRUE(work.load());
    EXPECT_TRUE(withdrawn.cancelled());
}

TEST(CallControl, ProgressGrowsByWholeUnitsAndByHeartbeatsBetweenThem) {
    struct Step {
        CallMeasure measure;
        bool heartbeat_due;
        std::optional<double> progress;  // nothing: no notification
        bool with_total;
    };
    const std::vector<Step> steps = {
        {{.done = 0, .total = 0}, false, std::nullopt, false},
        {{.done = 0, .total = 0}, true, 0.5, false},  // preparing, no measure yet
        {{.done = 0, .total = 10}, true, 2.0 / 3.0, true},
        {{.done = 4, .total = 10}, false, 4.0, true},
        {{.done = 4, .total = 10}, false, std::nullopt, true},
        {{.done = 4, .total = 10}, true, 4.5, true},
        {{.done = 4, .total = 10}, true, 4.0 + 2.0 / 3.0, true},
        {{.done = 10, .total = 10}, false, 10.0, true},
        {{.done = 10, .total = 10}, true, 10.5, false},  // finishing the file: beyond the total
    };
    ProgressReporter reporter{.token = "t"};
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const Step& step = steps[i];
        auto sent = reporter.next(step.measure, step.heartbeat_due);
        ASSERT_EQ(sent.has_value(), step.progress.has_value()) << "step " << i;
        if (!sent) continue;
        EXPECT_EQ((*sent)["method"], "notifications/progress");
        EXPECT_EQ((*sent)["params"]["progressToken"], "t");
        EXPECT_DOUBLE_EQ((*sent)["params"]["progress"].get<double>(), *step.progress) << "step " << i;
        EXPECT_EQ((*sent)["params"].contains("total"), step.with_total) << "step " << i;
    }
}

TEST(CallControl, ReadsProgressTokensAndCancelledIds) {
    EXPECT_EQ(progress_token(json::parse(R"({"params":{"_meta":{"progressToken":7}}})")), json(7));
    EXPECT_EQ(progress_token(json::parse(R"({"params":{"_meta":{"progressToken":"a"}}})")), json("a"));
    EXPECT_FALSE(progress_token(json::parse(R"({"params":{"_meta":{"progressToken":null}}})")));
    EXPECT_FALSE(progress_token(json::parse(R"({"params":{"name":"x"}})")));
    EXPECT_FALSE(progress_token(json::parse("[1]")));

    EXPECT_EQ(cancelled_request_id(json::parse(R"({"method":"notifications/cancelled","params":{"requestId":4}})")),
              json(4));
    EXPECT_FALSE(cancelled_request_id(json::parse(R"({"method":"notifications/cancelled","params":{}})")));
    EXPECT_FALSE(cancelled_request_id(json::parse(R"({"method":"ping","params":{"requestId":4}})")));
    EXPECT_NE(request_key(json(7)), request_key(json("7")));
}

TEST(CallControl, AWithdrawnToolCallGetsNoReplyAndQuickMessagesNeedNoSession) {
    McpSession session = new_mcp_session(std::nullopt);
    const json call = json::parse(R"({"jsonrpc":"2.0","id":5,"method":"tools/call","params":{"name":"get_project"}})");
    EXPECT_TRUE(runs_tool(call));
    auto control = std::make_shared<CallControl>();
    control->cancel();
    EXPECT_FALSE(handle_tool_message(session, call, control, nullptr));
    const auto written = handle_tool_message(session, call, std::make_shared<CallControl>(), nullptr);
    ASSERT_TRUE(written);
    const std::optional<json> answered = json::parse(*written);
    EXPECT_EQ((*answered)["id"], 5);
    EXPECT_EQ((*answered)["result"]["isError"], false);

    EXPECT_FALSE(runs_tool(json::parse(R"({"jsonrpc":"2.0","id":1,"method":"ping"})")));
    EXPECT_EQ(handle_quick_message(json::parse(R"({"jsonrpc":"2.0","id":1,"method":"ping"})")),
              json::parse(R"({"id":1,"jsonrpc":"2.0","result":{}})"));
}

json call_request(const std::optional<json>& id) {
    json call{{"jsonrpc", "2.0"}, {"method", "tools/call"}, {"params", {{"name", "get_project"}}}};
    if (id) call["id"] = *id;
    return call;
}

// What a call listed after the cancellations and answers before it starts as.
TEST(CallTable, ACancellationThatComesFirstEndsItsCallOnlyInItsSessionAndOnlyOnce) {
    CallTable table;
    for (const char* open : {"s", "flood"}) table.open_session(open);
    table.cancel("s", json(5));
    table.cancel("s", json("tag"));
    // Answered before its cancellation came: the late one is dropped.
    auto answered = table.enter("s", call_request(json(8)));
    ASSERT_TRUE(answered);
    table.leave(*answered);
    table.cancel("s", json(8));
    // More cancellations for calls that never come than the table keeps
    // for a session: its oldest are forgotten, and no other session's.
    for (int id = 1000; id < 3000; ++id) table.cancel("flood", json(id));

    struct Row {
        const char* session;
        json id;
        bool starts_cancelled;
    };
    const Row rows[] = {
        {"s", json(5), true},
        {"s", json(5), false},  // a cancellation ends one call
        {"t", json(5), false},  // another session's request 5
        {"s", json("5"), false},
        {"s", json("tag"), true},
        {"s", json(8), false},  // its id used again after it answered
        {"flood", json(1000), false},
        {"flood", json(2999), true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.session) + " " + row.id.dump());
        auto entry = table.enter(row.session, call_request(row.id));
        ASSERT_TRUE(entry) << entry.error().dump();
        EXPECT_EQ(entry->control->cancelled(), row.starts_cancelled);
        EXPECT_EQ(entry->control->stopped(), row.starts_cancelled);
        table.leave(*entry);
    }
    // Sessions that never ended are forgotten too, the one left longest first.
    for (int n = 0; n < 300; ++n) {
        table.open_session("gone-" + std::to_string(n));
        table.cancel("gone-" + std::to_string(n), json(1));
    }
    for (const auto& [session, starts_cancelled] : {std::pair{"gone-0", false}, std::pair{"gone-299", true}}) {
        auto entry = table.enter(session, call_request(json(1)));
        ASSERT_TRUE(entry);
        EXPECT_EQ(entry->control->cancelled(), starts_cancelled) << session;
        table.leave(*entry);
    }
    EXPECT_TRUE(table.empty());
}

TEST(CallTable, AnIdStillRunningIsRefusedAndEndingTheSessionStopsEveryCallOfIt) {
    CallTable table;
    auto first = table.enter("s", call_request(json(5)));
    ASSERT_TRUE(first);
    const auto second = table.enter("s", call_request(json(5)));
    ASSERT_FALSE(second);
    EXPECT_EQ(second.error()["id"], 5);
    EXPECT_EQ(second.error()["error"]["code"], -32600);
    EXPECT_EQ(second.error()["error"]["message"],
              "The request id 5 belongs to a call still running in this session: give each request an id of its own.");
    // Refused, not replaced: the first call still gets its cancellation.
    table.cancel("s", json(5));
    EXPECT_TRUE(first->control->cancelled());

    auto other_id = table.enter("s", call_request(json("5")));
    auto unnamed = table.enter("s", call_request(std::nullopt));
    auto unnamed_too = table.enter("s", call_request(std::nullopt));
    auto other_session = table.enter("t", call_request(json(5)));
    ASSERT_TRUE(other_id && unnamed && unnamed_too && other_session);
    table.end_session("s");
    for (const auto* ended : {&*other_id, &*unnamed, &*unnamed_too}) {
        EXPECT_TRUE(ended->control->stopped());
        // Stopped, not withdrawn: each still answers.
        EXPECT_FALSE(ended->control->cancelled());
    }
    EXPECT_FALSE(other_session->control->stopped());

    table.leave(*first);
    auto again = table.enter("s", call_request(json(5)));
    EXPECT_TRUE(again) << again.error().dump();
    table.stop_all();
    EXPECT_TRUE(other_session->control->stopped());
}

// What a session keeps for calls that have not come is bounded in bytes as
// well as in count, lives only as long as the session, and an early
// cancellation older than the crossing window is taken for a late one.
TEST(CallTable, KeptCancellationsAreBoundedInBytesAndEndWithTheirSession) {
    struct Row {
        const char* name;
        std::function<void(CallTable&)> before;
        bool starts_cancelled;
    };
    const std::string long_id(16 * 1024 - 4, 'x');
    const Row rows[] = {
        {"kept", [](CallTable&) {}, true},
        {"pushed out by a few long ids",
         [&](CallTable& table) {
             for (int n = 0; n < 4; ++n) table.cancel("s", json(long_id + std::to_string(n)));
         },
         false},
        {"not pushed out by a few short ones",
         [](CallTable& table) {
             for (int n = 0; n < 100; ++n) table.cancel("s", json(n + 100));
         },
         true},
        {"session ended, then opened again under its name",
         [](CallTable& table) {
             table.end_session("s");
             table.cancel("s", json(7));  // late: its session had ended
             table.open_session("s");
         },
         false},
        {"session forgotten", [](CallTable& table) { table.forget_session("s"); }, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        CallTable table;
        table.open_session("s");
        table.cancel("s", json(7));
        row.before(table);
        auto entry = table.enter("s", call_request(json(7)));
        ASSERT_TRUE(entry);
        EXPECT_EQ(entry->control->cancelled(), row.starts_cancelled);
        table.leave(*entry);
    }
    // A session that was never opened keeps nothing.
    CallTable table;
    table.cancel("never", json(7));
    auto entry = table.enter("never", call_request(json(7)));
    ASSERT_TRUE(entry);
    EXPECT_FALSE(entry->control->cancelled());
    // Past the window a kept cancellation no longer ends the call that
    // reuses its id.
    CallTable no_window(std::chrono::steady_clock::duration::zero());
    no_window.open_session("s");
    no_window.cancel("s", json(7));
    auto reused = no_window.enter("s", call_request(json(7)));
    ASSERT_TRUE(reused);
    EXPECT_FALSE(reused->control->cancelled());
}

}  // namespace

// A tool call's control: stops reach the linked work, and progress only grows.
#include <gtest/gtest.h>

#include <atomic>
#include <vector>

#include "mcp/call_control.hpp"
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
    auto answered = handle_tool_message(session, call, std::make_shared<CallControl>(), nullptr);
    ASSERT_TRUE(answered);
    EXPECT_EQ((*answered)["id"], 5);
    EXPECT_EQ((*answered)["result"]["isError"], false);

    EXPECT_FALSE(runs_tool(json::parse(R"({"id":1,"method":"ping"})")));
    EXPECT_EQ(handle_quick_message(json::parse(R"({"id":1,"method":"ping"})")),
              json::parse(R"({"id":1,"jsonrpc":"2.0","result":{}})"));
}

}  // namespace

// A tool call stopped while it works (cancelled by the client, or the server
// ending): the programs it runs are ended, it answers "Cancelled.", and it
// neither changes the project nor leaves files. Real espeak-ng.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "mcp/call_control.hpp"
#include "mcp/mcp_replies_support.hpp"
#include "mcp/mcp_tools_support.hpp"
#include "voice/media.hpp"

namespace ovrane::mcp::testing {
namespace {

class StoppedCalls : public SessionTest {};

json narration_call(int id) {
    return json{{"jsonrpc", "2.0"},
                {"id", id},
                {"method", "tools/call"},
                {"params",
                 {{"name", "add_narration"},
                  {"arguments", {{"index", 0}, {"text", "Hello there"}, {"model", "system"}, {"offset", 1.5}}}}}};
}

TEST_F(StoppedCalls, ANarrationStoppedMidwayChangesNothingAndLeavesNoFiles) {
    ok(call_tool(session, "add_text", json{{"text", "Hi"}}));
    const model::Project before = session.project;
    const std::string saved = file_bytes();

    auto stopped = std::make_shared<CallControl>();
    stopped->stop();
    const auto reply = handle_tool_message(session, narration_call(1), stopped, nullptr);
    ASSERT_TRUE(reply);
    EXPECT_EQ((*reply)["result"]["isError"], true) << reply->dump();
    EXPECT_EQ((*reply)["result"]["content"][0]["text"], "Cancelled.");
    // The offset it set before speaking went with it.
    EXPECT_TRUE(model::projects_equal(session.project, before));
    EXPECT_EQ(file_bytes(), saved);
    // Nor a folder for the clip it never made.
    const fs::path media = voice::project_media_path(file);
    EXPECT_FALSE(fs::exists(media)) << media;

    // The same call, not stopped, speaks: the stop was what ended it.
    const auto spoken = handle_tool_message(session, narration_call(2), std::make_shared<CallControl>(), nullptr);
    ASSERT_TRUE(spoken);
    EXPECT_EQ((*spoken)["result"]["isError"], false) << spoken->dump();
    ASSERT_TRUE(session.project.elements[0].narration);
    EXPECT_EQ(test_support::files_in(media).size(), 1u);
}

// A render_frame cancelled right after it was asked for, over standard input
// and output: it gets no answer and its picture never appears, not even
// later; the call after it is answered.
TEST(StoppedCallsOverStdio, ARenderFrameCancelledAtOnceAnswersNothingAndWritesNothing) {
    const fs::path dir = test_support::scratch_dir("stopped-render-frame");
    const fs::path project = dir / "talk.strovel";
    const fs::path still = dir / "still.png";
    const json cancel{{"jsonrpc", "2.0"},
                      {"method", "notifications/cancelled"},
                      {"params", {{"requestId", 5}, {"reason", "changed my mind"}}}};
    const auto replies = run_mcp_lines(
        dir, {initialize_request(1), tool_request(2, "create_project", {{"path", project.string()}}),
              tool_request(3, "add_text", {{"text", "Hello"}}), tool_request(4, "add_drawing", {{"name", "Star"}}),
              tool_request(5, "render_frame", {{"out", still.string()}}), cancel,
              tool_request(6, "get_status", json::object())});
    for (int id : {2, 3, 4, 6}) {
        ASSERT_EQ(replies.count(id), 1u) << id;
        EXPECT_EQ(replies.at(id)["result"]["isError"], false) << replies.at(id).dump();
    }
    // The server has ended: whatever the call would have written is there now.
    EXPECT_EQ(replies.count(5), 0u) << replies.at(5).dump();
    EXPECT_FALSE(fs::exists(still));
    EXPECT_EQ(test_support::files_in(dir), std::vector<fs::path>{project});
}

}  // namespace
}  // namespace ovrane::mcp::testing

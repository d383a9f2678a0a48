// A tool call stopped while it works (cancelled by the client, or the server
// ending): the programs it runs are ended, it answers "Cancelled.", and it
// neither changes the project nor leaves files. Real espeak-ng.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "mcp/call_control.hpp"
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
    const fs::path media = voice::project_media_dir(file);
    EXPECT_EQ(test_support::files_in(media), std::vector<fs::path>{}) << media;

    // The same call, not stopped, speaks: the stop was what ended it.
    const auto spoken = handle_tool_message(session, narration_call(2), std::make_shared<CallControl>(), nullptr);
    ASSERT_TRUE(spoken);
    EXPECT_EQ((*spoken)["result"]["isError"], false) << spoken->dump();
    ASSERT_TRUE(session.project.elements[0].narration);
    EXPECT_EQ(test_support::files_in(media).size(), 1u);
}

}  // namespace
}  // namespace ovrane::mcp::testing

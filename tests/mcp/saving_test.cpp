// Every tool that changes the project saves it before it answers; the tools
// that only read leave the file alone; a failed save leaves the session as
// it was before the call.
#include <gtest/gtest.h>

#include <vector>

#include "mcp/mcp_tools_support.hpp"

namespace ovrane::mcp::testing {
namespace {

using Saving = SessionTest;

struct Call {
    const char* tool;
    const char* arguments;
};

TEST_F(Saving, EveryChangingToolWritesTheSessionsProject) {
    const std::string picture = mcp_fixture("picture.gif").string();
    const std::vector<json> calls = {
        {{"tool", "create_project"}, {"arguments", {{"path", file.string()}, {"title", "Saved"}}}},
        {{"tool", "add_text"}, {"arguments", args(R"({"text": "One"})")}},
        {{"tool", "add_drawing"}, {"arguments", args(R"({"name": "Key"})")}},
        {{"tool", "add_image"}, {"arguments", {{"path", picture}}}},
        {{"tool", "update_element"}, {"arguments", args(R"({"index": 0, "text": "Two"})")}},
        {{"tool", "move_element"}, {"arguments", args(R"({"from": 0, "to": 2})")}},
        {{"tool", "duplicate_element"}, {"arguments", args(R"({"index": 1})")}},
        {{"tool", "remove_element"}, {"arguments", args(R"({"index": 0})")}},
        {{"tool", "set_scene"}, {"arguments", args(R"({"captions": true})")}},
        {{"tool", "save_project"}, {"arguments", json::object()}},
    };
    for (const json& call : calls) {
        const std::string tool = call["tool"];
        fs::remove(file);
        ok(call_tool(session, tool, call["arguments"]));
        ASSERT_TRUE(fs::exists(file)) << tool;
        expect_file_holds_session();
    }
    EXPECT_EQ(session.project.elements.size(), 3u);
}

TEST_F(Saving, ReadingToolsLeaveTheFileAlone) {
    ok(call_tool(session, "add_text", args(R"({"text": "One"})")));
    const std::string before = file_bytes();
    for (const Call& call : {Call{"get_project", "{}"}, Call{"cinematic_guide", "{}"}}) {
        fs::remove(file);
        ok(call_tool(session, call.tool, args(call.arguments)));
        EXPECT_FALSE(fs::exists(file)) << call.tool;
    }
    test_support::spit(file, before);
    const fs::path other = dir / "other.strovel";
    fs::copy_file(file, other);
    ok(call_tool(session, "open_project", {{"path", other.string()}}));
    EXPECT_EQ(test_support::slurp(other), before);
}

// A change the file could not take is not kept: it would be written by the
// next save, and an agent that tries again would get it twice.
TEST_F(Saving, AFailedSaveLeavesTheSessionAsItWasAndTheNextSaveWritesOnlyItsOwnChange) {
    session.path = (dir / "missing-folder" / "talk.strovel").string();
    const model::Project before = session.project;
    const std::string message = failure(call_tool(session, "add_text", args(R"({"text": "Waiting"})")));
    EXPECT_TRUE(message.starts_with("Couldn't save the project to " + *session.path + ": ")) << message;
    EXPECT_TRUE(model::projects_equal(session.project, before));
    session.path = file.string();
    ok(call_tool(session, "add_drawing", args(R"({"name": "Star"})")));
    expect_file_holds_session();
    EXPECT_EQ(session.project.elements.size(), before.elements.size() + 1);
}

}  // namespace
}  // namespace ovrane::mcp::testing

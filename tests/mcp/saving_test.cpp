// Every tool that changes the project saves it before it answers; the tools
// that only read leave the file alone; a failed save keeps the change in
// memory for the next save.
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

TEST_F(Saving, AFailedSaveKeepsTheNewItemForTheNextSave) {
    session.path = (dir / "missing-folder" / "talk.strovel").string();
    EXPECT_FALSE(call_tool(session, "add_text", args(R"({"text": "Waiting"})")).has_value());
    ASSERT_EQ(session.project.elements.size(), 1u);
    session.path = file.string();
    ok(call_tool(session, "add_drawing", args(R"({"name": "Star"})")));
    expect_file_holds_session();
    EXPECT_EQ(session.project.elements.size(), 2u);
}

}  // namespace
}  // namespace ovrane::mcp::testing

// The playbook agents are told to read first.
#include <gtest/gtest.h>

#include "mcp/guide.hpp"
#include "mcp/mcp_tools_support.hpp"

namespace ovrane::mcp::testing {
namespace {

// Calls the guide tool directly in a session without a project path and expects the fixture's text
// back as one JSON string, whether the arguments are empty, unknown to it or null.
TEST(CinematicGuide, AnswersThePlaybookTextUnchangedWhateverTheArguments) {
    McpSession session = new_mcp_session(std::nullopt);
    const std::string expected = test_support::slurp(mcp_fixture("cinematic_guide.txt"));
    for (const char* arguments : {R"({})", R"({"style": "bold"})", R"(null)"}) {
        const ToolOutcome answer = cinematic_guide(session, args(arguments));
        ASSERT_TRUE(answer.has_value());
        ASSERT_TRUE(answer->is_string());
        EXPECT_EQ(answer->get<std::string>(), expected);
    }
    // Asking for the guide must not give the session a project file.
    EXPECT_FALSE(session.path.has_value());
    EXPECT_EQ(expected.back(), '.');
}

}  // namespace
}  // namespace ovrane::mcp::testing

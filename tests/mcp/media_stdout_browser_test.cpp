// While the card engine's browser draws a card for a still, nothing but
// JSON-RPC replies reaches the MCP output.
#include "mcp/mcp_replies_support.hpp"

namespace ovrane::mcp::testing {
namespace {

TEST(McpOutputBrowser, EveryLineIsAReplyWhileTheBrowserDrawsACard) {
    const fs::path dir = test_support::scratch_dir("mcp-card-stdout");
    const fs::path project = dir / "card_talk.strovel";
    fs::copy_file(fs::path(OVRANE_FIXTURES) / "cli" / "card_talk.strovel", project);
    const auto replies = run_mcp_lines(dir, {
                                                initialize_request(1),
                                                tool_request(2, "open_project", {{"path", project.string()}}),
                                                tool_request(3, "render_frame", {{"out", (dir / "card.png").string()},
                                                                                 {"time", 30}}),
                                            });
    ASSERT_EQ(replies.size(), 3u);
    EXPECT_EQ(replies.at(3)["result"]["isError"], false) << replies.at(3).dump();
    EXPECT_TRUE(fs::exists(dir / "card.png"));
}

}  // namespace
}  // namespace ovrane::mcp::testing

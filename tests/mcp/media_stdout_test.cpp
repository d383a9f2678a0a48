// While agent tools run other programs (the device probe's programs,
// espeak-ng, ffmpeg), nothing but JSON-RPC replies reaches the MCP output.
#include "mcp/mcp_replies_support.hpp"

namespace ovrane::mcp::testing {
namespace {

TEST(McpOutput, EveryLineIsAReplyWhileToolsRunChildren) {
    const fs::path dir = test_support::scratch_dir("mcp-media-stdout");
    const std::string quick = R"("draw_secs": 0.3, "pause_secs": 0.1, "move_secs": 0.1)";
    const auto replies = run_mcp_lines(
        dir, {
                 initialize_request(1),
                 json{{"jsonrpc", "2.0"}, {"method", "notifications/initialized"}},
                 tool_request(2, "create_project", {{"path", (dir / "talk").string()}}),
                 tool_request(3, "set_scene", args(R"({"end_hold_secs": 0.1, "zoom_out_at_end": false})")),
                 tool_request(4, "add_text", json::parse(R"({"text": "Hi", )" + quick + "}")),
                 tool_request(5, "add_narration", args(R"({"index": 0, "text": "Hello."})")),
                 tool_request(6, "make_music", args(R"({"seconds": 3})")),
                 tool_request(7, "check_device", json::object()),
                 tool_request(8, "list_options", json::object()),
                 tool_request(9, "render_frame", {{"out", (dir / "f.jpg").string()}}),
                 tool_request(10, "export_video", {{"out", (dir / "v.mp4").string()}, {"quality", 360}}),
                 tool_request(11, "add_narration", args(R"({"index": 0, "text": "Bye.", "model": "kokoro"})")),
             });
    std::set<int> answered;
    for (const auto& [id, reply] : replies) {
        answered.insert(id);
        // Every tool succeeds but the last, whose voice isn't installed.
        if (id >= 2) {
            EXPECT_EQ(reply["result"]["isError"], id == 11) << reply.dump();
        }
    }
    EXPECT_EQ(answered, (std::set<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}));
    EXPECT_TRUE(fs::exists(dir / "v.mp4"));
}

}  // namespace
}  // namespace ovrane::mcp::testing

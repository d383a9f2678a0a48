// While agent tools run other programs (the device probe's programs,
// espeak-ng, ffmpeg), nothing but JSON-RPC replies reaches the MCP output.
#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <sstream>

#include "mcp/mcp_tools_support.hpp"
#include "platform/process.hpp"

namespace ovrane::mcp::testing {
namespace {

// The id must be unique within a run, because replies are told apart by it alone.
json tool_request(int id, const char* name, json arguments) {
    return json{{"jsonrpc", "2.0"}, {"id", id}, {"method", "tools/call"},
                {"params", {{"name", name}, {"arguments", std::move(arguments)}}}};
}

TEST(McpOutput, EveryLineIsAReplyWhileToolsRunChildren) {
    const fs::path dir = test_support::scratch_dir("mcp-media-stdout");
    const std::string quick = R"("draw_secs": 0.3, "pause_secs": 0.1, "move_secs": 0.1)";
    // Later calls build on earlier ones: the project comes first, and the text exists before its
    // narration. The notification has no id and so gets no reply, which makes 12 messages but 11
    // replies.
    std::vector<json> requests{
        json{{"jsonrpc", "2.0"}, {"id", 1}, {"method", "initialize"},
             {"params", {{"protocolVersion", "2025-06-18"}, {"capabilities", json::object()},
                         {"clientInfo", {{"name", "t"}, {"version", "1"}}}}}},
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
    };
    std::string input;
    // Messages are separated by line ends. An unindented dump stays on one line, since a line
    // break inside a string is escaped.
    for (const json& request : requests) input += request.dump() + "\n";

    platform::Command server;
    server.program = (fs::path(OVRANE_BINARY_DIR) / "ovrane").string();
    server.args = {"--mcp"};
    server.working_dir = dir;
    // The whole input is handed over at once and the output is read after the server has ended, so
    // stray text from any child program during the run would show up among the lines.
    auto ran = platform::run(server, {.input = input, .timeout = std::chrono::minutes(10)});
    ASSERT_TRUE(ran) << ran.error();
    // A bad exit does not stop the test here, so the lines written before it are still checked.
    EXPECT_TRUE(ran->success()) << ran->err;

    std::istringstream lines(ran->out);
    std::string line;
    std::set<int> answered;
    while (std::getline(lines, line)) {
        // With exceptions off, text that is not JSON gives a discarded value, and the failure can
        // then quote the offending line.
        const json reply = json::parse(line, nullptr, false);
        ASSERT_FALSE(reply.is_discarded()) << "not JSON on the reply stream: " << line;
        EXPECT_EQ(reply["jsonrpc"], "2.0") << line;
        ASSERT_TRUE(reply.contains("id") && reply["id"].is_number_integer()) << line;
        EXPECT_TRUE(reply.contains("result")) << line;
        answered.insert(reply["id"].get<int>());
        // Call 11 asks for the "kokoro" model and may succeed or fail, but it must still be
        // answered properly. The reply to initialize is not a tool result, so the flag is checked
        // only where present.
        if (reply["id"] != 11 && reply["result"].contains("isError")) {
            EXPECT_EQ(reply["result"]["isError"], false) << line;
        }
    }
    // Replies may come in any order, but a missing or unexpected id fails.
    EXPECT_EQ(answered, (std::set<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}));
    EXPECT_TRUE(fs::exists(dir / "v.mp4"));
}

}  // namespace
}  // namespace ovrane::mcp::testing

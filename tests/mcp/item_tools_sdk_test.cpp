// An agent builds a short video through the official MCP client over
// standard input and output, and the file it leaves behind exports headless
// to an MP4 that ffprobe reads.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "mcp/mcp_tools_support.hpp"
#include "mcp/sdk_scenario.hpp"
#include "platform/process.hpp"

namespace ovrane::mcp::testing {
namespace {

// A folder of its own, so this test never installs into the folder another
// client test is installing into at the same time.
const fs::path kScenarioInstall = fs::path(OVRANE_BINARY_DIR) / "mcp_sdk_scenario";

// The text of each tool result, failing the test for results that are errors.
std::vector<std::string> result_texts(const json& results) {
    std::vector<std::string> texts;
    for (const json& result : results) {
        EXPECT_EQ(result["isError"], false) << result.dump();
        texts.push_back(result["content"][0]["text"].get<std::string>());
    }
    return texts;
}

TEST(ItemToolsThroughTheSdk, AgentBuildsAVideoThatExportsHeadless) {
    const fs::path dir = test_support::scratch_dir("sdk-scenario");
    const fs::path project = dir / "tea.strovel";
    const std::string quick = R"("draw_secs": 0.4, "pause_secs": 0.2, "move_secs": 0.2)";
    json calls = json::array({
        {{"name", "create_project"}, {"arguments", {{"path", (dir / "tea").string()}, {"title", "Tea"}}}},
        {{"name", "set_scene"}, {"arguments", args(R"({"end_hold_secs": 0.2, "zoom_out_at_end": false})")}},
        {{"name", "add_text"}, {"arguments", args((R"({"text": "Why tea?", )" + quick + "}").c_str())}},
        {{"name", "add_drawing"}, {"arguments", args((R"({"name": "light bulb", )" + quick + "}").c_str())}},
        {{"name", "add_image"},
         {"arguments", json::parse(R"({"path": ")" + mcp_fixture("picture.png").string() + R"(", "width": 300, )" +
                                   quick + "}")}},
        {{"name", "move_element"}, {"arguments", args(R"({"from": 2, "to": 0})")}},
        {{"name", "duplicate_element"}, {"arguments", args(R"({"index": 1, "y": 200})")}},
        {{"name", "get_project"}, {"arguments", json::object()}},
    });
    auto ran = run_sdk_scenario(kScenarioInstall, calls, dir, std::chrono::minutes(2));
    ASSERT_TRUE(ran) << ran.error();
    const std::vector<std::string> texts = result_texts(*ran);
    ASSERT_EQ(texts.size(), calls.size());

    EXPECT_EQ(json::parse(texts[0]), (json{{"created", project.string()}}));
    EXPECT_EQ(json::parse(texts[4])["added_index"], 2);
    EXPECT_EQ(json::parse(texts[5])["moved_to"], 0);
    EXPECT_EQ(json::parse(texts[5])["item"]["type"], "image");
    EXPECT_EQ(json::parse(texts[6])["added_index"], 2);

    const json description = json::parse(texts[7]);
    EXPECT_EQ(description["path"], project.string());
    std::vector<std::string> kinds;
    for (const json& item : description["items"]) kinds.push_back(item["item"]["type"]);
    EXPECT_EQ(kinds, (std::vector<std::string>{"image", "text", "text", "drawing"}));
    EXPECT_EQ(description["items"][2]["item"]["text"], "Why tea?");
    EXPECT_EQ(description["items"][2]["y"], 200.0);
    EXPECT_EQ(description["items"][3]["item"]["name"], "Light bulb");
    // The picture keeps its 4:3 shape at the width asked for.
    EXPECT_EQ(description["items"][0]["approx_size"], json::parse("[300.0, 225.0]"));

    // The file holds what the agent was last told.
    auto saved = load_project_file(project.string());
    ASSERT_TRUE(saved.has_value()) << saved.error();
    McpSession reread{*saved, project.string()};
    EXPECT_EQ(call_tool(reread, "get_project", json::object()).value_or(json()), description);

    const fs::path video = dir / "tea.mp4";
    platform::Command exporting;
    exporting.program = (fs::path(OVRANE_BINARY_DIR) / "ovrane").string();
    exporting.args = {project.string(), "--export", video.string(), "--quality", "360"};
    auto exported = platform::run(exporting, {.timeout = std::chrono::minutes(5)});
    ASSERT_TRUE(exported && exported->success()) << (exported ? exported->err : exported.error());

    // Four items of 0.8 s each and the end hold.
    expect_h264_video(video, 640, 360, description["total_secs"].get<double>());
}

}  // namespace
}  // namespace ovrane::mcp::testing

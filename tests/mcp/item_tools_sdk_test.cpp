// An agent builds a short video through the official MCP client over
// standard input and output, and the file it leaves behind exports headless
// to an MP4 that ffprobe reads.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "mcp/mcp_tools_support.hpp"
#include "platform/process.hpp"

namespace ovrane::mcp::testing {
namespace {

const fs::path kClientSource = fs::path(OVRANE_FIXTURES) / ".." / "mcp" / "sdk_client";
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
    platform::Command install;
    install.program = (kClientSource / "install").string();
    install.args = {kScenarioInstall.string()};
    auto installed = platform::run(install, {.timeout = std::chrono::minutes(10)});
    ASSERT_TRUE(installed && installed->success()) << (installed ? installed->err : installed.error());
    fs::copy_file(kClientSource / "scenario.mjs", kScenarioInstall / "scenario.mjs",
                  fs::copy_options::overwrite_existing);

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
    test_support::spit(dir / "calls.json", calls.dump());

    platform::Command client;
    client.program = "node";
    client.args = {(kScenarioInstall / "scenario.mjs").string(), (fs::path(OVRANE_BINARY_DIR) / "ovrane").string(),
                   (dir / "calls.json").string()};
    client.working_dir = dir;
    auto ran = platform::run(client, {.timeout = std::chrono::minutes(2)});
    ASSERT_TRUE(ran) << ran.error();
    ASSERT_TRUE(ran->success()) << ran->out << ran->err;
    const std::vector<std::string> texts = result_texts(json::parse(ran->out));
    ASSERT_EQ(texts.size(), calls.size());

    EXPECT_EQ(json::parse(texts[0]), (json{{"created", project.string()}}));
    EXPECT_EQ(json::parse(texts[4])["added_index"], 2);
    EXPECT_EQ(json::parse(texts[5]), (json{{"moved_to", 0}}));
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

    platform::Command probe;
    probe.program = "ffprobe";
    probe.args = {"-v", "error", "-select_streams", "v:0", "-show_entries", "stream=codec_name,width,height",
                  "-show_entries", "format=duration", "-of", "json", video.string()};
    auto probed = platform::run(probe, {.timeout = std::chrono::minutes(1)});
    ASSERT_TRUE(probed && probed->success()) << (probed ? probed->err : probed.error());
    const json facts = json::parse(probed->out);
    EXPECT_EQ(facts["streams"][0]["codec_name"], "h264");
    EXPECT_EQ(facts["streams"][0]["width"], 640);
    EXPECT_EQ(facts["streams"][0]["height"], 360);
    // Four items of 0.8 s each and the end hold.
    EXPECT_NEAR(std::stod(facts["format"]["duration"].get<std::string>()), description["total_secs"].get<double>(), 0.3);
}

}  // namespace
}  // namespace ovrane::mcp::testing

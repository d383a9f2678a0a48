// The official MCP client (TypeScript SDK, pinned by its lockfile) talks to
// `ovrane --mcp` over standard input and output.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "mcp/catalogue.hpp"
#include "mcp/dispatcher.hpp"
#include "mcp/sdk_scenario.hpp"
#include "platform/process.hpp"

namespace {

using namespace ovrane;
using nlohmann::json;
namespace fs = std::filesystem;

const fs::path kClientInstall = fs::path(OVRANE_BINARY_DIR) / "mcp_sdk_client";

TEST(McpSdkClient, ConnectsListsAndCallsTools) {
    // The test step installs the client; this is a no-op then, and installs
    // it from the lockfile when the suite runs on its own.
    const auto installed = mcp::testing::install_sdk_client(kClientInstall);
    ASSERT_TRUE(installed) << (installed ? std::string() : installed.error());

    const std::string probe_tool = "get_project";
    platform::Command client;
    client.program = "node";
    client.args = {(kClientInstall / "client.mjs").string(), (fs::path(OVRANE_BINARY_DIR) / "ovrane").string(),
                   probe_tool};
    client.working_dir = kClientInstall;
    auto ran = platform::run(client, {.timeout = std::chrono::minutes(2)});
    ASSERT_TRUE(ran) << ran.error();
    ASSERT_TRUE(ran->success()) << ran->out << ran->err;
    json report = json::parse(ran->out);

    EXPECT_EQ(report["server"], (json{{"name", "ovrane"}, {"title", "Ovrane"}, {"version", "0.0.45"}}));
    EXPECT_TRUE(report["instructions"].get<std::string>().starts_with("Ovrane makes cinematic whiteboard"));

    json names = json::array();
    for (const json& tool : mcp::build_tool_catalogue()) names.push_back(tool["name"]);
    EXPECT_EQ(report["tools"], names);

    // The tool answers over the protocol exactly what it answers in process.
    mcp::McpSession session = mcp::new_mcp_session(std::nullopt);
    json expected = mcp::tool_call_result(mcp::call_tool(session, probe_tool, json::object()));
    EXPECT_EQ(report["called"]["content"], expected["content"]);
    EXPECT_EQ(report["called"]["isError"], expected["isError"]);

    EXPECT_EQ(report["unknown"]["isError"], true);
    EXPECT_EQ(report["unknown"]["content"], json::parse(R"([{"type":"text","text":"Unknown tool no_such_tool"}])"));
}

}  // namespace

// The official MCP client (TypeScript SDK, pinned by its lockfile) talks to
// `ovrane --mcp` over standard input and output.
#include <gtest/gtest.h>

#include <chrono>
#include <expected>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "mcp/catalogue.hpp"
#include "mcp/dispatcher.hpp"
#include "mcp/sdk_scenario.hpp"
#include "platform/process.hpp"
#include "support/test_files.hpp"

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

// Whether the client installed in `dir` loads: what every test that runs it
// needs of an install.
bool client_loads(const fs::path& dir) {
    platform::Command node;
    node.program = "node";
    node.args = {"--input-type=module", "-e", "await import('@modelcontextprotocol/sdk/client/index.js');"};
    node.working_dir = dir;
    auto ran = platform::run(node, {.timeout = std::chrono::minutes(1)});
    return ran && ran->success();
}

TEST(McpSdkClient, TheInstallCountsOnlyAFinishedInstall) {
    const fs::path dest = test_support::scratch_dir("client");
    const fs::path package = dest / "node_modules" / "@modelcontextprotocol" / "sdk";

    // From nothing.
    ASSERT_TRUE(mcp::testing::install_sdk_client(dest));
    ASSERT_TRUE(client_loads(dest));

    // A finished install is left as it is.
    test_support::spit(dest / "node_modules" / "kept", "x");
    ASSERT_TRUE(mcp::testing::install_sdk_client(dest));
    EXPECT_TRUE(fs::exists(dest / "node_modules" / "kept"));

    // Tests that share a folder install into it at once: each install
    // succeeds and every script comes out whole.
    for (const auto& entry : fs::directory_iterator(dest))
        if (entry.path().extension() == ".mjs") fs::remove(entry.path());
    std::vector<std::expected<void, std::string>> results(8);
    {
        std::vector<std::jthread> installs;
        for (auto& result : results) installs.emplace_back([&] { result = mcp::testing::install_sdk_client(dest); });
    }
    for (const auto& result : results) EXPECT_TRUE(result) << result.error();
    for (const auto& entry : fs::directory_iterator(mcp::testing::sdk_client_source())) {
        if (entry.path().extension() != ".mjs") continue;
        EXPECT_EQ(test_support::slurp(dest / entry.path().filename()), test_support::slurp(entry.path()))
            << entry.path().filename();
    }

    // What a run stopped one second into npm ci leaves: the lockfile beside an
    // empty package folder. The next install finds it half done and mends it.
    fs::remove_all(dest / "node_modules");
    fs::create_directories(package);
    ASSERT_TRUE(fs::exists(dest / "package-lock.json"));
    ASSERT_FALSE(client_loads(dest));
    const auto mended = mcp::testing::install_sdk_client(dest);
    ASSERT_TRUE(mended) << mended.error();
    EXPECT_TRUE(client_loads(dest));
    EXPECT_TRUE(fs::exists(package / "package.json"));
}

}  // namespace

// The official MCP client (TypeScript SDK, pinned by its lockfile) talks to
// a real `ovrane serve` over its Streamable HTTP transport: it connects,
// lists the tools, calls one and ends its session.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include <nlohmann/json.hpp>

#include "cli/running_support.hpp"
#include "mcp/sdk_scenario.hpp"
#include "mcp/catalogue.hpp"
#include "platform/process.hpp"
#include "service_support.hpp"
#include "support/test_files.hpp"

namespace ovrane::service {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;

// Runs the official client in Node against the real program in a process of its own, then checks
// the JSON report that the client script prints. The client is installed first, the service is
// started on a port it reports itself, and the script gets that endpoint and the tool to call as
// arguments. A raw request then checks that the session has ended, and the service is shut down
// last, since that request still needs it.
const fs::path kClientInstall = fs::path(OVRANE_BINARY_DIR) / "mcp_sdk_client";

TEST(McpSdkHttpClient, ConnectsListsCallsAndEndsItsSession) {
    const auto installed = mcp::testing::install_sdk_client(kClientInstall);
    ASSERT_TRUE(installed) << (installed ? std::string() : installed.error());

    auto served = test::serve(test_support::scratch_dir("sdk http"));
    ASSERT_TRUE(served);
    const std::string endpoint = served->at.endpoint;
    const std::uint16_t port = served->at.port;

    platform::Command client;
    client.program = "node";
    client.args = {(kClientInstall / "http_client.mjs").string(), endpoint, "get_status"};
    client.working_dir = kClientInstall;
    auto ran = platform::run(client, {.input = std::nullopt, .timeout = std::chrono::minutes(2)});
    ASSERT_TRUE(ran) << ran.error();
    ASSERT_TRUE(ran->success()) << ran->out << ran->err;
    const json report = json::parse(ran->out);

    EXPECT_EQ(report["server"]["name"], "ovrane");
    const std::string session = report["session"];
    EXPECT_EQ(session.size(), 20u);
    EXPECT_TRUE(report["after_terminate"].is_null());
    json names = json::array();
    // The expected names come from the program's own catalogue, and arrays compare in order, so
    // the client must list the same tools in the same sequence.
    for (const json& tool : mcp::build_tool_catalogue()) names.push_back(tool["name"]);
    EXPECT_EQ(report["tools"], names);
    EXPECT_EQ(report["called"]["isError"], false);
    // The tool's result is text that itself holds JSON, so it is parsed a second time.
    const json status = json::parse(report["called"]["content"][0]["text"].get<std::string>());
    EXPECT_EQ(status["app"], "Ovrane");
    EXPECT_EQ(status["service"], port) << "the service reports its own port";

    // The ended session is gone from the service.
    auto gone = test::http_exchange(port, test::http_request("POST", "/mcp", R"({"jsonrpc":"2.0","id":1,"method":"ping"})",
                                                             "Mcp-Session-Id: " + session + "\r\n"));
    EXPECT_EQ(gone.status, 404);

    test::shut_down(*served);
}

}  // namespace
}  // namespace ovrane::service

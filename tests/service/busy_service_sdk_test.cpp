// The local service while six agents each run a long export, driven by the
// official MCP client over HTTP: health, a seventh agent's initialize, ping,
// listing and a quick tool are answered while all six are still at work, the
// service reports itself running, and cancelled exports leave no file and no
// ffmpeg behind. How quickly they answer is bench/service's to measure: a
// busy test machine can take longer than any promise about wall time.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

#include <nlohmann/json.hpp>

#include "cli/running_support.hpp"
#include "mcp/sdk_scenario.hpp"
#include "platform/process.hpp"
#include "service_support.hpp"
#include "support/test_files.hpp"

namespace ovrane::service {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;

const fs::path kInstall = fs::path(OVRANE_BINARY_DIR) / "mcp_sdk_busy_service";

TEST(BusyService, AnswersWhileSixExportsRunAndCancelsThemCleanly) {
    const auto installed = mcp::testing::install_sdk_client(kInstall);
    ASSERT_TRUE(installed) << (installed ? std::string() : installed.error());

    const fs::path dir = test_support::scratch_dir("busy service");
    auto served = test::start_ovrane({"serve", "--port", "0"}, dir);
    ASSERT_TRUE(served);
    ASSERT_TRUE(served->wait_for_err("\n")) << served->err;
    const auto at = test::served_at(served->err);
    ASSERT_TRUE(at) << served->err;
    const std::string endpoint = at->endpoint;
    const std::uint16_t port = at->port;

    platform::Command client;
    client.program = "node";
    client.args = {(kInstall / "long_calls.mjs").string(), "http", endpoint, dir.string()};
    client.working_dir = dir;
    auto ran = platform::run(client, {.input = std::nullopt, .timeout = std::chrono::minutes(5)});
    ASSERT_TRUE(ran) << ran.error();
    ASSERT_TRUE(ran->success()) << ran->out << ran->err << served->err;
    const json report = json::parse(ran->out);

    EXPECT_EQ(report["health_ms"].size(), 5u) << report.dump();
    EXPECT_EQ(report["sessions"], 6);
    EXPECT_EQ(report["status_service"], port) << "a busy service still reports itself running";
    // The six were still at work after everything above was answered: a
    // service that waited on its long calls would have let them finish first.
    EXPECT_EQ(report["parts_while_running"], 6);

    ASSERT_EQ(report["outcomes"].size(), 6u);
    for (const json& outcome : report["outcomes"])
        EXPECT_TRUE(outcome.get<std::string>().starts_with("rejected")) << outcome;
    EXPECT_EQ(report["ffmpeg_after"], json::array());
    EXPECT_EQ(report["videos"], json::array());
    EXPECT_EQ(report["errors"], json::array());

    EXPECT_EQ(test::http_exchange(port, test::http_request("POST", "/shutdown")).status, 200);
    EXPECT_EQ(served->finish(), platform::ExitStatus{platform::Exited{0}}) << served->err;
}

}  // namespace
}  // namespace ovrane::service

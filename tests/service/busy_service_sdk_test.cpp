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
    const fs::path dir = test_support::scratch_dir("busy service");
    auto served = test::serve(dir);
    ASSERT_TRUE(served);
    const auto ran = mcp::testing::run_long_calls(kInstall, {"http", served->at.endpoint, dir.string()}, dir);
    ASSERT_TRUE(ran) << ran.error() << served->process.err;
    const json& report = *ran;

    EXPECT_EQ(report["health_ms"].size(), 5u) << report.dump();
    EXPECT_EQ(report["sessions"], 6);
    EXPECT_EQ(report["status_service"], served->at.port) << "a busy service still reports itself running";
    // The six were still at work after everything above was answered: a
    // service that waited on its long calls would have let them finish first.
    EXPECT_EQ(report["parts_while_running"], 6);

    ASSERT_EQ(report["outcomes"].size(), 6u);
    for (const json& outcome : report["outcomes"])
        EXPECT_TRUE(outcome.get<std::string>().starts_with("rejected")) << outcome;
    EXPECT_EQ(report["ffmpeg_after"], json::array());
    EXPECT_EQ(report["videos"], json::array());
    EXPECT_EQ(report["errors"], json::array());

    test::shut_down(*served);
}

}  // namespace
}  // namespace ovrane::service

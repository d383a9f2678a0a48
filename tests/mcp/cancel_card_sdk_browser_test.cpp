// A card render cancelled through the official MCP client over standard
// input and output: the capture of a long animation stops between two
// frames, nothing is added to the project, and neither the staging folder
// nor a half-made card is left in the card cache. Real browser.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

#include <nlohmann/json.hpp>

#include "foundation/data_dir.hpp"
#include "mcp/sdk_scenario.hpp"
#include "platform/process.hpp"
#include "support/test_files.hpp"
#include "web/card_store.hpp"

namespace ovrane::mcp::testing {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

const fs::path kInstall = fs::path(OVRANE_BINARY_DIR) / "mcp_sdk_client";

TEST(CancelledCardOverStdio, StopsTheCaptureAndLeavesNothingBehind) {
    const fs::path dir = test_support::scratch_dir("cancel-card");
    const auto ran = run_long_calls(kInstall,
                                    {"card-cancel", (fs::path(OVRANE_BINARY_DIR) / "ovrane").string(), dir.string(),
                                     web::card_cache_dir().string()},
                                    dir);
    ASSERT_TRUE(ran) << ran.error();
    const json& report = *ran;

    EXPECT_TRUE(report["outcome"].get<std::string>().starts_with("rejected")) << report.dump();
    EXPECT_EQ(report["items_after"], report["items_before"]) << report.dump();
    EXPECT_EQ(report["staging_after"], json::array()) << report.dump();
    // Had the capture run on, the card would have been published.
    EXPECT_EQ(report["published_after"], report["published_before"]) << report.dump();
    EXPECT_EQ(report["errors"], json::array());
}

}  // namespace
}  // namespace ovrane::mcp::testing

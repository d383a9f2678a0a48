// A card render cancelled through the official MCP client over standard
// input and output: the capture of a long animation stops between two
// frames, nothing is added to the project or its file, and neither the
// staging folder nor a half-made card is left in the card cache. While it
// renders, the command line changes the same file without waiting for it.
// Real browser.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <variant>

#include <nlohmann/json.hpp>

#include "foundation/data_dir.hpp"
#include "mcp/sdk_scenario.hpp"
#include "mcp/session.hpp"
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
    // Only the command line's item came: the card never reached the file.
    EXPECT_EQ(report["cli_while_running"], true) << report.dump();
    EXPECT_EQ(report["cli_added_index"], 1) << report.dump();
    EXPECT_EQ(report["items_after"], report["items_before"].get<int>() + 1) << report.dump();
    EXPECT_EQ(report["texts_after"], json::array({"Hold", "From the command line"})) << report.dump();
    auto loaded = load_project_file((dir / "card.strovel").string());
    ASSERT_TRUE(loaded) << loaded.error();
    ASSERT_EQ(loaded->elements.size(), 2u);
    for (const model::Element& item : loaded->elements)
        EXPECT_FALSE(std::holds_alternative<model::WebKind>(item.kind)) << "a cancelled card reached the file";
    EXPECT_EQ(report["staging_after"], json::array()) << report.dump();
    // Had the capture run on, the card would have been published.
    EXPECT_EQ(report["published_after"], report["published_before"]) << report.dump();
    EXPECT_EQ(report["errors"], json::array());
}

}  // namespace
}  // namespace ovrane::mcp::testing

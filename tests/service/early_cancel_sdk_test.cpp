// A call the official MCP client aborts at once, over the local service's
// Streamable HTTP: its cancellation is read before the call itself, and the
// call ends as it arrives, writing no picture, video or voice and leaving the
// project's bytes as they were. Real ffmpeg and espeak-ng.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include <nlohmann/json.hpp>

#include "mcp/sdk_scenario.hpp"
#include "service_support.hpp"
#include "support/test_files.hpp"

namespace ovrane::service {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;

const fs::path kInstall = fs::path(OVRANE_BINARY_DIR) / "mcp_sdk_early_cancel";

TEST(EarlyCancelOverHttp, ACallAbortedBeforeTheServerHasItWritesNothingAndChangesNothing) {
    const fs::path dir = test_support::scratch_dir("early cancel");
    auto served = test::serve(dir);
    ASSERT_TRUE(served);
    const auto ran = mcp::testing::run_long_calls(kInstall, {"http-early-cancel", served->at.endpoint, dir.string()}, dir);
    ASSERT_TRUE(ran) << ran.error() << served->process.err;
    const json& report = *ran;
    // A reply to the cancelled call would show here, as a response to an id
    // the client no longer waits for.
    EXPECT_EQ(report["errors"], json::array()) << report.dump();

    for (const char* tool : {"render_frame", "export_video", "add_narration"}) {
        SCOPED_TRACE(tool);
        const json& row = report[tool];
        EXPECT_EQ(row["outcome"], "rejected: MCP error -32001: changed my mind") << row.dump();
        EXPECT_EQ(row["cancel_status"], 202) << row.dump();
        EXPECT_EQ(row["names_after"], row["names_before"]) << row.dump();
        EXPECT_EQ(row["project_unchanged"], true) << row.dump();
        // Not aborted, the same call writes what it makes.
        EXPECT_EQ(row["again_error"], false) << row.dump();
        EXPECT_GT(row["names_again"].size(), row["names_before"].size()) << row.dump();
    }
    test::shut_down(*served);
}

}  // namespace
}  // namespace ovrane::service

// Long tool calls over standard input and output, driven by the official MCP
// client: an export followed by its progress notifications, one cancelled
// while its frames flow, and one left running when the client goes. Real
// ffmpeg; the server's processes are read from /proc.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

#include <nlohmann/json.hpp>

#include "mcp/sdk_scenario.hpp"
#include "platform/process.hpp"
#include "support/test_files.hpp"

namespace ovrane::mcp::testing {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// A folder of its own, so no other client test installs into it meanwhile.
const fs::path kInstall = fs::path(OVRANE_BINARY_DIR) / "mcp_sdk_long_calls";

TEST(LongCallsOverStdio, ProgressFlowsCancellationStopsTheExportAndAClosedClientLeavesNothing) {
    const fs::path dir = test_support::scratch_dir("long-calls");
    const auto ran = run_long_calls(kInstall, {"stdio", (fs::path(OVRANE_BINARY_DIR) / "ovrane").string(), dir.string()}, dir);
    ASSERT_TRUE(ran) << ran.error();
    const json& report = *ran;

    // Followed: progress counts the frames of the whole video and only grows;
    // an update that tells a total tells that count.
    const std::uint64_t frames = expect_progress_counts_the_frames(report);
    for (const json& update : report["progress"]) {
        if (update.contains("total")) {
            EXPECT_EQ(update["total"], frames) << update.dump();
            EXPECT_LE(update["progress"].get<double>(), static_cast<double>(frames));
        }
    }
    EXPECT_EQ(report["followed_errors"], 0) << report["errors"].dump();
    EXPECT_TRUE(fs::exists(dir / "followed.mp4"));

    // Cancelled: ping and the listing answered while it ran; after
    // the next call's answer, neither its ffmpeg nor its temporary is left.
    const json& cancelled = report["cancelled"];
    EXPECT_TRUE(cancelled["outcome"].get<std::string>().starts_with("rejected")) << cancelled.dump();
    EXPECT_EQ(cancelled["answered_while_running"], true) << cancelled.dump();
    EXPECT_GT(cancelled["tools"].get<int>(), 30);
    EXPECT_GE(cancelled["ffmpeg_while_running"].get<int>(), 1) << cancelled.dump();
    ASSERT_EQ(cancelled["parts_while_running"].size(), 1u) << cancelled.dump();
    EXPECT_TRUE(cancelled["parts_while_running"][0].get<std::string>().starts_with("cancelled."));
    EXPECT_EQ(cancelled["status_app"], "Ovrane");
    EXPECT_EQ(cancelled["ffmpeg_after"], json::array());
    EXPECT_EQ(cancelled["parts_after"], json::array());
    EXPECT_FALSE(fs::exists(dir / "cancelled.mp4"));

    // Abandoned: the client closes the input, then asks the server to end
    // (SIGTERM); the server stops the export, which removes its temporary
    // file, before it ends.
    const json& abandoned = report["abandoned"];
    EXPECT_EQ(abandoned["parts_before_close"].size(), 1u) << abandoned.dump();
    EXPECT_EQ(abandoned["parts_after"], json::array());
    EXPECT_FALSE(fs::exists(dir / "abandoned.mp4"));
}

// SIGTERM to the server while an export writes and the client's end is still
// open: nothing of the export is left.
TEST(LongCallsOverStdio, SigtermDuringAnExportLeavesNoTemporary) {
    const fs::path dir = test_support::scratch_dir("long-calls-sigterm");
    const auto ran =
        run_long_calls(kInstall, {"stdio-term", (fs::path(OVRANE_BINARY_DIR) / "ovrane").string(), dir.string()}, dir);
    ASSERT_TRUE(ran) << ran.error();
    const json& report = *ran;
    EXPECT_EQ(report["parts_before"].size(), 1u) << report.dump();
    EXPECT_EQ(report["parts_after"], json::array()) << report.dump();
    EXPECT_EQ(report["videos"], json::array()) << report.dump();
}

}  // namespace
}  // namespace ovrane::mcp::testing

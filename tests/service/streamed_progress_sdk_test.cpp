// Progress and cancellation over the local service, driven by the official
// MCP client's Streamable HTTP transport: an export asked for progress is
// answered as an event stream carrying its frame count, and an export
// cancelled while its frames flow ends, leaving no file and no ffmpeg.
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

const fs::path kInstall = fs::path(OVRANE_BINARY_DIR) / "mcp_sdk_client";

TEST(StreamedProgress, AnExportOverHttpReportsItsFramesAndACancelStopsIt) {
    const fs::path dir = test_support::scratch_dir("streamed progress");
    auto served = test::serve(dir);
    ASSERT_TRUE(served);
    const auto ran = mcp::testing::run_long_calls(kInstall, {"http-progress", served->at.endpoint, dir.string()}, dir);
    ASSERT_TRUE(ran) << ran.error() << served->process.err;
    const json& report = *ran;

    // Followed: the stream told the frames, growing, up to the whole video's.
    mcp::testing::expect_progress_counts_the_frames(report);
    EXPECT_TRUE(fs::exists(dir / "followed.mp4"));

    // Cancelled: it was under way (its ffmpeg and temporary there), and once
    // the next call is answered neither is left, nor a video.
    const json& cancelled = report["cancelled"];
    EXPECT_TRUE(cancelled["outcome"].get<std::string>().starts_with("rejected")) << cancelled.dump();
    EXPECT_GE(cancelled["ffmpeg_while_running"].get<int>(), 1) << cancelled.dump();
    EXPECT_EQ(cancelled["parts_while_running"].size(), 1u) << cancelled.dump();
    EXPECT_EQ(cancelled["items_after"], 1);
    EXPECT_EQ(cancelled["ffmpeg_after"], json::array());
    EXPECT_EQ(cancelled["parts_after"], json::array());
    EXPECT_FALSE(fs::exists(dir / "cancelled.mp4"));
    EXPECT_EQ(report["errors"], json::array());

    test::shut_down(*served);
}

}  // namespace
}  // namespace ovrane::service

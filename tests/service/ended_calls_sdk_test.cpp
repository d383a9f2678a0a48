// Calls end with what they belong to, over the local service and the official
// MCP client's Streamable HTTP transport: ending a session (DELETE) stops its
// export before the answer comes, and SIGTERM stops every session's export,
// which removes its temporary file, before the service ends. Real ffmpeg.
#include <gtest/gtest.h>

#include <csignal>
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

const fs::path kInstall = fs::path(OVRANE_BINARY_DIR) / "mcp_sdk_ended_calls";

TEST(EndedCalls, EndingASessionOrTheServiceStopsItsExportsAndLeavesNoTemporaries) {
    const fs::path dir = test_support::scratch_dir("ended calls");
    auto served = test::serve(dir);
    ASSERT_TRUE(served);
    const auto ran = mcp::testing::run_long_calls(kInstall, {"http-end", served->at.endpoint, dir.string()}, dir);
    ASSERT_TRUE(ran) << ran.error() << served->process.err;
    const json& report = *ran;

    const json& session = report["session"];
    EXPECT_EQ(session["parts_before"].size(), 1u) << session.dump();
    EXPECT_EQ(session["parts_after"], json::array()) << session.dump();
    EXPECT_EQ(session["ffmpeg_after"], json::array()) << session.dump();
    EXPECT_EQ(session["outcome"], "error: Cancelled.") << session.dump();

    const json& service = report["service"];
    EXPECT_EQ(service["parts_before"].size(), 2u) << service.dump();
    EXPECT_EQ(service["parts_after"], json::array()) << service.dump();
    EXPECT_EQ(service["videos"], json::array()) << service.dump();
    // It ends by the signal that asked, as a service manager expects.
    EXPECT_EQ(served->process.finish(), platform::ExitStatus{platform::Signaled{SIGTERM}}) << served->process.err;
    EXPECT_FALSE(fs::exists(dir / "ended-session.mp4"));
}

}  // namespace
}  // namespace ovrane::service

// An agent without a network, through the official MCP client: installing a
// model of the private environment says at once that the package index is
// out of reach (a refused port on 127.0.0.1 stands in for it), and a
// narration with that model, whose environment holds an interpreter but no
// model, says the model is not installed and names install_model, without
// starting Python (a stand-in interpreter records any start).
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "ai/environment.hpp"
#include "mcp/mcp_tools_support.hpp"
#include "mcp/sdk_scenario.hpp"
#include "support/unreachable.hpp"

namespace ovrane::mcp::testing {
namespace {

// A folder of its own, so no other client test installs into it meanwhile.
const fs::path kOfflineInstall = fs::path(OVRANE_BINARY_DIR) / "mcp_sdk_offline";

std::string error_text(const json& result) {
    EXPECT_EQ(result["isError"], true) << result.dump();
    return result["content"][0]["text"].get<std::string>();
}

TEST(OfflineModelsThroughTheSdk, InstallAndNarrationSayTheModelIsNotThere) {
    const fs::path dir = test_support::scratch_dir("sdk-offline");
    const fs::path started = dir / "python-started";
    test_support::spit(ai::venv_python(), "#!/bin/sh\n: > '" + started.string() + "'\nexit 1\n");
    fs::permissions(ai::venv_python(), fs::perms::owner_all);
    test_support::ClosedPort closed;
    test_support::EnvGuard index(ai::kPackageIndexVariable, closed.origin() + "/simple/");

    const json narrate = {{"index", 0}, {"text", "Hello"}, {"model", "omnivoice"}};
    const json calls = json::array({
        {{"name", "create_project"}, {"arguments", {{"path", (dir / "talk").string()}, {"title", "Talk"}}}},
        {{"name", "add_text"}, {"arguments", args(R"({"text": "Hi"})")}},
        {{"name", "install_model"}, {"arguments", args(R"({"id": "omnivoice"})")}},
        {{"name", "add_narration"}, {"arguments", narrate}},
        {{"name", "add_narration"}, {"arguments", narrate}},
    });
    auto ran = run_sdk_scenario(kOfflineInstall, calls, dir, std::chrono::minutes(2));
    ASSERT_TRUE(ran) << ran.error();
    ASSERT_EQ(ran->size(), calls.size());

    EXPECT_EQ(error_text((*ran)[2]),
              "Couldn't reach the Python package index for OmniVoice: the network is unreachable.");
    for (std::size_t i : {3u, 4u})
        EXPECT_EQ(error_text((*ran)[i]),
                  "The model omnivoice isn't installed yet. Install it with install_model (id \"omnivoice\"), then try "
                  "again.");
    EXPECT_FALSE(fs::exists(started));
}

}  // namespace
}  // namespace ovrane::mcp::testing

// Two agent sessions (`ovrane --mcp`, through the official MCP client) and the
// command line on one project file: reads show the file as it is now, a save
// that names the session's own file keeps the other's items, concurrent adds
// leave every view equal to the file, and a call cancelled while another
// program holds the file (the real flock(1)) is never applied.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "mcp/sdk_scenario.hpp"
#include "mcp/session.hpp"
#include "platform/process.hpp"
#include "support/test_files.hpp"

namespace ovrane::mcp::testing {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// A folder of its own, so no other client test installs into it meanwhile.
const fs::path kInstall = fs::path(OVRANE_BINARY_DIR) / "mcp_sdk_one_file";

bool holds(const json& texts, const std::string& text) {
    for (const json& each : texts)
        if (each == text) return true;
    return false;
}

TEST(OneFileManyDoors, ReadsAreFreshSavesKeepOthersAndACancelledCallIsNeverApplied) {
    const auto installed = install_sdk_client(kInstall);
    ASSERT_TRUE(installed) << installed.error();
    const fs::path dir = test_support::scratch_dir("one-file");
    platform::Command client;
    client.program = "node";
    client.args = {(kInstall / "one_file.mjs").string(), (fs::path(OVRANE_BINARY_DIR) / "ovrane").string(),
                   dir.string()};
    client.working_dir = dir;
    auto ran = platform::run(client, {.input = std::nullopt, .timeout = std::chrono::minutes(5)});
    ASSERT_TRUE(ran) << ran.error();
    ASSERT_TRUE(ran->success()) << ran->out << ran->err;
    const json report = json::parse(ran->out);

    EXPECT_EQ(report["b_sees_after_a_adds"], json::array({"A1"}));
    EXPECT_EQ(report["b_review"].dump().find("The board is empty."), std::string::npos) << report["b_review"];
    EXPECT_EQ(report["a_sees_after_cli_adds"], json::array({"A1", "C1"}));

    ASSERT_EQ(report["saves"].size(), 3u);
    int round = 0;
    for (const json& save : report["saves"]) {
        SCOPED_TRACE(save["spelling"].dump());
        ++round;
        EXPECT_TRUE(holds(save["file"], "A-" + std::to_string(round))) << save.dump();
        EXPECT_TRUE(holds(save["file"], "B-" + std::to_string(round))) << save.dump();
        EXPECT_EQ(save["file"].size(), 2u + 2u * round) << save.dump();
        EXPECT_EQ(save["saved"], "t.strovel") << "the session stays on the file it was given";
    }

    const json& together = report["together"];
    EXPECT_EQ(together["file"], 8 + 20);
    EXPECT_EQ(together["a"], together["file"]);
    EXPECT_EQ(together["b"], together["file"]);

    EXPECT_TRUE(report["late_outcome"].get<std::string>().starts_with("rejected")) << report["late_outcome"];
    for (const char* view : {"a", "file"}) {
        SCOPED_TRACE(view);
        const json& texts = report["after_cancel"][view];
        EXPECT_FALSE(holds(texts, "Late")) << texts;
        EXPECT_TRUE(holds(texts, "After")) << texts;
        EXPECT_EQ(texts.size(), 8u + 20u + 1u);
    }
    EXPECT_EQ(report["errors"], json::array());

    auto loaded = load_project_file((dir / "t.strovel").string());
    ASSERT_TRUE(loaded) << loaded.error();
    EXPECT_EQ(loaded->elements.size(), 8u + 20u + 1u);
    EXPECT_EQ(test_support::files_in(dir), std::vector<fs::path>{dir / "t.strovel"}) << "no lock or temporary file is left";
}

}  // namespace
}  // namespace ovrane::mcp::testing

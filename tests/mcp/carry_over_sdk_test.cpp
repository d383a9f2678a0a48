// An agent's long call (through the official MCP client) and `ovrane tool`
// changing the same items meanwhile: when the long call writes, it carries
// its own change over onto the file field by field, so every answered change
// of the command line stays. The voice is slowed by a stand-in espeak-ng
// first on PATH that holds it until the test lets it go, then runs the real
// one; the direction pass waits for the file while another program (flock)
// holds it and writes the command line's changes into place. A file whose
// items repeat ids (written by another program) has each item keep its own
// changes.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include <sys/stat.h>

#include <nlohmann/json.hpp>

#include "mcp/dispatcher.hpp"
#include "mcp/sdk_scenario.hpp"
#include "mcp/session.hpp"
#include "model/project_file.hpp"
#include "platform/process.hpp"
#include "support/held_voice.hpp"
#include "support/test_files.hpp"

namespace ovrane::mcp::testing {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// A folder of its own, so no other client test installs into it meanwhile.
const fs::path kInstall = fs::path(OVRANE_BINARY_DIR) / "mcp_sdk_carry_over";

TEST(CarryOverWithAStandInVoice, ChangesMadeWhileALongCallWorksAreKeptFieldByField) {
    const auto installed = install_sdk_client(kInstall);
    ASSERT_TRUE(installed) << installed.error();
    const fs::path dir = test_support::scratch_dir("carry-over");
    const fs::path stand_in = dir / "stand-in";
    test_support::install_held_voice(stand_in);

    const fs::path project = dir / "t.strovel";
    {
        McpSession maker = new_mcp_session(project.string());
        ASSERT_TRUE(call_tool(maker, "add_text", {{"text", "Hello"}}));
        for (int i = 1; i <= 12; ++i)
            ASSERT_TRUE(call_tool(maker, i <= 8 ? "add_text" : "add_drawing",
                                  i <= 8 ? json{{"text", "Point " + std::to_string(i)}} : json{{"name", "rocket"}}));
    }

    // Items 0 and 2 share an id, as do 1 and 3; the counter is stale.
    {
        model::Project repeated = model::default_project();
        repeated.next_id = 1;
        const std::uint64_t ids[] = {1, 2, 1, 2};
        const char* texts[] = {"First", "Second", "Third", "Fourth"};
        for (std::size_t i = 0; i < 4; ++i) {
            model::Element item;
            item.id = ids[i];
            item.kind = model::TextKind{texts[i], 40.0f, "Clean"};
            repeated.elements.push_back(std::move(item));
        }
        test_support::spit(dir / "r.strovel", model::write_project_pretty(repeated));
    }

    platform::Command client;
    client.program = "node";
    client.args = {(kInstall / "carry_over.mjs").string(), (fs::path(OVRANE_BINARY_DIR) / "ovrane").string(),
                   dir.string(), stand_in.string()};
    client.working_dir = dir;
    auto ran = platform::run(client, {.input = std::nullopt, .timeout = std::chrono::minutes(5)});
    ASSERT_TRUE(ran) << ran.error();
    ASSERT_TRUE(ran->success()) << ran->out << ran->err;
    const json report = json::parse(ran->out);
    EXPECT_EQ(report["errors"], json::array());

    // The narration: each answer names the item it touched as it wrote it.
    ASSERT_EQ(report["cli_answers"].size(), 2u);
    const char* written[] = {"Hello", "Hello again"};
    for (std::size_t i = 0; i < 2; ++i) {
        const json& each = report["cli_answers"][i];
        EXPECT_EQ(each["updated"], 0);
        EXPECT_EQ(each["item"]["type"], "text");
        EXPECT_EQ(each["item"]["text"], written[i]) << each.dump();
    }
    EXPECT_EQ(report["cli_narration"]["item"]["text"], "Hello again");
    const json& narration = report["narration"];
    EXPECT_EQ(narration["index"], 0);
    EXPECT_EQ(narration["item"]["text"], "Hello") << "named as the call found it";
    // Both narrated item 0: the later write's narration stands, and its
    // answer says whose it replaced.
    EXPECT_EQ(narration["notes"],
              json::array({"Another program changed narration of item 0 (text \"Hello again\") meanwhile; this "
                           "call's value replaced theirs."}))
        << narration.dump();
    const json& first = report["after_narration"]["items"][0];
    EXPECT_EQ(first["x"], 300.0);
    EXPECT_EQ(first["y"], -120.0);
    EXPECT_EQ(first["item"]["text"], "Hello again");
    ASSERT_TRUE(first["narration"].is_object()) << first.dump();
    EXPECT_EQ(first["narration"]["text"], "Welcome to the talk");
    EXPECT_EQ(first["narration"]["has_audio"], true);

    // The direction: its own changes and the command line's texts.
    EXPECT_EQ(report["holder_code"], 0);
    EXPECT_FALSE(report["direction"]["changes"].empty()) << report["direction"].dump();
    const json& directed = report["after_direction"];
    EXPECT_FALSE(directed["music"].is_null()) << "the direction's music is in the file";
    ASSERT_EQ(directed["items"].size(), 13u);
    for (int i = 1; i <= 5; ++i)
        EXPECT_EQ(directed["items"][i]["item"]["text"], "Edited " + std::to_string(i)) << directed["items"][i].dump();
    EXPECT_EQ(directed["items"][0]["item"]["text"], "Hello again");
    EXPECT_EQ(directed["items"][0]["narration"]["text"], "Welcome to the talk");

    // Repeated ids: the opening answer names the items given ids of their
    // own; the narration stays on the item it was made for, beside the
    // command line's rename of the item that had the same id.
    const json opened_notes = report["opened"]["notes"];
    ASSERT_EQ(opened_notes.size(), 2u) << report["opened"].dump();
    EXPECT_EQ(opened_notes[0], "Item 2 (text \"Third\") had the same id as item 0 in the file; it now has an id of its "
                               "own, so a change to either stays with it.");
    EXPECT_EQ(report["repeated_rename"]["updated"], 0);
    EXPECT_EQ(report["repeated_narration"]["index"], 2);
    const json& after = report["after_repeated"]["items"];
    ASSERT_EQ(after.size(), 4u) << report["after_repeated"].dump();
    EXPECT_EQ(after[0]["item"]["text"], "Renamed");
    EXPECT_TRUE(after[0]["narration"].is_null()) << after[0].dump();
    EXPECT_EQ(after[2]["item"]["text"], "Third");
    ASSERT_TRUE(after[2]["narration"].is_object()) << after[2].dump();
    EXPECT_EQ(after[2]["narration"]["text"], "On the third item");

    for (const fs::path& file : {project, dir / "r.strovel"}) {
        auto loaded = load_project_file(file.string());
        ASSERT_TRUE(loaded) << loaded.error();
        std::set<std::uint64_t> ids;
        for (const model::Element& item : loaded->elements) {
            ids.insert(item.id);
            EXPECT_LT(item.id, loaded->next_id);
        }
        EXPECT_EQ(ids.size(), loaded->elements.size()) << file;
    }
}

}  // namespace
}  // namespace ovrane::mcp::testing

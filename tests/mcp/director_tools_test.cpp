// The review and automatic-direction tools on a session's project: the
// review's JSON shape, which pass a style word asks for, when music is added
// with which mood and volume, the save, and its failure; and, on projects
// whose voice runs ahead of its items, that every fix the review offers
// takes its finding away.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <variant>
#include <vector>

#include <fmt/format.h>

#include "director/preset.hpp"
#include "foundation/unicode.hpp"
#include "mcp/director_tools.hpp"
#include "mcp/mcp_tools_support.hpp"
#include "model/new_element.hpp"
#include "model/timing.hpp"
#include "voice/media.hpp"

namespace ovrane::mcp::testing {
namespace {

class DirectorToolsTest : public SessionTest {
protected:
    void add_text(const std::string& words) {
        model::Project& project = session.project;
        project.elements.push_back(model::new_element(project, model::TextKind{words, 56.0f, "Clean"}, {0.0f, 0.0f}));
    }
    void add_three_texts() {
        add_text("Leaves");
        add_text("Water");
        add_text("Pour the hot water slowly over the leaves and wait for three long minutes before you sip it");
    }
};

TEST_F(DirectorToolsTest, ReviewOfAnEmptyProjectHasOneHighFindingWithoutItemOrSuggestion) {
    const json review = ok(call_tool(session, "review_production", args(R"({"ignored": 1})")));
    EXPECT_EQ(review["score"], 0u);
    EXPECT_EQ(review["length_secs"], 0.0);
    EXPECT_EQ(review["strengths"], json::array());
    ASSERT_EQ(review["issues"].size(), 1u);
    const json& finding = review["issues"][0];
    EXPECT_EQ(finding["severity"], "high");
    EXPECT_TRUE(finding["item"].is_null());
    EXPECT_FALSE(finding.contains("suggestion"));
    // Keys in byte order, for the review and for each finding.
    EXPECT_EQ(review.dump().substr(0, 10), R"({"issues":)");
    EXPECT_EQ(finding.dump().substr(0, 7), R"({"fix":)");
    // A review changes and saves nothing.
    EXPECT_FALSE(fs::exists(file));
}

// Agents name items by their index in every tool, so a message names the
// item by the same number its "item" holds.
TEST_F(DirectorToolsTest, AFindingAboutTheThirdItemNamesItByItsIndexTwo) {
    add_three_texts();
    const json review = ok(call_tool(session, "review_production", json::object()));
    bool found = false;
    for (const json& finding : review["issues"]) {
        if (finding["item"] != 2u) continue;
        found = true;
        EXPECT_NE(finding["message"].get<std::string>().find("Item 2 "), std::string::npos) << finding.dump();
    }
    EXPECT_TRUE(found) << review.dump();
}

TEST_F(DirectorToolsTest, FindingsWriteTheirSuggestionOnlyWhenThereIsOne) {
    director::ReviewFinding finding{director::Severity::Medium, 4, "Item 4 is long.", "Split it.", std::nullopt};
    EXPECT_EQ(finding_json(finding).dump(),
              R"({"fix":"Split it.","item":4,"message":"Item 4 is long.","severity":"medium"})");
    finding.suggestion = "Why does tea go bitter?";
    EXPECT_EQ(finding_json(finding)["suggestion"], "Why does tea go bitter?");
}

// Which pass a style asks for, and the mood and volume of the music it adds
// to a project without voice clips.
struct StyleCase {
    const char* name;  // the case's part of the test's name
    const char* arguments;
    director::CinematicPreset pass;
    const char* mood;
};

class AutoDirectStyle : public DirectorToolsTest, public ::testing::WithParamInterface<StyleCase> {};

TEST_P(AutoDirectStyle, PicksThePassAndTheMoodWithoutVoice) {
    add_three_texts();
    model::Project expected = session.project;
    const std::vector<std::string> preset_lines = director::apply_cinematic_preset(expected, GetParam().pass);

    const json answer = ok(call_tool(session, "auto_direct", args(GetParam().arguments)));
    std::vector<std::string> changes = answer["changes"];
    ASSERT_EQ(changes.size(), preset_lines.size() + 1) << answer.dump();
    EXPECT_EQ(std::vector<std::string>(changes.begin(), changes.end() - 1), preset_lines);
    EXPECT_EQ(changes.back(), fmt::format("Added {} background music from the built-in composer.", GetParam().mood));
    ASSERT_TRUE(session.project.music);
    EXPECT_TRUE(fs::exists(*session.project.music));
    EXPECT_FLOAT_EQ(session.project.music_volume, 0.6f);
    expect_file_holds_session();
    const json review = ok(call_tool(session, "review_production", json::object()));
    EXPECT_EQ(answer["score"], review["score"]);
    EXPECT_EQ(answer["remaining_issues"], review["issues"]);
}

INSTANTIATE_TEST_SUITE_P(
    Styles, AutoDirectStyle,
    ::testing::Values(StyleCase{"bold", R"({"style": "bold"})", director::CinematicPreset::Bold, "Upbeat"},
                      StyleCase{"Bold_capitalised", R"({"style": "Bold"})", director::CinematicPreset::Subtle,
                                "Corporate"},
                      StyleCase{"subtle", R"({"style": "subtle"})", director::CinematicPreset::Subtle, "Corporate"},
                      StyleCase{"a_number", R"({"style": 7})", director::CinematicPreset::Subtle, "Corporate"},
                      StyleCase{"none", "{}", director::CinematicPreset::Subtle, "Corporate"}),
    [](const ::testing::TestParamInfo<StyleCase>& param) { return std::string(param.param.name); });

TEST_F(DirectorToolsTest, WithVoiceClipsTheMusicIsCalmAndQuieter) {
    add_three_texts();
    session.project.elements[0].narration = model::Narration{"Leaves.", "system", "en", "clip.wav", 1.5f, 0.0f};
    const json answer = ok(call_tool(session, "auto_direct", args(R"({"style": "bold"})")));
    EXPECT_EQ(answer["changes"].back(), "Added Calm background music from the built-in composer.");
    EXPECT_FLOAT_EQ(session.project.music_volume, 0.35f);
    EXPECT_NE(session.project.music->find("music-calm-"), std::string::npos);
}

TEST_F(DirectorToolsTest, ExistingMusicIsKeptAndASecondCallAddsNone) {
    add_three_texts();
    ok(call_tool(session, "auto_direct", json::object()));
    const std::string first_music = session.project.music.value_or("");
    ASSERT_FALSE(first_music.empty());

    model::Project expected = session.project;
    const auto preset_lines = director::apply_cinematic_preset(expected, director::CinematicPreset::Subtle);
    const json again = ok(call_tool(session, "auto_direct", json::object()));
    EXPECT_EQ(again["changes"], json(preset_lines));
    EXPECT_EQ(session.project.music, first_music);
}

TEST(DirectorToolsWithoutPath, MusicGoesToAFolderOfItsOwnInTheDataFolderAndTheSaveGivesThePath) {
    McpSession session = new_mcp_session(std::nullopt);
    session.project.elements.push_back(
        model::new_element(session.project, model::TextKind{"Tea", 56.0f, "Clean"}, {0.0f, 0.0f}));
    const ToolOutcome answer = call_tool(session, "auto_direct", json::object());
    ASSERT_TRUE(answer) << answer.error();
    ASSERT_TRUE(session.path);
    EXPECT_TRUE(fs::exists(*session.path));
    ASSERT_TRUE(session.project.music);
    // A folder of its own in the data folder's media: another project
    // without a file never writes there.
    const fs::path folder = fs::path(*session.project.music).parent_path();
    EXPECT_EQ(folder.parent_path(), voice::project_media_dir(std::nullopt));
    EXPECT_TRUE(folder.filename().string().starts_with("unsaved-")) << folder;
}

TEST_F(DirectorToolsTest, AFailedSaveFailsWithItsTextAndLeavesTheProjectAsItWas) {
    add_three_texts();
    test_support::spit(dir / "not-a-folder", "x");
    session.path = (dir / "not-a-folder" / "talk.strovel").string();
    session.project.music = "already.wav";
    const model::Project before = session.project;
    const std::string message = failure(call_tool(session, "auto_direct", json::object()));
    EXPECT_TRUE(message.starts_with("Couldn't save the project to " + *session.path + ": ")) << message;
    EXPECT_TRUE(model::projects_equal(session.project, before));
}

// A voice that runs ahead of the items it names, built with the tools and
// spoken by the computer's own voice (espeak-ng). Every fix the review
// offers by calling auto_direct is gone once it is called; where pacing
// can't bring an item in time without cutting the reading time of the items
// before it, the review asks for the line to be split instead, and that
// takes the finding away. A second call changes nothing, and the review
// agrees. Words stay in view as long as they take to read.
struct AheadScript {
    const char* name;
    std::vector<std::pair<std::string, std::string>> items;  // tool and its name or text
    std::string line;                                        // said over item 0
    std::size_t named;                                       // the item the line names late
    bool paced;                                              // whether auto_direct can bring it in time
};

class VoiceAheadTest : public DirectorToolsTest, public ::testing::WithParamInterface<AheadScript> {
protected:
    void build(const AheadScript& script) {
        ok(call_tool(session, "create_project", json{{"path", file.string()}}));
        for (const auto& [tool, value] : script.items)
            ok(call_tool(session, tool, json{{tool == "add_text" ? "text" : "name", value}}));
        narrate(0, script.line);
    }
    void narrate(std::size_t index, const std::string& line) {
        ok(call_tool(session, "add_narration", json{{"index", index}, {"text", line}, {"model", "system"}}));
    }
    json late_finding(const json& issues, std::size_t item) {
        for (const json& f : issues)
            if (f["item"] == item && f["message"].get<std::string>().ends_with("'s voice names it.")) return f;
        return nullptr;
    }
    static bool offers_auto_direct(const json& f) {
        return f["fix"].get<std::string>().find("auto_direct") != std::string::npos;
    }
};

TEST_P(VoiceAheadTest, EveryFixTheReviewOffersTakesItsFindingAway) {
    const AheadScript& script = GetParam();
    build(script);
    const json before = ok(call_tool(session, "review_production", json::object()));
    const json flagged = late_finding(before["issues"], script.named);
    ASSERT_FALSE(flagged.is_null()) << before.dump(1);
    EXPECT_EQ(offers_auto_direct(flagged), script.paced) << flagged.dump();

    const json directed = ok(call_tool(session, "auto_direct", json::object()));
    const json after = ok(call_tool(session, "review_production", json::object()));
    EXPECT_EQ(directed["remaining_issues"], after["issues"]);
    const json left = late_finding(after["issues"], script.named);
    if (script.paced) {
        EXPECT_TRUE(left.is_null()) << left.dump();
    } else {
        ASSERT_FALSE(left.is_null()) << after.dump(1);
        EXPECT_EQ(left["fix"], flagged["fix"]);
    }
    for (const json& f : after["issues"]) EXPECT_FALSE(offers_auto_direct(f)) << f.dump();

    // Words stay in view, from their first letter until the camera moves on,
    // as long as they take to read at 3.5 words a second.
    const std::vector<model::ElementSlot> slots = model::element_slots(session.project.elements);
    for (std::size_t i = 0; i + 1 < slots.size(); ++i) {
        const auto* text = std::get_if<model::TextKind>(&session.project.elements[i].kind);
        if (!text) continue;
        const auto words = static_cast<float>(foundation::split_white_space(text->text).size());
        EXPECT_GE(slots[i + 1].start - slots[i].draw_start, words / 3.5f - 1e-4f) << text->text;
    }

    // A second call is a fixed point: the file and the review stay as they are.
    const std::string saved = test_support::slurp(file);
    const json again = ok(call_tool(session, "auto_direct", json::object()));
    EXPECT_EQ(test_support::slurp(file), saved);
    EXPECT_EQ(again["remaining_issues"], after["issues"]);
    EXPECT_EQ(again["score"], after["score"]);

    // The other fix works: the words that name the item move from the line
    // into a voice of the item's own.
    if (!script.paced) {
        const std::size_t at = script.line.find(". ") + 1;
        narrate(0, script.line.substr(0, at));
        narrate(script.named, script.line.substr(at + 1));
        const json split = ok(call_tool(session, "review_production", json::object()));
        EXPECT_TRUE(late_finding(split["issues"], script.named).is_null()) << split.dump(1);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Scripts, VoiceAheadTest,
    ::testing::Values(
        AheadScript{"named_after_two_drawings",
                    {{"add_text", "Why leaves are green"},
                     {"add_drawing", "Leaf"},
                     {"add_drawing", "Sun"},
                     {"add_text", "Chlorophyll catches the light"}},
                    "Why leaves are green. Every leaf is full of tiny cells, and inside them chlorophyll catches the "
                    "light.",
                    3,
                    true},
        AheadScript{"named_after_five_items_to_read",
                    {{"add_text", "Let's look closer"},
                     {"add_drawing", "Leaf"},
                     {"add_text", "Inside every leaf"},
                     {"add_drawing", "Sun"},
                     {"add_text", "Tiny green cells"},
                     {"add_drawing", "Raindrop"},
                     {"add_text", "Chlorophyll catches the light"}},
                    "Let's look closer. Chlorophyll catches the light, and the leaf turns it into sugar.",
                    6,
                    false}),
    [](const ::testing::TestParamInfo<AheadScript>& param_info) { return std::string(param_info.param.name); });

}  // namespace
}  // namespace ovrane::mcp::testing

// The review and automatic-direction tools on a session's project: the
// review's JSON shape, which pass a style word asks for, when music is added
// with which mood and volume, the save, and its failure.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <fmt/format.h>

#include "director/preset.hpp"
#include "mcp/director_tools.hpp"
#include "mcp/mcp_tools_support.hpp"
#include "model/new_element.hpp"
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

TEST(DirectorToolsWithoutPath, MusicGoesToTheDataFolderAndTheSaveGivesThePath) {
    McpSession session = new_mcp_session(std::nullopt);
    session.project.elements.push_back(
        model::new_element(session.project, model::TextKind{"Tea", 56.0f, "Clean"}, {0.0f, 0.0f}));
    const ToolOutcome answer = call_tool(session, "auto_direct", json::object());
    ASSERT_TRUE(answer) << answer.error();
    ASSERT_TRUE(session.path);
    EXPECT_TRUE(fs::exists(*session.path));
    ASSERT_TRUE(session.project.music);
    EXPECT_EQ(fs::path(*session.project.music).parent_path(), voice::project_media_dir(std::nullopt));
}

TEST_F(DirectorToolsTest, AFailedSaveFailsWithItsTextAndKeepsTheChanges) {
    add_three_texts();
    test_support::spit(dir / "not-a-folder", "x");
    session.path = (dir / "not-a-folder" / "talk.strovel").string();
    session.project.music = "already.wav";
    const model::Project before = session.project;
    const std::string message = failure(call_tool(session, "auto_direct", json::object()));
    EXPECT_FALSE(message.empty());
    EXPECT_FALSE(model::projects_equal(session.project, before));
}

}  // namespace
}  // namespace ovrane::mcp::testing

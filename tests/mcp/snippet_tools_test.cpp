// The snippet and template tools on a session's project: the two lists, the
// messages, how fields are taken from the arguments, the voice-over notes and
// recordings, the card-engine note, and fields that build nothing.
#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "mcp/mcp_tools_support.hpp"
#include "mcp/snippet_tools.hpp"
#include "model/timing.hpp"
#include "snippets/picture_pick.hpp"
#include "web/browser.hpp"
#include "web/web_test_support.hpp"

namespace ovrane::mcp::testing {
namespace {

using web::testing::ScopedEnv;

// Compared as a whole entry of the notes array, so a change to the tool's wording, even in
// punctuation, has to be made here too.
constexpr std::string_view kVoiceNote =
    "Each beat has a voice-over script. Call again with voice:true, or add_narration per item, to record it.";
// The two literals join into one string. It is matched exactly, both when the copies are counted
// and when the last note is checked.
constexpr std::string_view kCardNote =
    "Some beats are cards: the card engine is fetched the first time you render or export (about 110 MB, once), or "
    "call install_card_engine now.";

// The range is half-open: indices(1, 4) gives [1,2,3], and equal bounds give an empty array.
// Starting from json::array() matters, because a default json is null and would not compare equal
// to [].
json indices(std::size_t first, std::size_t end) {
    json list = json::array();
    for (std::size_t i = first; i < end; ++i) list.push_back(i);
    return list;
}

// Counts entries equal to the whole text; an entry that merely contains it adds nothing.
std::size_t count_of(const json& list, std::string_view text) {
    std::size_t count = 0;
    for (const json& entry : list) count += entry == text ? 1 : 0;
    return count;
}

using SnippetToolsTest = SessionTest;

// A session on a computer where neither a browser for cards nor a speech
// program can be found: the search path is an empty folder.
class SnippetToolsBareComputer : public SessionTest {
protected:
    // The base set-up has to run first, because the empty folder is made inside the session's own
    // folder. The cached browser is cleared only after both variables are changed, so a new search
    // sees the changed environment.
    void SetUp() override {
        SessionTest::SetUp();
        fs::create_directories(dir / "empty-bin");
        path_.emplace("PATH", (dir / "empty-bin").string());
        browser_.emplace("OVRANE_BROWSER", std::nullopt);
        // A browser found by an earlier test in this process would otherwise still be remembered,
        // and the changed environment would have no effect.
        web::FOUND_BROWSER.reset();
        std::error_code ignored;
        // The error_code overload reports failure without throwing, and a folder that does not
        // exist is no error, so this works whether or not an engine was fetched before.
        fs::remove_all(web::card_engine_dir(), ignored);
    }
    // The environment guards end before the cached browser is cleared, so nothing found under the
    // empty path is carried into the next test.
    void TearDown() override {
        path_.reset();
        browser_.reset();
        web::FOUND_BROWSER.reset();
    }
    // Optional so that each guard starts inside SetUp, once the folder is known, and ends in
    // TearDown instead of with the fixture object.
    std::optional<ScopedEnv> path_;
    std::optional<ScopedEnv> browser_;
};

TEST_F(SnippetToolsTest, ListsCarryTheirFieldsAndWhichSnippetsUseCards) {
    const json snippets = ok(call_tool(session, "list_snippets", json::object()))["snippets"];
    ASSERT_EQ(snippets.size(), 19u);
    const std::set<std::string> with_cards{"big_number", "steps", "compare", "chart",
                                           "timeline",   "quote", "recap",   "call_to_action"};
    std::set<std::string> kinds;
    for (const json& entry : snippets) {
        const std::string id = entry["snippet"];
        // Checked in both directions: an id in the set must report true, and an id outside it must
        // report false.
        EXPECT_EQ(entry["uses_card"], with_cards.contains(id)) << id;
        for (const json& field : entry["fields"]) kinds.insert(field["kind"].get<std::string>());
    }
    // dump(0) breaks lines without indenting, so the 11 characters are the brace, the newline and
    // the nine of "fields": with its quotes and colon. This pins "fields" as the first key
    // written.
    EXPECT_EQ(snippets[1].dump(0).substr(0, 11), "{\n\"fields\":");

    // The unknown argument is there on purpose: the call must still succeed.
    const json listed = ok(call_tool(session, "list_templates", args(R"({"anything": true})")));
    ASSERT_EQ(listed["templates"].size(), 12u);
    EXPECT_EQ(listed["templates"][0]["template"], "explain");
    for (const json& entry : listed["templates"])
        for (const json& field : entry["fields"]) kinds.insert(field["kind"].get<std::string>());
    // The set was filled from both lists, so each kind must occur somewhere in them and no third
    // kind may appear.
    EXPECT_EQ(kinds, (std::set<std::string>{"lines", "text"}));
    EXPECT_EQ(listed["tip"],
              "Set the shape first (create_project or set_scene shape:'tall' for TikTok, Reels and Shorts). After "
              "building, run review_production, then render_frame to look and export_video.");
    EXPECT_FALSE(fs::exists(file));
}

// A call that must fail with a message and leave the project and file alone.
struct MessageCase {
    const char* name;  // the case's part of the test's name
    const char* tool;
    const char* arguments;
    // A std::string, unlike the other members, because two of the cases build their text by
    // joining on a list of ids.
    std::string message;
};

class SnippetToolMessages : public SnippetToolsTest, public ::testing::WithParamInterface<MessageCase> {};

TEST_P(SnippetToolMessages, FailWithTheirTextAndChangeNothing) {
    EXPECT_EQ(failure(call_tool(session, GetParam().tool, args(GetParam().arguments))), GetParam().message);
    EXPECT_TRUE(session.project.elements.empty());
    EXPECT_FALSE(fs::exists(file));
}

// The order counts as well as the names, since the failure message is compared whole.
const std::string kSnippetIds =
    "hook_question, promise, big_number, definition, points, flow, before_after, myth_fact, mistake, character, "
    "turning_point, steps, compare, chart, timeline, quote, recap, takeaway, call_to_action";
const std::string kTemplateIds =
    "explain, tips, myth, problem_solution, how_to, one_number, doing_it_wrong, case_study, story, compare, history, "
    "data";

// A value that is not a string gets the same message as a missing one, and ids match by exact
// case, so "Promise" is unknown although "promise" exists.
INSTANTIATE_TEST_SUITE_P(
    Texts, SnippetToolMessages,
    ::testing::Values(
        MessageCase{"snippet_missing", "add_snippet", "{}", "snippet is required. Call list_snippets to see them."},
        MessageCase{"snippet_a_number", "add_snippet", R"({"snippet": 3})",
                    "snippet is required. Call list_snippets to see them."},
        MessageCase{"snippet_unknown", "add_snippet", R"({"snippet": "Promise"})",
                    "No snippet called 'Promise'. Options: " + kSnippetIds},
        MessageCase{"template_arguments_not_an_object", "create_from_template", "[]",
                    "template is required. Call list_templates to see them."},
        MessageCase{"template_null", "create_from_template", R"({"template": null})",
                    "template is required. Call list_templates to see them."},
        MessageCase{"template_unknown", "create_from_template", R"({"template": "quiz"})",
                    "No template called 'quiz'. Options: " + kTemplateIds}),
    [](const ::testing::TestParamInfo<MessageCase>& param) { return std::string(param.param.name); });

TEST_F(SnippetToolsTest, APromiseFromItsExamplesIsSavedWithAVoiceLineToRecord) {
    // This item takes index 0, so the test can tell project indices from positions within the new
    // snippet: three new items would have to be answered as [1,2,3].
    ok(call_tool(session, "add_text", args(R"({"text": "Savings"})")));
    const json answer = ok(call_tool(session, "add_snippet", args(R"({"snippet": "promise", "voice": "true"})")));
    const std::size_t count = session.project.elements.size();
    ASSERT_GT(count, 1u);
    EXPECT_EQ(answer["items"], indices(1, count));
    EXPECT_EQ(answer["notes"], json::array({kVoiceNote, "voice \"true\" was ignored: give true or false."}));
    // The float length is widened to double before the exact comparison, so both sides must come
    // from the same value.
    EXPECT_EQ(answer["total_secs"], json(static_cast<double>(model::video_length(session.project))));
    // Without this flag the loop would pass even if no new item had a narration.
    bool spoken = false;
    for (std::size_t i = 1; i < count; ++i) {
        const auto& narration = session.project.elements[i].narration;
        if (!narration) continue;
        spoken = true;
        EXPECT_EQ(narration->text, "3 habits that grow your savings");
        EXPECT_FALSE(narration->model.empty());
        // Only JSON true records.
        EXPECT_FALSE(narration->audio);
    }
    EXPECT_TRUE(spoken);
    expect_file_holds_session();
}

TEST_F(SnippetToolsTest, AGivenFieldEmptiesTheOthersSoThePictureComesFromTheWords) {
    const std::string promise = "Grow tomatoes on a sunny balcony";
    // The field sits beside "snippet" at the top level here, not under "fields".
    ok(call_tool(session, "add_snippet", json{{"snippet", "promise"}, {"promise", promise}}));
    std::vector<std::string> drawings;
    for (const model::Element& item : session.project.elements)
        if (const auto* drawing = std::get_if<model::DrawingKind>(&item.kind)) drawings.push_back(drawing->name);
    // The expected name comes from the same picking function, so a change in its choices does not
    // break the test. The vector comparison also requires exactly one drawing.
    EXPECT_EQ(drawings, std::vector<std::string>{snippets::pick_drawing_for_text(promise)});
}

TEST_F(SnippetToolsTest, VoiceTrueRecordsEveryNewLineWithTheDefaultVoice) {
    const json answer = ok(call_tool(session, "add_snippet", args(R"({"snippet": "takeaway", "voice": true})")));
    // Once the lines are recorded, the note that offers recording must be absent.
    EXPECT_EQ(answer["notes"], json::array());
    std::size_t recorded = 0;
    for (const model::Element& item : session.project.elements) {
        if (!item.narration) continue;
        // An assertion, not an expectation, because the next line dereferences the path.
        ASSERT_TRUE(item.narration->audio);
        EXPECT_TRUE(fs::exists(*item.narration->audio));
        EXPECT_GT(item.narration->secs, 0.1f);
        ++recorded;
    }
    EXPECT_GE(recorded, 1u);
    expect_file_holds_session();
}

TEST_F(SnippetToolsBareComputer, AFailedRecordingIsANoteAndTheCardNoteComesOnce) {
    const json answer = ok(call_tool(session, "add_snippet", args(R"({"snippet": "recap", "voice": true})")));
    const std::size_t count = session.project.elements.size();
    EXPECT_EQ(answer["items"], indices(0, count));
    std::size_t skipped = 0;
    for (std::size_t i = 0; i < count; ++i) {
        if (!session.project.elements[i].narration) continue;
        ++skipped;
        // The project started empty, so i is also the index the note must name, as in "Voice-over
        // for item 0 skipped: ". Only this start is compared; the reason after it is left open.
        const std::string start = fmt::format("Voice-over for item {} skipped: ", i);
        bool noted = false;
        for (const json& note : answer["notes"]) noted |= note.get<std::string>().starts_with(start);
        EXPECT_TRUE(noted) << answer.dump();
        EXPECT_FALSE(session.project.elements[i].narration->audio);
    }
    ASSERT_GE(skipped, 1u);
    // One note for each narration that could not be recorded plus the card note: two skipped lines
    // make three notes. Any extra note fails here.
    EXPECT_EQ(answer["notes"].size(), skipped + 1);
    EXPECT_EQ(count_of(answer["notes"], kCardNote), 1u);
    EXPECT_EQ(answer["notes"].back(), kCardNote);
    expect_file_holds_session();
}

TEST_F(SnippetToolsTest, FieldsThatBuildNothingAnswerNoItemsAndLeaveTheFileAlone) {
    ok(call_tool(session, "add_text", args(R"({"text": "Savings"})")));
    const std::string saved = file_bytes();
    const model::Project before = session.project;
    // An empty string counts as a given field, so the snippet's examples do not fill in for it and
    // there is nothing to build.
    const json answer = ok(call_tool(session, "add_snippet", args(R"({"snippet": "points", "fields": {"points": ""}})")));
    EXPECT_EQ(answer["items"], json::array());
    EXPECT_EQ(answer["notes"], json::array());
    // The project in memory and the bytes on disk are checked separately, as either could change
    // without the other.
    EXPECT_TRUE(model::projects_equal(session.project, before));
    EXPECT_EQ(file_bytes(), saved);
}

// Without a browser the recap card keeps its estimated height.
TEST_F(SnippetToolsBareComputer, ATemplateBuildsAfterTheExistingItemsAndIsScored) {
    ok(call_tool(session, "create_project", json{{"path", file.string()}, {"shape", "tall"}}));
    ok(call_tool(session, "add_text", args(R"({"text": "Before"})")));
    // Fields are passed both ways in one call: "promise" under "fields" and "tips" at the top
    // level, the latter as an array.
    const json answer =
        ok(call_tool(session, "create_from_template", args(R"({"template": "tips", "fields": {"promise": "2 tea tips"},
                                                              "tips": ["Warm the pot", "Fresh water"]})")));
    const std::size_t count = session.project.elements.size();
    EXPECT_EQ(answer["items"], indices(1, count));
    EXPECT_EQ(answer["beats"][0], "promise");
    EXPECT_EQ(answer["shape"], "tall");
    EXPECT_EQ(answer["notes"][0], kVoiceNote);
    // Runs on the project just as the template left it; an edit placed between the two calls could
    // make the scores differ.
    const json review = ok(call_tool(session, "review_production", json::object()));
    EXPECT_EQ(answer["score"], review["score"]);
    EXPECT_EQ(answer["issues"], review["issues"]);
    // A list field gives one line per element; the tips became the voice-over.
    std::string spoken;
    for (const model::Element& item : session.project.elements)
        if (item.narration) spoken += item.narration->text + "\n";
    // The search is case-sensitive, so it also shows that the tip given as "Warm the pot" is
    // spoken with a small first letter.
    EXPECT_NE(spoken.find("warm the pot"), std::string::npos) << spoken;
    EXPECT_NE(spoken.find("fresh water"), std::string::npos) << spoken;
    bool recap = false;
    for (const model::Element& item : session.project.elements) {
        const auto* card = std::get_if<model::WebKind>(&item.kind);
        // Other web cards are passed over, and the flag checked after the loop makes sure that a
        // checklist card was really found.
        if (!card || card->card.template_key != "checklist") continue;
        recap = true;
        EXPECT_FLOAT_EQ(card->w, 560.0f);
        // The estimate is 0.7 of the width: 0.7 * 560 = 392.
        EXPECT_FLOAT_EQ(card->h, 0.7f * 560.0f);
    }
    EXPECT_TRUE(recap);
    expect_file_holds_session();
}

}  // namespace
}  // namespace ovrane::mcp::testing

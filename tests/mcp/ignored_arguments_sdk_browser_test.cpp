// Arguments a tool can't use, sent through the official MCP client over
// standard input and output as an agent sends them: each call still answers
// in its usual form, and its notes name every argument that was given but
// not used, what was given and what would be accepted. The card cases
// render with the real browser.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "mcp/sdk_scenario.hpp"
#include "support/test_files.hpp"

namespace ovrane::mcp::testing {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Turns a table of cases into one list of calls, runs them in a single client session and matches
// the results to the cases by position. The project carries over from row to row, so their order
// matters: the update_card and preview_card rows use index 1, the card that the add_card row put
// after the text item at 0. Each answer's notes are compared in full, and the project listing is
// compared with the one before it where the row asks for that.
const fs::path kClientInstall = fs::path(OVRANE_BINARY_DIR) / "mcp_sdk_client";

// These endings must match the server's wording to the letter. They carry no full stop, because
// the rows add it.
const std::string kColour = "give a colour as #rrggbb or [r, g, b]";
const std::string kBackground =
    "give a colour as #rrggbb, [r, g, b] or one of Whiteboard, Paper, Chalkboard, Blackboard, Blueprint";
const std::string kFields = "give an object of the field values by their keys";
// A whole note with its own full stop, and not about an ignored argument. It comes first in the
// add_snippet and create_from_template rows: their voice values are ignored, so the answer still
// suggests voice:true.
const std::string kVoiceScript =
    "Each beat has a voice-over script. Call again with voice:true, or add_narration per item, to record it.";

// The flag is last and has a default, so rows that may change the project leave it out.
struct Case {
    const char* tool;
    json arguments;
    // A key of the tool's usual answer, which the answer still has.
    const char* answer_key;
    // The full list in order, so a missing, extra or moved note fails. The order needn't be that
    // of the arguments: the add_card row gives fields before animate, but expects the note on
    // animate first. Its template and value are usable and get no note.
    std::vector<std::string> notes;
    // Whether the project an agent sees is as it was before the call.
    bool unchanged = false;
};

// The answer is JSON held as text inside the result's first content block, so it needs a second
// parse. Text that isn't JSON makes the parse throw, so a case's isError is checked before this is
// called on its result.
json answer_of(const json& result) { return json::parse(result["content"][0]["text"].get<std::string>()); }

TEST(IgnoredArgumentsOverTheClient, EveryToolNamesWhatItIgnoredAndKeepsItsAnswer) {
    const fs::path dir = test_support::scratch_dir("ignored-arguments-sdk");
    // A picture that exists, so that in the row giving path, tip and scale only the last two are
    // unusable.
    const std::string picture = (fs::path(OVRANE_FIXTURES) / "mcp" / "picture.png").string();
    const std::vector<Case> cases = {
        {"update_element", json{{"index", 0}, {"color", "red"}}, "updated", {"color \"red\" was ignored: " + kColour + "."}, true},
        {"update_element",
         json{{"index", 0}, {"camera", {{"x", "10"}, {"zoom", 2}}}},
         "updated",
         {"camera.x \"10\" was ignored: give a number."}},
        {"set_scene", json{{"background", "purple"}}, "items", {"background \"purple\" was ignored: " + kBackground + "."}, true},
        {"set_scene",
         json{{"hand_photo", "me.png"}},
         "items",
         {"hand_photo \"me.png\" was ignored: give {path, tip: [x, y], scale}, or null for the drawn hand."},
         true},
        {"set_scene", json{{"hand_photo", {{"path", 5}}}}, "items", {"hand_photo.path 5 was ignored: give a text."}, true},
        {"set_scene",
         json{{"hand_photo", {{"path", picture}, {"tip", "top"}, {"scale", "big"}}}},
         "items",
         {"hand_photo.tip \"top\" was ignored: give [x, y], the fractions of the picture where the pen tip is.",
          "hand_photo.scale \"big\" was ignored: give a number."}},
        {"make_music",
         json{{"mood", "Spooky"}, {"seconds", "20"}, {"prompt", 7}},
         "music",
         {"mood \"Spooky\" was ignored: give Upbeat, Calm, Corporate, Playful or Cinematic.",
          "seconds \"20\" was ignored: give a number.", "prompt 7 was ignored: give a text."}},
        {"add_card",
         json{{"template", "stat"}, {"fields", "99%"}, {"value", "99%"}, {"animate", "no"}, {"width", "wide"}},
         "added_index",
         {"animate \"no\" was ignored: give true or false.", "fields \"99%\" was ignored: " + kFields + ".",
          "width \"wide\" was ignored: give a number."}},
        {"update_card",
         json{{"index", 1}, {"template", 5}, {"animate", "no"}},
         "updated",
         {"template 5 was ignored: give a text.", "animate \"no\" was ignored: give true or false."},
         true},
        {"preview_card",
         json{{"index", 1}, {"out", (dir / "card.png").string()}, {"time", "1"}},
         "picture",
         {"time \"1\" was ignored: give a number."},
         true},
        {"render_frame",
         json{{"out", (dir / "frame.png").string()}, {"time", "3"}},
         "picture",
         {"time \"3\" was ignored: give a number."},
         true},
        {"add_snippet",
         json{{"snippet", "hook_question"}, {"voice", "yes"}, {"fields", json::array({"Why?"})}},
         "items",
         {kVoiceScript, "voice \"yes\" was ignored: give true or false.",
          "fields [\"Why?\"] was ignored: " + kFields + "."}},
        {"create_from_template",
         json{{"template", "tips"}, {"voice", 1}, {"fields", "x"}},
         "beats",
         {kVoiceScript, "voice 1 was ignored: give true or false.", "fields \"x\" was ignored: " + kFields + "."}},
    };

    // One session: a project with one text item, then each case followed by
    // a look at the project.
    json calls = json::array({
        json{{"name", "create_project"}, {"arguments", {{"path", (dir / "ignored.strovel").string()}}}},
        json{{"name", "add_text"}, {"arguments", {{"text", "Hi"}, {"x", 0}, {"y", 0}}}},
        json{{"name", "get_project"}, {"arguments", json::object()}},
    });
    // Two calls per case, after three opening ones: case i is answered at 3 + 2i and its look at
    // the project at 4 + 2i. Another opening call would shift both.
    for (const Case& c : cases) {
        calls.push_back(json{{"name", c.tool}, {"arguments", c.arguments}});
        calls.push_back(json{{"name", "get_project"}, {"arguments", json::object()}});
    }
    auto results = run_sdk_scenario(kClientInstall, calls, dir, std::chrono::minutes(5));
    ASSERT_TRUE(results) << results.error();
    // The indexing below needs one result per call: 13 cases make 3 + 26 = 29, and the last case
    // reads results 27 and 28.
    ASSERT_EQ(results->size(), calls.size());

    // The look taken after the text item was added is what the first case is compared with.
    json project_before = answer_of((*results)[2]);
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        const json& result = (*results)[3 + 2 * i];
        const std::string call = std::string(c.tool) + " " + c.arguments.dump();
        ASSERT_EQ(result["isError"], false) << call << " " << result.dump();
        const json answer = answer_of(result);
        EXPECT_TRUE(answer.contains(c.answer_key)) << call << " " << answer.dump();
        EXPECT_EQ(answer["notes"], json(c.notes)) << call;
        const json project_after = answer_of((*results)[4 + 2 * i]);
        // A row without the flag makes no claim either way; a change is allowed, not required.
        if (c.unchanged) {
            EXPECT_EQ(project_after, project_before) << call;
        }
        // Moving the baseline on after each case keeps one row's change, such as the added card,
        // from counting against the next row.
        project_before = project_after;
    }
}

}  // namespace
}  // namespace ovrane::mcp::testing

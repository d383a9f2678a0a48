// Arguments a tool can't use are named back to the agent, through the tool
// dispatcher: the call answers in its usual form, changes nothing because of
// them, and its notes say what was given and what would be accepted.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mcp/mcp_tools_support.hpp"
#include "model/project.hpp"

namespace ovrane::mcp::testing {
namespace {

// The notes are compared as whole strings, so a change to the tools' wording has to be made here
// as well.
const std::string kColour = "give a colour as #rrggbb or [r, g, b]";
// Backgrounds accept five names on top of the colour forms, so their hint is longer than the one
// for inks and fills.
const std::string kBackground =
    "give a colour as #rrggbb, [r, g, b] or one of Whiteboard, Paper, Chalkboard, Blackboard, Blueprint";

// Counts copies, not bytes: "é" takes two bytes in UTF-8, so forty copies make 80 bytes. The
// cutting tests depend on that difference.
std::string repeated(std::string_view text, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += text;
    return out;
}

// Each test starts with one text item at index 0, which the update and narration calls address.
class IgnoredArgumentsTest : public SessionTest {
protected:
    // The override replaces the base set-up, so it has to call it first; the add_text call below
    // needs the session to be ready.
    void SetUp() override {
        SessionTest::SetUp();
        ok(call_tool(session, "add_text", args(R"({"text": "Hi", "x": 0, "y": 0})")));
    }
};

// The notes are listed in the order the answer must give them.
struct Case {
    const char* tool;
    json arguments;
    std::vector<std::string> notes;
};

// The cases share one session. That works because none of them may change the project, so each
// starts from the same state.
TEST_F(IgnoredArgumentsTest, EveryIgnoredArgumentIsNamedAndChangesNothing) {
    // Notes follow the order in which the tool reads its arguments, not the order in the call:
    // captions is given first in one set_scene case and noted last. In the long title, 7 bytes and
    // 26 two-byte letters make 59; a 27th letter would end at byte 61, past the limit of 60, so it
    // is dropped whole.
    const std::vector<Case> cases = {
        {"update_element", args(R"({"index": 0, "color": "red"})"), {"color \"red\" was ignored: " + kColour + "."}},
        {"update_element",
         args(R"({"index": 0, "x": "10", "fill": 5, "reveal": true, "size": [2]})"),
         {"x \"10\" was ignored: give a number.", "fill 5 was ignored: " + kColour + ", or \"none\".",
          "reveal true was ignored: give a text.", "size [2] was ignored: give a number."}},
        {"set_scene", args(R"({"background": "purple"})"), {"background \"purple\" was ignored: " + kBackground + "."}},
        {"set_scene",
         args(R"({"hand_photo": "me.png"})"),
         {"hand_photo \"me.png\" was ignored: give {path, tip: [x, y], scale}, or null for the drawn hand."}},
        {"set_scene", args(R"({"hand_photo": {"path": 5}})"), {"hand_photo.path 5 was ignored: give a text."}},
        {"set_scene",
         args(R"({"captions": "true", "music_volume": "loud", "shape": 1})"),
         {"music_volume \"loud\" was ignored: give a number.", "shape 1 was ignored: give a text.",
          "captions \"true\" was ignored: give true or false."}},
        {"list_fonts",
         args(R"({"limit": -5, "query": 7})"),
         {"query 7 was ignored: give a text.", "limit -5 was ignored: give a whole number of 0 or more."}},
        // A long value is cut short, never inside a character: `{"ab":"` is
        // seven bytes, so the sixtieth byte falls inside an "é".
        {"set_scene",
         json{{"title", json{{"ab", repeated("é", 40)}}}},
         {"title {\"ab\":\"" + repeated("é", 26) + "… was ignored: give a text."}},
    };
    for (const Case& c : cases) {
        // Copied before the call, so the comparison below is with the state this one case started
        // from.
        const model::Project before = session.project;
        const json answer = ok(call_tool(session, c.tool, c.arguments));
        EXPECT_EQ(answer["notes"], json(c.notes)) << c.tool << " " << c.arguments.dump();
        EXPECT_TRUE(model::projects_equal(session.project, before)) << c.tool << " " << c.arguments.dump();
    }
    expect_file_holds_session();
}

// An unknown name of 8 MB is no misspelling of any argument: it is noted,
// cut short as long values are, and not compared letter by letter.
TEST_F(IgnoredArgumentsTest, AnEnormousUnknownNameIsNotedCutShort) {
    // 4 << 20 is 4,194,304 copies of a two-byte letter, which gives the 8 MB.
    const std::string name = repeated("é", 4 << 20);
    json arguments{{"text", "Hello"}};
    arguments[name] = 1;
    const json answer = ok(call_tool(session, "add_text", arguments));
    // Thirty letters fill the sixty bytes exactly, so nothing is lost to the character boundary
    // here, unlike in the title case above.
    EXPECT_EQ(answer["notes"],
              json({repeated("é", 30) + "… was ignored: add_text has no argument of that name."}));
    // One item comes from the set-up and one from this call: the unknown name didn't stop the
    // valid text from being added.
    EXPECT_EQ(session.project.elements.size(), 2u);
}

TEST_F(IgnoredArgumentsTest, ValidArgumentsBringNoNotes) {
    // update_element carries a notes list of its own, so with nothing to report the list is empty
    // rather than absent.
    const json item = ok(call_tool(session, "update_element", args(R"({"index": 0, "color": "#ff0000", "x": 5})")));
    EXPECT_EQ(item["notes"], json::array());
    EXPECT_EQ(session.project.elements[0].color, (model::Rgb{255, 0, 0}));
    // Answers without notes of their own gain the list only when there is
    // something in it.
    const json scene = ok(call_tool(session, "set_scene", args(R"({"background": "Paper", "captions": true})")));
    // Asked with contains because reading a missing key of a const json with [] is undefined.
    EXPECT_FALSE(scene.contains("notes")) << scene.dump();
    EXPECT_TRUE(session.project.captions);
    EXPECT_FALSE(ok(call_tool(session, "auto_layout", args(R"({"style": "row"})"))).contains("notes"));
}

// These calls do change the project, each using its default in place of the value it couldn't
// read, so only the notes are compared inside the loop.
TEST_F(IgnoredArgumentsTest, ToolsThatGoOnWithTheirDefaultSaySo) {
    const std::vector<Case> cases = {
        {"add_text", args(R"({"text": "Yo", "color": "red"})"), {"color \"red\" was ignored: " + kColour + "."}},
        {"auto_direct", args(R"({"style": "spiral"})"), {"style \"spiral\" was ignored: give subtle or bold."}},
        {"auto_layout",
         args(R"({"style": "spiral"})"),
         {"style \"spiral\" was ignored: give grid, row, column or zigzag."}},
        {"create_project",
         json{{"path", (dir / "other").string()}, {"background", "purple"}, {"hand", "pen"}},
         {"background \"purple\" was ignored: " + kBackground + ".",
          "hand \"pen\" was ignored: give marker, pencil, chalk, brush_pen or none."}},
    };
    for (const Case& c : cases) {
        const json answer = ok(call_tool(session, c.tool, c.arguments));
        EXPECT_EQ(answer["notes"], json(c.notes)) << c.tool << " " << c.arguments.dump();
    }
    // The project is seen here as create_project, the last case, leaves it. Moving that case up
    // the table would change what these two checks prove.
    EXPECT_EQ(session.project.hand, model::Pen::Marker);
    EXPECT_EQ(session.project.background, model::default_project().background);
}

// A text given for the whole list isn't split at its commas: only the title becomes an item. In a
// proper list just the entry that is no text is dropped, so the title and two bullets make three
// items.
TEST_F(IgnoredArgumentsTest, SlidesKeepOnlyTheBulletsThatAreTexts) {
    struct SlideCase {
        json arguments;
        std::size_t items;
        std::vector<std::string> notes;
    };
    // The index in a note counts from zero within the list as it was given, so 7 is bullets[1].
    const std::vector<SlideCase> cases = {
        {args(R"({"title": "Tea", "bullets": "a, b"})"),
         1,
         {"bullets \"a, b\" was ignored: give a list of texts, one per bullet, like [\"First\", \"Second\"]."}},
        {args(R"({"title": "Tea", "bullets": ["Leaves", 7, "Water"]})"), 3, {"bullets[1] 7 was ignored: give a text."}},
    };
    for (const SlideCase& c : cases) {
        const json answer = ok(call_tool(session, "add_slide", c.arguments));
        // Counts the items of this answer, not those of the project, which grows with each slide
        // added in the loop.
        EXPECT_EQ(answer["slide_items"].size(), c.items) << c.arguments.dump();
        EXPECT_EQ(answer["notes"], json(c.notes)) << c.arguments.dump();
    }
}

// A number written as a text isn't converted: "3" counts as unreadable, and the frame is still
// written, at time 0.
TEST_F(IgnoredArgumentsTest, AStillAtAnUnreadableTimeIsTakenAtTheStartAndSaysSo) {
    const json answer =
        ok(call_tool(session, "render_frame", json{{"out", (dir / "f.png").string()}, {"time", "3"}}));
    EXPECT_EQ(answer["time"], 0);
    EXPECT_EQ(answer["notes"], json::array({"time \"3\" was ignored: give a number."}));
    EXPECT_TRUE(fs::exists(dir / "f.png"));
}

// Here a wrong value is an error and not a note, because going on would leave a video under a name
// that doesn't fit its format.
TEST_F(IgnoredArgumentsTest, AVideoNameOfAnotherFormatIsRefused) {
    for (const char* name : {"x.avi", "x.MOV", "talk.webm"}) {
        const fs::path out = dir / name;
        EXPECT_EQ(failure(call_tool(session, "export_video", json{{"out", out.string()}})),
                  "Can't export a video as \"" + out.string() +
                      "\": Ovrane writes MP4 and GIF videos. Give a name ending in .mp4 or .gif, or a name without an "
                      "extension for a folder of PNG frames.");
        // The refusal must come before anything is written under that name.
        EXPECT_FALSE(fs::exists(out)) << name;
    }
}

// A voice given as a text but unknown fails the call, while a voice that is no text is only noted
// and replaced by the model's default.
TEST_F(IgnoredArgumentsTest, VoiceFailuresSayWhatTheAgentCanDo) {
    EXPECT_EQ(failure(call_tool(session, "add_narration",
                                args(R"({"index": 0, "text": "Hi", "model": "system", "voice": "Nobody"})"))),
              "Unknown voice 'Nobody' for system. Options: Samantha, Alex, Daniel, Karen, Moira");
    EXPECT_EQ(failure(call_tool(session, "add_narration", args(R"({"index": 0, "text": "Hi", "model": "kokoro"})"))),
              "The model kokoro isn't installed yet. Install it with install_model (id \"kokoro\"), then try again.");
    // Checked before the last call, which succeeds on the same item; after it the check would no
    // longer speak for the two failures.
    EXPECT_FALSE(session.project.elements[0].narration);
    // A voice that isn't a text is left for the model's own.
    const json answer =
        ok(call_tool(session, "add_narration", args(R"({"index": 0, "text": "Hi", "model": "system", "voice": 5})")));
    EXPECT_EQ(answer["voice"], "Samantha");
    EXPECT_EQ(answer["notes"], json::array({"voice 5 was ignored: give a text."}));
}

}  // namespace
}  // namespace ovrane::mcp::testing

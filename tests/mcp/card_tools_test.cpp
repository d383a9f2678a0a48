// The card tools without a browser: the template list, every message, how a
// new or changed card is made from the arguments, the field readers, fitting
// an item to its rendering, and installing the card engine. There is no
// internet here: a fake curl first on the search path stands in for the
// download (failing, or serving a version list and a fixture archive).
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "mcp/card_tools.hpp"
#include "mcp/mcp_tools_support.hpp"
#include "model/card_templates.hpp"
#include "model/new_element.hpp"
#include "web/browser.hpp"
#include "web/card_store.hpp"
#include "web/web_test_support.hpp"

namespace ovrane::mcp::testing {
namespace {

using web::testing::ScopedEnv;
using web::testing::write_script;

// The same text surfaces in two ways: as card_problem inside a successful add, and as the error of
// preview_card, update_card and install_card_engine.
constexpr std::string_view kUnreachable = "Couldn't reach the card engine download. Check the internet connection.";

// A tool call and the message it must fail with.
struct MessageCase {
    // The tool's name, passed to call_tool as it stands.
    const char* tool;
    // JSON text that args() parses when the case runs; it also labels the case in a failure trace.
    const char* arguments;
    // Compared whole, so it must include the extra lines about ignored arguments, in their order.
    std::string message;
};

// A session where no browser can be found: the search path holds only a
// fake curl, which fails unless a test makes it serve the download.
class CardToolsTest : public SessionTest {
protected:
    // The order matters: the scripts go under dir, so the base set-up comes first, and the fake
    // curl exists before the search path points at it. The engine folder is emptied because an
    // engine installed by another test would be found by list_cards and by rendering.
    void SetUp() override {
        SessionTest::SetUp();
        bin = dir / "fake-bin";
        write_script(bin / "curl", "# Fake curl: there is no internet here.\nexit 6\n");
        // The path is replaced, not extended, so a browser or a real curl on the machine running
        // the tests stays out of reach.
        path_.emplace("PATH", bin.string());
        browser_.emplace("OVRANE_BROWSER", std::nullopt);
        // The result of a browser search is remembered across calls. Without this a browser found
        // by an earlier test would still be in use here.
        web::FOUND_BROWSER.reset();
        // Passing an error code selects the overload that reports problems instead of throwing, so
        // a failed removal doesn't end the set-up.
        std::error_code ignored;
        fs::remove_all(web::card_engine_dir(), ignored);
    }
    // The overrides end before the found browser is forgotten, because that browser may be a
    // script in this test's own folder. The next search then starts afresh in whatever environment
    // its test sets up.
    void TearDown() override {
        path_.reset();
        browser_.reset();
        web::FOUND_BROWSER.reset();
    }

    // Adds a text item in `font` straight to the project.
    void add_text_in(const std::string& font) {
        // This goes past the tools, so nothing is saved: the project file lacks the item until a
        // saving tool runs. Tests that compare file bytes rely on that.
        model::Project& project = session.project;
        project.elements.push_back(model::new_element(project, model::TextKind{"Hello", 56.0f, font}, {0.0f, 0.0f}));
    }

    // A wrong index throws from at() and fails the test instead of reading past the end.
    const model::Element& item(std::size_t index) const { return session.project.elements.at(index); }
    // An item that isn't a card makes std::get throw, so callers need no check of their own.
    const model::WebKind& card_item(std::size_t index) const { return std::get<model::WebKind>(item(index).kind); }

    fs::path bin;
    // Optional so that SetUp can start the overrides after the scripts are written, and so that a
    // test can swap the path midway: emplace ends the old override before it starts the new one.
    std::optional<ScopedEnv> path_, browser_;
};

// Positions are part of what is checked: later lines pick chart, stat and html as entries 0, 1 and
// 12, which holds only while the key order below does.
TEST_F(CardToolsTest, TheCardListHasEveryTemplateTheGuideAndNoEngineWithoutABrowser) {
    const json listed = ok(call_tool(session, "list_cards", json::object()));
    // This stops the test on a wrong count, since the lines below index up to entry 12.
    ASSERT_EQ(listed["cards"].size(), 13u);
    std::vector<std::string> keys;
    for (const json& entry : listed["cards"]) keys.push_back(entry["template"]);
    EXPECT_EQ(keys, (std::vector<std::string>{"chart", "stat", "table", "compare", "steps", "timeline", "checklist",
                                              "quote", "code", "lower_third", "end_card", "equation", "html"}));
    const json& chart = listed["cards"][0];
    EXPECT_EQ(chart["width"], 1100.0);
    EXPECT_EQ(chart["name"], std::string(model::CARD_TEMPLATES[0].title));
    EXPECT_EQ(chart["what"], std::string(model::CARD_TEMPLATES[0].description));
    // The whole object is compared, so an added or missing key in a field's description fails
    // here. The empty hint must be listed too, not left out.
    EXPECT_EQ(chart["fields"][0], json::parse(R"({"example": "Where a leaf's energy goes", "hint": "",
        "key": "title", "kind": "text", "label": "Title"})"));
    EXPECT_EQ(chart["fields"][1]["kind"], "lines");
    // A plain kind is a string such as "lines", but a field with fixed choices gives an object
    // whose one_of holds them in order.
    EXPECT_EQ(chart["fields"][2]["kind"], json::parse(R"({"one_of": ["auto", "bars", "columns", "line", "donut", "pie"]})"));
    // A field without an example lists the empty text.
    EXPECT_EQ(listed["cards"][1]["fields"][2]["key"], "note");
    EXPECT_EQ(listed["cards"][1]["fields"][2]["example"], "");
    EXPECT_EQ(listed["cards"][12]["fields"][0]["kind"], "code");

    // The guide must match the fixture byte for byte, so a change to its wording needs the same
    // change there.
    EXPECT_EQ(listed["custom_html"], test_support::slurp(mcp_fixture("custom_html_guide.txt")));
    // The engine key is there with a null value, which lets a client tell "no engine" from an
    // unknown answer.
    EXPECT_TRUE(listed["engine"].is_null());
    // Listing the cards must not create the project file.
    EXPECT_FALSE(fs::exists(file));
}

// The script would exit with 1 if it were run, yet the tool still gives a name, so the name can't
// depend on asking the browser itself.
TEST_F(CardToolsTest, TheEngineIsNamedByTheBrowserThatCardsWouldUse) {
    // Found, never started.
    write_script(bin / "chromium", "exit 1\n");
    // Dropping any remembered search makes the next call look again and find the script just
    // written.
    web::FOUND_BROWSER.reset();
    EXPECT_EQ(ok(call_tool(session, "list_cards", json::object()))["engine"], "Chromium");
}

TEST_F(CardToolsTest, MessagesOfTheAddTools) {
    // The error proper is the first line, and each ignored argument adds a line after it. An
    // unknown key at the top level is named alone, one inside fields as "fields.data", and
    // "content" gets a suggestion instead. A template of the wrong type, such as 3, is answered as
    // if it were absent.
    const MessageCase cases[] = {
        {"add_card", R"({})", "template is required. Call list_cards to see them."},
        {"add_card", R"({"template": 3, "value": "9"})", "template is required. Call list_cards to see them."},
        {"add_card", R"({"template": "pie chart", "data": "a, 1"})",
         "No card called 'pie chart'. Options: chart, stat, table, compare, steps, timeline, checklist, quote, code, "
         "lower_third, end_card, equation, html"},
        {"add_card", R"({"template": "stat", "title": "Not a stat field", "fields": {"data": "x"}})",
         "Give the card's content in fields: value, label, note. Call list_cards for examples.\n"
         "title was ignored: add_card has no argument of that name.\n"
         "fields.data was ignored: give value, label or note."},
        {"add_card", R"({"template": "stat", "fields": "value"})",
         "Give the card's content in fields: value, label, note. Call list_cards for examples."},
        {"add_card", R"({"template": "stat", "content": {"value": "9"}})",
         "Give the card's content in fields: value, label, note. Call list_cards for examples.\n"
         "content was ignored: did you mean fields?"},
        {"add_html", R"({"template": "stat", "value": "9"})",
         "Give the card's content in fields: html, css. Call list_cards for examples.\n"
         "template was ignored: add_html has no argument of that name.\n"
         "value was ignored: add_html has no argument of that name."},
    };
    // A refused add must leave no trace: no item in the session and no project file. One session
    // serves every case, so an item left by one would also fail the cases after it.
    for (const MessageCase& c : cases) {
        SCOPED_TRACE(c.arguments);
        EXPECT_EQ(failure(call_tool(session, c.tool, args(c.arguments))), c.message);
        EXPECT_TRUE(session.project.elements.empty());
        EXPECT_FALSE(fs::exists(file));
    }
}

// A failed rendering doesn't fail the add. The template is given by its title with stray spaces, "
// Big Number ", and must still resolve to the key "stat".
TEST_F(CardToolsTest, ACardIsAddedAndSavedWhenItCannotBeRenderedAndTheProblemIsReported) {
    // The text takes index 0, so the card lands at 1, and its font is the one the card picks up.
    add_text_in("Clean");
    const json added = ok(call_tool(session, "add_card", args(R"({"template": " Big Number ", "value": "87%"})")));
    EXPECT_EQ(added["added_index"], 1);
    EXPECT_EQ(added["card_problem"], kUnreachable);
    // Facts about the rendering are left out altogether when there is none; card_problem stands in
    // their place.
    EXPECT_FALSE(added.contains("card"));
    EXPECT_EQ(added["notes"], json::array());
    EXPECT_EQ(added["tip"], "Look at it with preview_card (just the card) or render_frame (the whole frame).");
    EXPECT_TRUE(added["total_secs"].is_number());
    expect_file_holds_session();

    const model::WebKind& card = card_item(1);
    EXPECT_EQ(card.card.template_key, "stat");
    EXPECT_EQ(card.card.fields, (std::map<std::string, std::string>{{"value", "87%"}}));
    EXPECT_TRUE(card.card.animate);
    EXPECT_EQ(card.card.font, "Clean");
    // A frame count of -1 marks a card that hasn't been rendered yet, as distinct from 0, which a
    // still has.
    EXPECT_EQ(card.frames, -1.0f);
    EXPECT_EQ(card.fps, 25.0f);
    // The card is expected to move, as animate defaults to true, so it appears at once; with
    // animate false a new card is wiped in.
    EXPECT_EQ(item(1).reveal, model::Reveal::Instant);
}

TEST_F(CardToolsTest, NewCardsTakeTheirSizeFieldsFontAndEntranceFromTheArguments) {
    struct Case {
        const char* arguments;
        // The width after limits: 100 is raised to 200 and 5000 cut to 3800. Without an argument
        // it is the template's own, such as 1100 for chart.
        float width;
        std::map<std::string, std::string> fields;
        model::Reveal reveal = model::Reveal::Instant;
        std::string font = "Typewriter";
        const char* tool = "add_card";
    };
    // Fields hold just what was given, with no examples filled in. An animate value that isn't a
    // boolean, such as "no", leaves the card animated, so its reveal stays Instant, while a reveal
    // that is named wins over the default.
    const Case cases[] = {
        {R"({"template": "chart", "data": "a, 1"})", 1100.0f, {{"data", "a, 1"}}},
        {R"({"template": "stat", "value": "1", "width": 100})", 200.0f, {{"value", "1"}}},
        {R"({"template": "stat", "value": "1", "width": 5000})", 3800.0f, {{"value", "1"}}},
        {R"({"template": "stat", "value": "1", "width": "900"})", 900.0f, {{"value", "1"}}},
        // The top level wins over "fields"; keys of other templates are ignored.
        {R"({"template": "chart", "fields": {"title": "A", "rows": "x", "style": "pie"}, "title": "B"})", 1100.0f,
         {{"title", "B"}, {"style", "pie"}}},
        // Any JSON value becomes text; a list gives one line per element.
        {R"({"template": "steps", "fields": {"steps": ["Boil", "Pour"]}, "title": 3})", 1300.0f,
         {{"steps", "Boil\nPour"}, {"title", "3"}}},
        {R"({"template": "stat", "value": "1", "animate": false})", 900.0f, {{"value", "1"}}, model::Reveal::Wipe},
        {R"({"template": "stat", "value": "1", "animate": "no"})", 900.0f, {{"value", "1"}}},
        {R"({"template": "stat", "value": "1", "reveal": "fade"})", 900.0f, {{"value", "1"}}, model::Reveal::Fade},
        {R"({"template": "stat", "value": "1", "font": "Clean"})", 900.0f, {{"value", "1"}}, model::Reveal::Instant,
         "Clean"},
        {R"({"css": "p { color: red }", "template": "chart"})", 1000.0f, {{"css", "p { color: red }"}},
         model::Reveal::Instant, "Typewriter", "add_html"},
    };
    // Two text items in Typewriter against one in Clean; pictures and
    // drawings don't count.
    add_text_in("Clean");
    // Typewriter now leads Clean by two to one, though Clean came first, so the expected font
    // shows a count and not the first item found.
    add_text_in("Typewriter");
    add_text_in("Typewriter");
    session.project.elements.push_back(model::new_element(session.project, model::DrawingKind{"Light bulb"}, {}));
    // The cases share one session and their cards pile up: three texts and a drawing take 0 to 3,
    // so the eleven cards sit at 4 to 14.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        const json added = ok(call_tool(session, c.tool, args(c.arguments)));
        const std::size_t index = added["added_index"];
        const model::WebKind& card = card_item(index);
        EXPECT_EQ(card.w, c.width);
        // Until a rendering gives the real height, it is estimated from the width: 0.55 × 1100 =
        // 605 for a chart.
        EXPECT_EQ(card.h, 0.55f * c.width);
        EXPECT_EQ(card.card.fields, c.fields);
        EXPECT_EQ(card.card.font, c.font);
        EXPECT_EQ(item(index).reveal, c.reveal);
        EXPECT_EQ(added["card_problem"], kUnreachable);
    }
    EXPECT_EQ(card_item(4).card.template_key, "chart");
    // The last case passes "template": "chart" to add_html, which must still make an html card.
    EXPECT_EQ(card_item(14).card.template_key, "html");
    expect_file_holds_session();
}

// A drawing has no text font to count, so the card's font stays empty, the same answer as for a
// project with no items.
TEST_F(CardToolsTest, CardsInAProjectWithoutTextHaveNoFont) {
    session.project.elements.push_back(model::new_element(session.project, model::DrawingKind{"Light bulb"}, {}));
    ok(call_tool(session, "add_card", args(R"({"template": "quote", "quote": "Less is more."})")));
    EXPECT_EQ(card_item(1).card.font, "");
    EXPECT_EQ(most_used_text_font({}), "");
}

// Item 0 is a text and item 1 a stat card, which gives the cases one item of each sort and makes 2
// the first index past the end.
TEST_F(CardToolsTest, MessagesOfUpdateAndPreview) {
    add_text_in("Clean");
    ok(call_tool(session, "add_card", args(R"({"template": "stat", "value": "1"})")));
    const std::string saved = file_bytes();
    // The cases pin the order of the checks in preview_card: index must be well formed, then out
    // must be text, then the item must exist, then it must be a card, and rendering is tried last.
    // Hence index 7 without out complains about out.
    const MessageCase cases[] = {
        {"update_card", R"({})", "index is required"},
        {"update_card", R"({"index": -1})", "index must be a whole number of 0 or more"},
        {"update_card", R"({"index": 1.5})", "index must be a whole number of 0 or more"},
        {"update_card", R"({"index": 2})", "No item at index 2."},
        {"update_card", R"({"index": 0, "value": "2"})", "Item 0 isn't a card."},
        {"update_card", R"({"index": 1, "template": "pie chart"})", "No card called 'pie chart'."},
        {"preview_card", R"({"out": "a.png"})", "index is required"},
        {"preview_card", R"({"index": "1", "out": "a.png"})", "index must be a whole number of 0 or more"},
        {"preview_card", R"({"index": 7})", "out is required"},
        {"preview_card", R"({"index": 7, "out": 3})", "out is required"},
        {"preview_card", R"({"index": 7, "out": "a.png"})", "No item at index 7."},
        {"preview_card", R"({"index": 0, "out": "a.png"})", "Item 0 isn't a card."},
        // Without a browser the download is tried, and its failure is the answer.
        {"preview_card", R"({"index": 1, "out": "a.png"})", std::string(kUnreachable)},
        {"install_card_engine", R"({})", std::string(kUnreachable)},
    };
    for (const MessageCase& c : cases) {
        SCOPED_TRACE(c.arguments);
        EXPECT_EQ(failure(call_tool(session, c.tool, args(c.arguments))), c.message);
    }
    // No failed call may touch the saved file, and the unknown template must not have replaced the
    // card's own.
    EXPECT_EQ(file_bytes(), saved);
    EXPECT_EQ(card_item(1).card.template_key, "stat");
}

// Unlike an add, an update reports a failed rendering as an error and doesn't save, but the
// arguments are already applied to the card in the session.
TEST_F(CardToolsTest, AnUpdateThatCannotRenderFailsButTheSessionKeepsTheChange) {
    ok(call_tool(session, "add_card", args(R"({"template": "stat", "value": "87%", "label": "caught", "animate": false})")));
    add_text_in("Typewriter");
    // Taken after the text was added behind the tools' back, so these bytes hold the card alone.
    const std::string saved = file_bytes();

    const std::string message = failure(call_tool(session, "update_card", args(R"({"index": 0, "template": " CHART",
        "fields": {"data": "a, 1", "value": "ignored"}, "animate": true, "width": 9000, "scale": 2})")));
    // The rendering's error comes first and the ignored arguments after it. Fields are judged
    // against the new template: value belongs to stat, so it is refused for a chart.
    EXPECT_EQ(message, std::string(kUnreachable) + "\nfields.value was ignored: give title, data or style.");
    EXPECT_EQ(file_bytes(), saved);

    const model::WebKind& card = card_item(0);
    EXPECT_EQ(card.card.template_key, "chart");
    // The stat's fields stay beside the chart's.
    EXPECT_EQ(card.card.fields,
              (std::map<std::string, std::string>{{"value", "87%"}, {"label", "caught"}, {"data", "a, 1"}}));
    EXPECT_TRUE(card.card.animate);
    // The card was added while the project had no text; the update, which names no font, takes up
    // the one now in use.
    EXPECT_EQ(card.card.font, "Typewriter");
    EXPECT_EQ(card.w, 3800.0f);
    EXPECT_EQ(item(0).scale, 2.0f);

    // The next saving tool writes the change.
    ok(call_tool(session, "save_project", json::object()));
    // The file now holds the updated card as well as the text item that had lived in the session
    // alone.
    expect_file_holds_session();
}

// The card starts with a title, which the chart template has, and "old", which it hasn't. Merging
// may overwrite the first but must leave the second alone, even when the arguments name it.
TEST(CardFieldArguments, MergingSetsOnlyTheTemplatesFieldsWithTheTopLevelWinning) {
    const auto& chart = *model::card_template_lookup("chart");
    struct Case {
        const char* arguments;
        std::map<std::string, std::string> fields;
    };
    // Arguments or fields that aren't objects are passed over, and null sets a field to empty
    // text. An object becomes one "key, value" line per entry in key order, so {"b": 2, "a": "x"}
    // gives "a, x" then "b, 2". Inside a list, a nested list is one row joined by " | ", and a
    // nested object joins its values with a comma.
    const Case cases[] = {
        {R"([1, 2])", {{"title", "Old"}, {"old", "kept"}}},
        {R"({})", {{"title", "Old"}, {"old", "kept"}}},
        {R"({"fields": {"title": "A"}, "title": "B"})", {{"title", "B"}, {"old", "kept"}}},
        {R"({"fields": {"title": "A", "old": "x", "data": null}})", {{"title", "A"}, {"old", "kept"}, {"data", ""}}},
        {R"({"fields": ["title"], "style": {"b": 2, "a": "x"}})",
         {{"title", "Old"}, {"old", "kept"}, {"style", "a, x\nb, 2"}}},
        {R"({"data": [["Q1", 120], {"k": "Q2", "v": 180}], "style": true})",
         {{"title", "Old"}, {"old", "kept"}, {"data", "Q1 | 120\nQ2, 180"}, {"style", "true"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        model::Card card;
        card.fields = {{"title", "Old"}, {"old", "kept"}};
        merge_card_field_arguments(card, chart.fields, json::parse(c.arguments));
        EXPECT_EQ(card.fields, c.fields);
    }
}

// Precedence is the reverse of merge_card_field_arguments: here a value in fields beats the same
// key at the top level, so title comes out as "A" and not "B".
TEST(CardFieldArguments, SnippetFieldsAreAllExamplesOrOnlyWhatWasGivenWithFieldsWinning) {
    const auto& chart = *model::card_template_lookup("chart");
    // Expected whenever the arguments give none of the chart's own fields, which includes
    // arguments that aren't an object and those with unknown keys only.
    const snippets::FieldMap examples{{"title", std::string(chart.fields[0].example)},
                                      {"data", std::string(chart.fields[1].example)},
                                      {"style", "auto"}};
    struct Case {
        const char* arguments;
        snippets::FieldMap values;
    };
    // One known field is enough to switch from examples to the given values, and the fields left
    // out are then empty: {"style": "pie"} leaves title and data as "".
    const Case cases[] = {
        {R"("title")", examples},
        {R"({})", examples},
        {R"({"other": "x", "fields": {"rows": "y"}})", examples},
        {R"({"fields": {"title": "A"}, "title": "B"})", {{"title", "A"}, {"data", ""}, {"style", ""}}},
        {R"({"style": "pie"})", {{"title", ""}, {"data", ""}, {"style", "pie"}}},
        {R"({"fields": {"data": ["a, 1", "b, 2"]}, "title": 7})", {{"title", "7"}, {"data", "a, 1\nb, 2"}, {"style", ""}}},
        // A key given as null is given: it is empty, not its example.
        {R"({"title": null})", {{"title", ""}, {"data", ""}, {"style", ""}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        EXPECT_EQ(fields_from_arguments(json::parse(c.arguments), chart.fields), c.values);
    }
}

// Each case sets up a card as it stood before rendering, applies the facts found and checks the
// reveal and drawing time that result.
TEST(CardFit, TheEntranceSuitsWhatTheRenderingFound) {
    using model::Reveal;
    struct Case {
        const char* name;
        // The state before: -1 frames means not yet rendered, and a height of 605 is the 0.55
        // estimate for a width of 1100.
        float old_h, old_frames, old_fps;
        Reveal old_reveal;
        web::Baked baked;
        Reveal reveal;
        // Either the 9 seconds set in the loop, meaning left alone, or a time taken from the
        // rendering.
        float draw_secs;
    };
    // The rate is left at the default of Baked, which the "nothing changed" case relies on being
    // 25.
    auto facts = [](float h, std::uint32_t frames, float secs) {
        web::Baked baked;
        baked.h = h;
        baked.frames = frames;
        baked.secs = secs;
        return baked;
    };
    // A card that becomes animated trades Wipe, Draw or Stages for Instant, but keeps a Fade; its
    // drawing time follows the animation, with 0.2 seconds raised to 0.5. A still changes Instant
    // to Wipe and keeps its time. Neither happens if nothing really changed: a height going from
    // 400.5 to 400 is within the tolerance, from 400.6 it isn't.
    const Case cases[] = {
        {"new card turns out animated", 605.0f, -1.0f, 25.0f, Reveal::Wipe, facts(400.0f, 51, 2.0f), Reveal::Instant, 2.0f},
        {"a still becomes animated", 400.0f, 0.0f, 25.0f, Reveal::Draw, facts(400.0f, 6, 0.2f), Reveal::Instant, 0.5f},
        {"stages also give way", 400.0f, 0.0f, 25.0f, Reveal::Stages, facts(400.0f, 6, 0.2f), Reveal::Instant, 0.5f},
        {"a chosen fade stays", 605.0f, -1.0f, 25.0f, Reveal::Fade, facts(400.0f, 51, 2.0f), Reveal::Fade, 2.0f},
        {"animated before: the reveal stays", 400.0f, 26.0f, 25.0f, Reveal::Wipe, facts(400.0f, 51, 2.0f),
         Reveal::Wipe, 2.0f},
        {"a still shown at once is wiped in", 605.0f, -1.0f, 25.0f, Reveal::Instant, facts(300.0f, 0, 0.0f),
         Reveal::Wipe, 9.0f},
        {"a still keeps another reveal", 605.0f, -1.0f, 25.0f, Reveal::Fade, facts(300.0f, 0, 0.0f), Reveal::Fade, 9.0f},
        {"nothing changed", 400.2f, 0.0f, 25.0f, Reveal::Instant, facts(400.0f, 0, 0.0f), Reveal::Instant, 9.0f},
        {"only the height moved a little", 400.5f, 51.0f, 25.0f, Reveal::Draw, facts(400.0f, 51, 2.0f), Reveal::Draw,
         9.0f},
        {"the height moved more", 400.6f, 51.0f, 25.0f, Reveal::Draw, facts(400.0f, 51, 2.0f), Reveal::Draw, 2.0f},
        {"the rate changed", 400.0f, 0.0f, 30.0f, Reveal::Instant, facts(400.0f, 0, 0.0f), Reveal::Wipe, 9.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        model::Element item;
        item.kind = model::WebKind{model::Card{}, 700.0f, c.old_h, c.old_frames, c.old_fps};
        item.reveal = c.old_reveal;
        // A value that none of the renderings have, so a time left alone can be told from one that
        // was set.
        item.draw_secs = 9.0f;
        fit_card_to_render(item, c.baked);
        const auto& card = std::get<model::WebKind>(item.kind);
        // The measured facts are stored even when the change is too small to touch the entrance:
        // 400.2 still becomes 400. The width belongs to the user and stays at 700.
        EXPECT_EQ(card.h, c.baked.h);
        EXPECT_EQ(card.frames, static_cast<float>(c.baked.frames));
        EXPECT_EQ(card.fps, c.baked.fps);
        EXPECT_EQ(card.w, 700.0f);
        EXPECT_EQ(item.reveal, c.reveal);
        EXPECT_EQ(item.draw_secs, c.draw_secs);
    }
}

// A usable browser must not make the tool skip the download, and once installed the engine takes
// precedence over that browser.
TEST_F(CardToolsTest, InstallingTheEngineDownloadsEvenWhenABrowserIsFound) {
    write_script(bin / "google-chrome", "exit 1\n");
    web::FOUND_BROWSER.reset();
    ASSERT_EQ(ok(call_tool(session, "list_cards", json::object()))["engine"], "Google Chrome");

    const std::string url = "https://downloads.example/linux64/chrome-headless-shell-linux64.zip";
    // The least of a version list that leads to a download: the stable channel, the headless shell
    // and the linux64 platform.
    test_support::spit(dir / "list.json",
                       R"({"channels":{"Stable":{"downloads":{"chrome-headless-shell":[{"platform":"linux64","url":")" +
                           url + R"("}]}}}})");
    const fs::path archive = fs::path(OVRANE_FIXTURES) / "web" / "card-engine.zip";
    // The script answers two sorts of call. Arguments containing "versions" print the list, and
    // exec ends the script there. Otherwise the loop looks for the path after -o and the archive
    // is copied to it. The commands have full paths, so they don't depend on the search path.
    write_script(bin / "curl", "# Fake curl: serves the version list and a fixture archive, and logs the calls.\n"
                               "echo \"$*\" >> '" + (dir / "curl.log").string() + "'\n"
                               "case \"$*\" in *versions*) exec /bin/cat '" + (dir / "list.json").string() + "';; esac\n"
                               "while [ $# -gt 0 ]; do if [ \"$1\" = -o ]; then out=$2; fi; shift; done\n"
                               "exec /bin/cp '" + archive.string() + "' \"$out\"\n");
    const fs::path real_path = fs::path("/usr/bin");
    // The fake folder stays in front, so its curl is found before a real one.
    path_.emplace("PATH", bin.string() + ":" + real_path.string());  // unzip unpacks the archive

    EXPECT_EQ(ok(call_tool(session, "install_card_engine", json::object())), (json{{"engine", "Ovrane's card engine"}}));
    // The log shows that the archive was asked for at the address from the list, not at one built
    // in.
    EXPECT_NE(test_support::slurp(dir / "curl.log").find(url), std::string::npos);
    // The remembered browser isn't cleared by the test here, so installing must itself make the
    // new engine the one in use.
    EXPECT_EQ(ok(call_tool(session, "list_cards", json::object()))["engine"], "Ovrane's card engine");
    EXPECT_FALSE(fs::exists(file));
}

}  // namespace
}  // namespace ovrane::mcp::testing

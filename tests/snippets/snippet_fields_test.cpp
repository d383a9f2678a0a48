// Reading form fields, tidying lines for speech and picking drawings from
// words.
#include <gtest/gtest.h>

#include <array>
#include <set>
#include <string>
#include <vector>

#include "library/drawing.hpp"
#include "snippets/fields.hpp"
#include "snippets/picture_pick.hpp"

namespace ovrane::snippets {
namespace {

using model::CardField;

const std::array kForm = {
    CardField{model::LineField{}, "title", "Title", "", "Example title"},
    CardField{model::LinesField{}, "items", "Items", "", "one\ntwo"},
    CardField{model::LineField{}, "picture", "Picture", "", ""},
};

TEST(SnippetFields, TextComesFromTheMapTrimmedElseFromTheExample) {
    struct Case {
        FieldMap map;
        const char* key;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {{{"title", "  Given\t"}}, "title", "Given"},
        {{{"title", "   "}}, "title", ""},  // blank is empty, not the example
        {{{"title", "\u3000Wide space\u3000"}}, "title", "Wide space"},
        {{}, "title", "Example title"},
        {{}, "missing", ""},
        {{{"missing", " kept "}}, "missing", "kept"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(get_field_text(FieldValues{c.map, kForm}, c.key), c.expected) << c.key;
    }
}

TEST(SnippetFields, LinesAreSplitTrimmedAndBlankLinesDropped) {
    const FieldMap map = {{"items", "a\r\n\r\n  b  \n"}, {"crlf", "x\ry\r\nz"}};
    EXPECT_EQ(get_field_lines(FieldValues{map, kForm}, "items"), (std::vector<std::string>{"a", "b"}));
    // A carriage return only goes with a following line feed.
    EXPECT_EQ(get_field_lines(FieldValues{map, kForm}, "crlf"), (std::vector<std::string>{"x\ry", "z"}));
    const FieldMap empty;
    EXPECT_EQ(get_field_lines(FieldValues{empty, kForm}, "items"), (std::vector<std::string>{"one", "two"}));
    EXPECT_TRUE(get_field_lines(FieldValues{empty, kForm}, "picture").empty());
}

TEST(SnippetFields, TidyingForTheMiddleOfASentence) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"Pay yourself first.", "pay yourself first"},
        {"AI does it.", "AI does it"},
        {"...", ""},
        {"", ""},
        {"  Done...  ", "done"},
        {"\u00C9clairs first", "\u00E9clairs first"},
        {"A", "A"},
        {"I. Then more.", "I. Then more"},
        {"Ok, then", "ok, then"},
        {"\u0130stanbul trip", "i\u0307stanbul trip"},  // full lower-casing may give two code points
        {"X-ray", "X-ray"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(tidy_spoken_line(in), out) << in;
}

TEST(SnippetFields, OrdinalWords) {
    const std::vector<std::string_view> words = {"First", "Second", "Third", "Fourth", "Fifth", "Next", "Next"};
    for (std::size_t i = 0; i < words.size(); ++i) EXPECT_EQ(ordinal_word(i + 1), words[i]);
}

TEST(SnippetPictures, DrawingPickedFromTheWords) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"Save money daily", "Money bag"},  // a part of a catalogue name beats the keyword table
        {"Why do leaves change colour in autumn?", "Leaf"},  // row 23 comes before row 31
        {"3 habits that grow your savings", "Coin"},
        {"!!!", "Star"},
        {"", "Star"},
        {"zzzz qqqq", "Star"},
        {"BUY it in time", "Clock"},  // rows in order, whichever word came first
        {"buy", "House"},                  // "buy" stands in two rows; the earlier wins
        {"check", "Magnifier"},
        {"Sunlight and water", "Sun"},
    };
    for (const auto& [text, name] : cases) {
        EXPECT_EQ(pick_drawing_for_text(text), name) << text;
        EXPECT_NE(library::find_drawing(pick_drawing_for_text(text)), nullptr) << text;
    }
}

TEST(SnippetPictures, EveryKeywordLeadsToACatalogueDrawing) {
    // One keyword of each of the 39 rows, chosen so that no catalogue name
    // takes it first.
    const std::vector<std::string> words = {
        "cash", "profit", "schedule", "insight", "aim", "award", "community", "someone", "app", "online",
        "inbox", "privacy", "statistics", "automate", "research", "lesson", "degree", "rent", "trip", "countries",
        "solar", "drink", "nature", "forest", "oxygen", "care", "memory", "chemistry", "quick", "danger",
        "why", "chat", "advertise", "sell", "bonus", "monthly", "contract", "meal", "finish"};
    std::set<std::string> seen;
    for (const std::string& word : words) {
        const std::string name = pick_drawing_for_text(word);
        EXPECT_NE(library::find_drawing(name), nullptr) << word << " -> " << name;
        seen.insert(name);
    }
    EXPECT_EQ(seen.size(), 39u);
}

TEST(SnippetPictures, PictureFieldNamesADrawingInAnyCase) {
    const FieldMap rocket = {{"picture", "rocket"}};
    EXPECT_EQ(pick_snippet_picture(FieldValues{rocket, kForm}, "picture", "Save money daily"), "Rocket");
    const FieldMap spaceship = {{"picture", "spaceship"}};
    EXPECT_EQ(pick_snippet_picture(FieldValues{spaceship, kForm}, "picture", "Save money daily"), "Money bag");
    const FieldMap empty;
    EXPECT_EQ(pick_snippet_picture(FieldValues{empty, kForm}, "picture", "Save money daily"), "Money bag");
    // Without a picture field the text decides even when the map names one.
    EXPECT_EQ(pick_snippet_picture(FieldValues{rocket, kForm}, "", "Save money daily"), "Money bag");
}

}  // namespace
}  // namespace ovrane::snippets

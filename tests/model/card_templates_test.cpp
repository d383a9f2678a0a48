/*
 * Pins the contents of the card template table and the behaviour of the functions built on it. The
 * table's rows are first compared in order with a hand-written copy, then single texts and field
 * kinds are checked through a lookup by template key and field key. The later tests go from a
 * loosely typed name to a row, and from a row to a new card filled with its example texts. The
 * table is shared, read-only data, so the tests can run in any order.
 */
#include "model/card_templates.hpp"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "foundation/unicode.hpp"

using namespace ovrane::model;

namespace {

// Copies the keys in row order, so that one comparison checks names, count and order together.
std::vector<std::string> keys_of(std::span<const CardField> fields) {
    std::vector<std::string> keys;
    for (const CardField& f : fields) keys.emplace_back(f.key);
    return keys;
}

// Returns a reference into the template table, so it stays usable after the call. A field key the
// row lacks records a failure and yields the row's first field, since a function that returns a
// value can't use the ASSERT macros to stop the test.
const CardField& field_of(std::string_view template_key, std::string_view field_key) {
    const CardTemplate* row = card_template_lookup(template_key);
    EXPECT_NE(row, nullptr) << template_key;
    for (const CardField& f : row->fields)
        if (f.key == field_key) return f;
    ADD_FAILURE() << template_key << "." << field_key;
    return row->fields.front();
}

}  // namespace

TEST(CardTemplates, RowsInListingOrder) {
    struct Row {
        std::string key, title;
        char32_t icon;
        float width;
        std::vector<std::string> fields;
    };
    const std::vector<Row> expected = {
        {"chart", "Chart", 0x1F4CA, 1100, {"title", "data", "style"}},
        {"stat", "Big number", 0x1F522, 900, {"value", "label", "note"}},
        {"table", "Table", 0x1F4CB, 1100, {"title", "rows"}},
        {"compare", "Compare", 0x2696, 1200, {"left_title", "left", "right_title", "right"}},
        {"steps", "Steps", 0x1F463, 1300, {"title", "steps"}},
        {"timeline", "Timeline", 0x1F558, 1400, {"title", "events"}},
        {"checklist", "Checklist", 0x2705, 900, {"title", "items"}},
        {"quote", "Quote", 0x1F4AC, 1100, {"quote", "author", "role"}},
        {"code", "Code", 0x1F4BB, 1000, {"title", "code", "language"}},
        {"lower_third", "Name title", 0x1F3F7, 900, {"name", "role"}},
        {"end_card", "End card", 0x1F3AC, 1100, {"headline", "subline", "action"}},
        {"equation", "Equation", 0x2211, 1000, {"equation", "caption"}},
        {"html", "Your own HTML", 0x1F310, 1000, {"html", "css"}},
    };
    // Has to be fatal: the loop indexes the table by the expected count, and a shorter table would
    // be read past its end.
    ASSERT_EQ(CARD_TEMPLATES.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const CardTemplate& row = CARD_TEMPLATES[i];
        const Row& want = expected[i];
        EXPECT_EQ(row.key, want.key);
        EXPECT_EQ(row.title, want.title);
        // Exactly one code point: no variation selector after the emoji.
        std::size_t pos = 0;
        EXPECT_EQ(ovrane::foundation::decode_utf8(row.icon, pos), want.icon) << want.key;
        // Decoding moves pos past the code point it read. U+2696 takes 3 bytes; followed by
        // U+FE0F, another 3, the icon would be 6 bytes long while pos stayed at 3.
        EXPECT_EQ(pos, row.icon.size()) << want.key;
        EXPECT_EQ(row.width, want.width) << want.key;
        EXPECT_EQ(keys_of(row.fields), want.fields) << want.key;
        EXPECT_FALSE(row.description.empty());
    }
    // Compares addresses, not contents: the fallback must be the table's own row, and that row
    // must stay last.
    EXPECT_EQ(&html_card_template(), &CARD_TEMPLATES.back());
}

TEST(CardTemplates, TextsThatAreEasyToGetWrong) {
    // Positions 11 and 12 are the equation and html rows of the listing order, so a row inserted
    // before them shifts these two checks.
    EXPECT_EQ(CARD_TEMPLATES[11].description,
              "Maths typed the usual way (x^2, \\frac{a}{b}, \\sqrt{x}, \\pi) and set like a textbook.");
    EXPECT_EQ(CARD_TEMPLATES[12].description,
              "Write HTML and CSS. Animations play on the video's clock; use var(--ink) and var(--c1) to match the "
              "board.");
    EXPECT_EQ(field_of("equation", "equation").hint, "e.g. 6CO_2 + 6H_2O \\to C_6H_{12}O_6 + 6O_2");
    EXPECT_EQ(field_of("code", "code").example,
              "def greet(name):\n    # Say hello\n    return f\"Hello, {name}!\"\n\nprint(greet(\"world\"))");
    EXPECT_EQ(field_of("html", "html").example,
              "<h1 class=\"a\">Hello from HTML</h1>\n"
              "<p class=\"a\" style=\"--d:.4s\">Style it with CSS. Animate it with CSS animations.</p>");
    EXPECT_EQ(field_of("html", "css").example,
              "h1 { font-size: 72px; color: var(--c1); }\np { font-size: 34px; margin-top: 16px; }");
    EXPECT_EQ(field_of("steps", "steps").example,
              "Roots take in water\nLeaves catch sunlight\nCO\u2082 enters the leaf\nSugar and oxygen are made");
    EXPECT_EQ(field_of("table", "rows").example,
              "Feature | Plants | Animals\nMake their own food | Yes | No\nMove around | Rarely | Yes\n"
              "Cells have walls | Yes | No");
    EXPECT_EQ(field_of("chart", "data").hint, "One per line: label, value (45, 45% or $1,200 all work)");
    EXPECT_TRUE(field_of("lower_third", "name").example.starts_with("Dr. "));
    // An empty example has an effect: a new card gets no entry for such a field.
    EXPECT_TRUE(field_of("stat", "note").example.empty());
    EXPECT_TRUE(field_of("code", "language").example.empty());

    // Field kinds: the chart's style is the one choice, code and html are free text.
    const auto& style = field_of("chart", "style").kind;
    ASSERT_TRUE(std::holds_alternative<ChoiceField>(style));
    // Gathered into a vector so that the whole list is compared at once, order included.
    const std::vector<std::string_view> options(std::get<ChoiceField>(style).options.begin(),
                                                std::get<ChoiceField>(style).options.end());
    EXPECT_EQ(options, (std::vector<std::string_view>{"auto", "bars", "columns", "line", "donut", "pie"}));
    // The index is the position of the held type among the variant's alternatives. Reordering
    // those alternatives changes these numbers even when no field changes its kind.
    EXPECT_EQ(field_of("chart", "data").kind.index(), 1u);
    EXPECT_EQ(field_of("quote", "quote").kind.index(), 1u);
    EXPECT_EQ(field_of("code", "code").kind.index(), 2u);
    EXPECT_EQ(field_of("html", "css").kind.index(), 2u);
    EXPECT_EQ(field_of("code", "language").kind.index(), 0u);
    for (const CardTemplate& row : CARD_TEMPLATES)
        for (const CardField& f : row.fields) EXPECT_FALSE(f.example.ends_with('\n')) << row.key << "." << f.key;
}

TEST(CardTemplates, LookupNormalisesAndFollowsAliases) {
    // The names differ from the keys in case, in outer white space (no-break and em spaces
    // included) and in hyphens or spaces where a key has underscores. "  Lower-Third  " thus comes
    // down to lower_third. Others, such as "counter" for stat or "Outro" for end_card, share
    // nothing with the key and need an alias.
    const std::vector<std::pair<std::string, std::string>> found = {
        {"  Lower-Third  ", "lower_third"}, {"LOWERTHIRD", "lower_third"}, {"lower third", "lower_third"},
        {"NUMBER", "stat"},                 {"big number", "stat"},         {"Big-Number", "stat"},
        {"counter", "stat"},                {"custom html", "html"},        {"custom", "html"},
        {"name title", "lower_third"},      {"end card", "end_card"},       {"endcard", "end_card"},
        {"Outro", "end_card"},              {"math", "equation"},           {"list", "checklist"},
        {"process", "steps"},               {"\u00a0Chart\u2003", "chart"}, {"\n code \t", "code"},
        {"html", "html"},                   {"TIMELINE", "timeline"},
    };
    for (const auto& [name, key] : found) {
        const CardTemplate* row = card_template_lookup(name);
        // Fatal, because the row is dereferenced on the next line.
        ASSERT_NE(row, nullptr) << name;
        EXPECT_EQ(row->key, key) << name;
    }
    // The limits of the tolerance: an inner tab is no separator, doubled or trailing underscores
    // are kept, and near misses such as "charts" or "maths" are not guessed at. Empty and blank
    // names find nothing.
    for (std::string name : {"charts", "html_card", "big\tnumber", "", "   ", "number_", "lower__third", "maths"})
        EXPECT_EQ(card_template_lookup(name), nullptr) << name;
    // The same unknown name that gives a null pointer above gives the html row here, while a known
    // name still gets its own row.
    EXPECT_EQ(card_template_or_html("charts").key, "html");
    EXPECT_EQ(card_template_or_html("Quote").key, "quote");
}

TEST(CardTemplates, NewCardsCarryTheExamples) {
    // Made through an alias, yet the card must store the row's key, "stat", and not the name it
    // was asked for by.
    const auto stat = new_card_from_template("NUMBER");
    ASSERT_TRUE(stat);
    EXPECT_EQ(stat->template_key, "stat");
    // Two entries for a row of three fields: note has no example and is left out instead of being
    // stored empty.
    EXPECT_EQ(stat->fields, (std::map<std::string, std::string>{
                                {"label", "of a leaf's light is caught by chlorophyll"}, {"value", "87%"}}));
    EXPECT_TRUE(stat->animate);
    EXPECT_EQ(stat->font, "");

    const auto chart = new_card_from_template("chart");
    ASSERT_TRUE(chart);
    EXPECT_EQ(chart->fields.size(), 3u);
    // A choice field is filled in the same way as a text field, with its example as the starting
    // option.
    EXPECT_EQ(chart->fields.at("style"), "auto");
    EXPECT_EQ(chart->fields.at("title"), "Where a leaf's energy goes");
    EXPECT_EQ(chart->fields.at("data"), "Growth, 45%\nRespiration, 30%\nRepair, 15%\nStorage, 10%");

    const auto code = new_card_from_template("code");
    ASSERT_TRUE(code);
    std::vector<std::string> code_keys;
    for (const auto& [k, v] : code->fields) code_keys.push_back(k);
    // The map sorts by key, so code comes before title although the row lists title first. The
    // language field has no example and is absent.
    EXPECT_EQ(code_keys, (std::vector<std::string>{"code", "title"}));

    // Every row: exactly the fields that have an example.
    for (const CardTemplate& row : CARD_TEMPLATES) {
        const auto card = new_card_from_template(row.key);
        ASSERT_TRUE(card) << row.key;
        std::map<std::string, std::string> want;
        for (const CardField& f : row.fields)
            if (!f.example.empty()) want.emplace(f.key, f.example);
        EXPECT_EQ(card->fields, want) << row.key;
        EXPECT_EQ(card->template_key, row.key);
    }
    // Unlike card_template_or_html, making a card from an unknown name doesn't fall back to html;
    // it yields no card.
    EXPECT_EQ(new_card_from_template("charts"), std::nullopt);
}

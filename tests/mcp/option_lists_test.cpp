// The vocabulary agents are offered: option lists, the font search, and the
// list entries of cards, snippets and video templates.
#include <gtest/gtest.h>

#include "fonts/font_files.hpp"
#include "fonts/recommended_fonts.hpp"
#include "fonts/web_fonts.hpp"
#include "library/drawing.hpp"
#include "mcp/item_arguments.hpp"
#include "mcp/mcp_tools_support.hpp"
#include "mcp/option_lists.hpp"
#include "model/card_templates.hpp"

namespace ovrane::mcp::testing {
namespace {

// Checks the lists that agents choose from, both through the list_options and list_fonts tools and
// by calling the functions that build single rows. Expected values are partly written out, to pin
// the wording and order that agents see, and partly read from the built-in tables, so that those
// can grow without edits here. The font tests run the same search twice: first on a hand-made
// candidate list with known duplicates, then through the tool with a cached web catalogue. Both
// tool tests end by checking that no project file was written.
std::vector<std::string> keys_of(const json& list, const char* key) {
    std::vector<std::string> keys;
    // The entry is const, so operator[] can't add a missing key: each entry must already hold this
    // key, with a string as its value.
    for (const json& entry : list) keys.push_back(entry[key]);
    return keys;
}

// Adds nothing to the session fixture; it only groups these tests under their own suite name.
class OptionListsTest : public SessionTest {};

TEST_F(OptionListsTest, ListOptionsAnswersEveryListAndSavesNothing) {
    const json options = ok(call_tool(session, "list_options", json::object()));
    std::vector<std::string> keys;
    // A JSON object here iterates in alphabetical order of its keys, which is why the expected
    // names are sorted and not in the order they were added.
    for (const auto& [key, value] : options.items()) keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"backgrounds", "drawings", "emphasis", "exits", "hand_looks", "hands",
                                              "models", "music_moods", "recommended_fonts", "reveals"}));

    const auto reveals = keys_of(options["reveals"], "key");
    // The size is asserted before the fixed positions are read, so a shorter list stops the test
    // instead of being read past its end. The same pattern guards the lists below.
    ASSERT_EQ(reveals.size(), 18u);
    EXPECT_EQ(reveals[0], "stages");
    EXPECT_EQ(reveals[1], "from_anchor");
    EXPECT_EQ(reveals[2], "draw");
    EXPECT_EQ(reveals[7], "from_bottom");
    EXPECT_EQ(reveals[17], "carry");
    EXPECT_EQ(options["reveals"][0]["label"], "Paint in stages (one colour, sketch, grey, full colour)");
    // Comparing the whole object also proves that the entry has no further keys.
    EXPECT_EQ(options["reveals"][8], (json{{"key", "from_top"}, {"label", "Slide in from the top"}}));

    EXPECT_EQ(keys_of(options["emphasis"], "key"),
              (std::vector<std::string>{"none", "pulse", "wiggle", "float", "underline", "circle", "highlight"}));
    EXPECT_EQ(options["emphasis"][3]["label"], "Gentle float");
    ASSERT_EQ(options["exits"].size(), 14u);
    EXPECT_EQ(options["exits"][12], (json{{"key", "toward_anchor"}, {"label", "Slide out toward the anchor side"}}));
    EXPECT_EQ(options["exits"][13]["label"], "Wipe away");

    EXPECT_EQ(keys_of(options["hand_looks"], "key"), (std::vector<std::string>{"classic", "gallery", "shaded", "custom"}));
    ASSERT_EQ(options["hands"].size(), 10u);
    EXPECT_EQ(options["hands"][1], (json{{"credit", "Fluent Emoji by Microsoft (MIT)"}, {"id", "soft3d-light"},
                                          {"name", "3D light"}}));
    EXPECT_EQ(options["hands"][8]["credit"], "Twemoji (CC BY 4.0)");
    EXPECT_EQ(options["hands"][9], (json{{"credit", "OpenMoji (CC BY-SA 4.0)"}, {"id", "openmoji"}, {"name", "Outlined"}}));
    // The stand-in photo hand was rendered here: the agent sees where it came from.
    EXPECT_EQ(options["hands"][0]["id"], "photo-marker");
    EXPECT_EQ(options["hands"][0]["credit"], "Rendered from the program's own shaded hand");

    // JSON arrays compare in order, so rearranging the backgrounds or the moods fails here as
    // well.
    EXPECT_EQ(options["backgrounds"], json::parse(R"(["Whiteboard","Paper","Chalkboard","Blackboard","Blueprint"])"));
    EXPECT_EQ(options["music_moods"], json::parse(R"(["Upbeat","Calm","Corporate","Playful","Cinematic"])"));
    // A drawing is offered as its bare name, not as an object like the reveals and hands.
    EXPECT_EQ(options["drawings"][0], std::string(library::DRAWING_LIBRARY[0].name));
    EXPECT_EQ(options["drawings"].size(), library::DRAWING_LIBRARY.size());

    ASSERT_EQ(options["recommended_fonts"].size(), 55u);
    // The first, seventeenth and last rows are pinned. Inserting a font ahead of them shifts these
    // positions, and the font search tests below count on the same 55 rows.
    EXPECT_EQ(options["recommended_fonts"][0], (json{{"family", "Caveat"}, {"style", "Handwriting"}}));
    EXPECT_EQ(options["recommended_fonts"][16], (json{{"family", "Dancing Script"}, {"style", "Script"}}));
    EXPECT_EQ(options["recommended_fonts"][54], (json{{"family", "JetBrains Mono"}, {"style", "Monospace"}}));

    ASSERT_EQ(options["models"].size(), 9u);
    for (const json& row : options["models"]) {
        // Both sides are computed for each row, so this checks that acestep is marked as set up by
        // hand and also that the other eight models are not.
        EXPECT_EQ(row["set_up_by_hand"], row["id"] == "acestep") << row.dump();
        // Four ids are music models, and the remaining five of the nine must say Voice.
        EXPECT_EQ(row["purpose"], row["id"] == "composer" || row["id"] == "heartmula" || row["id"] == "yue2" ||
                                          row["id"] == "acestep"
                                      ? "Music"
                                      : "Voice");
    }
    EXPECT_EQ(options["models"][0]["voices"], json::parse(R"(["Samantha","Alex","Daniel","Karen","Moira"])"));
    // The fit of the other models depends on the computer, so only the system voice has its rating
    // pinned here.
    EXPECT_EQ(options["models"][0]["fit"], "Runs well here");
    EXPECT_FALSE(fs::exists(file));
}

TEST(ModelFit, WordsByLevel) {
    EXPECT_EQ(model_fit_word(0), "Runs well here");
    EXPECT_EQ(model_fit_word(1), "Runs, but slowly");
    EXPECT_EQ(model_fit_word(2), "Too heavy for this computer");
    // A model needing an NVIDIA card on a computer without one is too heavy.
    voice::DeviceReport plain;
    // Memory and disk are set generously, so that a shortage of either is not what makes a model
    // too heavy. The report says nothing of a graphics card and keeps its defaults there.
    plain.ram_gb = 64.0f;
    plain.free_disk_gb = 500.0f;
    plain.python = "Python 3.11.2";
    for (const voice::ModelInfo& model : voice::model_catalogue()) {
        // Models that can do without the card are skipped, as their rating is not what this test
        // is about.
        if (!model.needs_nvidia) continue;
        const json row = model_option_row(model, voice::rate_model(plain, model));
        EXPECT_EQ(row["fit"], "Too heavy for this computer") << model.id;
        // The reason must reach the row unchanged from rate_model, so that the agent reads the
        // same explanation as the rating gives.
        EXPECT_EQ(row["why"], voice::rate_model(plain, model).reason);
    }
}

// Builds the candidates in the order the search is expected to keep: recommended fonts, then the
// web catalogue, then this computer's. Some families are repeated across the groups on purpose, to
// show that the earlier row wins.
std::vector<FontCandidate> sample_candidates() {
    std::vector<FontCandidate> candidates;
    for (const fonts::RecommendedFont& font : fonts::RECOMMENDED_FONTS)
        candidates.push_back({std::string(font.family), std::string(font.style), "recommended"});
    // Zilla alone gets the Handwriting category, so a search for "hand" can find it only by
    // category, as its name doesn't contain the word. Wrapping the literal in std::string compares
    // the text and not the pointers.
    for (const char* family : {"Caveat", "ABeeZee", "Handlee", "Lato", "Hand Script One", "Zilla", "Yeseva", "Xanh"})
        candidates.push_back({family, family == std::string("Zilla") ? "Handwriting" : "Serif", "google"});
    // Installed fonts carry no style, so a query can match them by name only. Handlee is also in
    // the catalogue group above.
    for (const char* family : {"DejaVu Sans", "Handlee", "Handy Local"}) candidates.push_back({family, "", "this computer"});
    return candidates;
}

TEST(FontSearch, TableOfQueriesAndLimits) {
    const auto candidates = sample_candidates();
    // An empty query matches every family. The 55 recommended rows come first, which leaves room
    // for 5 more within the limit of 60.
    const auto all = search_fonts(candidates, "", 60);
    ASSERT_EQ(all.size(), 60u);
    EXPECT_EQ(all[54].family, "JetBrains Mono");
    // Caveat and Lato are recommended already; the first five others follow.
    std::vector<std::string> tail;
    // Of the catalogue's eight names, two are duplicates and five fit, so Xanh is the one cut off
    // by the limit.
    for (std::size_t i = 55; i < 60; ++i) tail.push_back(all[i].family);
    EXPECT_EQ(tail, (std::vector<std::string>{"ABeeZee", "Handlee", "Hand Script One", "Zilla", "Yeseva"}));

    // The query is in capitals while the names and styles are not, so matching has to ignore case.
    const auto hand = search_fonts(candidates, "HAND", 60);
    std::vector<std::string> found;
    for (const auto& font : hand) found.push_back(font.family + "/" + std::string(font.source));
    // Sixteen recommended rows, three from the catalogue and one from this computer make 20, well
    // under the limit, so nothing is cut off here.
    ASSERT_EQ(found.size(), 16u + 3u + 1u);
    EXPECT_EQ(found[0], "Caveat/recommended");
    EXPECT_EQ(found[15], "Sedgwick Ave/recommended");
    // Then the catalogue by name or category, then this computer's by name;
    // Handlee, also installed, is listed once as the catalogue's row.
    EXPECT_EQ(std::vector<std::string>(found.begin() + 16, found.end()),
              (std::vector<std::string>{"Handlee/google", "Hand Script One/google", "Zilla/google",
                                        "Handy Local/this computer"}));

    // A limit of 0 means no rows, not an unlimited list.
    EXPECT_TRUE(search_fonts(candidates, "", 0).empty());
    EXPECT_EQ(search_fonts(candidates, "mono", 60).size(), 3u);  // the three Monospace rows
}

TEST_F(OptionListsTest, ListFontsReadsTheCataloguesAndItsArguments) {
    // The web catalogue as the service sends it, cached where the fonts live.
    test_support::spit(fonts::fonts_dir() / fonts::kFontCatalogueFile,
                       R"()]}'{"familyMetadataList": [{"family": "Caveat", "category": "Handwriting"},
                       {"family": "Roboto Slab", "category": "Serif"}, {"family": "Gochi Hand", "category": "Handwriting"},
                       {"family": "Alpha", "category": "Display"}, {"family": "Beta", "category": "Display"},
                       {"family": "Gamma", "category": "Display"}, {"family": "Delta", "category": "Display"}]})");
    const json all = ok(call_tool(session, "list_fonts", json::object()));
    // No limit was given, so 60 applies: 55 recommended rows plus 5 from the catalogue. Caveat is
    // already listed, so Roboto Slab takes index 55 and Gamma index 59, and Delta falls outside.
    // Fonts installed on this computer never get a place, which keeps the result the same
    // everywhere.
    ASSERT_EQ(all["fonts"].size(), 60u);
    EXPECT_EQ(all["fonts"][0], (json{{"family", "Caveat"}, {"source", "recommended"}, {"style", "Handwriting"}}));
    EXPECT_EQ(all["fonts"][55], (json{{"family", "Roboto Slab"}, {"source", "google"}, {"style", "Serif"}}));
    EXPECT_EQ(all["fonts"][59]["family"], "Gamma");

    EXPECT_EQ(ok(call_tool(session, "list_fonts", args(R"({"limit": 0})")))["fonts"], json::array());
    // A limit of the wrong type is not refused: the string "5" is ignored and the default of 60
    // applies.
    EXPECT_EQ(ok(call_tool(session, "list_fonts", args(R"({"limit": "5"})")))["fonts"].size(), 60u);
    // The 16 handwriting fonts, then the catalogue's one family with "hand".
    const json hand = ok(call_tool(session, "list_fonts", args(R"({"query": "HAND", "limit": 17})")));
    // The limit of 17 ends the list at the catalogue's match, so installed fonts with "hand" in
    // their names can't change the result.
    ASSERT_EQ(hand["fonts"].size(), 17u);
    EXPECT_EQ(hand["fonts"][16]["family"], "Gochi Hand");
    EXPECT_FALSE(fs::exists(file));
}

TEST(ListEntries, CardsSnippetsAndTemplates) {
    const json card = card_list_entry(model::CARD_TEMPLATES[0]);
    EXPECT_EQ(card["template"], std::string(model::CARD_TEMPLATES[0].key));
    EXPECT_EQ(card["width"], model::CARD_TEMPLATES[0].width);
    ASSERT_EQ(card["fields"].size(), model::CARD_TEMPLATES[0].fields.size());
    const json& field = card["fields"][0];
    // The five keys are key and kind, checked by value, and example, hint and label, checked only
    // for being there.
    EXPECT_EQ(field.size(), 5u);
    EXPECT_EQ(field["key"], std::string(model::CARD_TEMPLATES[0].fields[0].key));
    EXPECT_TRUE(field.contains("example") && field.contains("hint") && field.contains("label"));
    // The kind is checked for every field of every card, so a new card is covered without changing
    // this test.
    for (const model::CardTemplate& row : model::CARD_TEMPLATES) {
        const json entry = card_list_entry(row);
        for (std::size_t i = 0; i < row.fields.size(); ++i)
            EXPECT_EQ(entry["fields"][i]["kind"], field_kind_json(row.fields[i].kind)) << row.key;
    }

    std::vector<std::string> with_cards;
    for (const snippets::SnippetDef& snippet : snippets::SNIPPETS) {
        const json entry = snippet_list_entry(snippet);
        EXPECT_EQ(entry["snippet"], std::string(snippet.id));
        EXPECT_EQ(entry["role"], std::string(snippet.group));
        for (const json& f : entry["fields"]) EXPECT_TRUE(f["kind"] == "text" || f["kind"] == "lines") << f.dump();
        // Collected in table order, so the list below pins both which snippets use a card and the
        // order they come in.
        if (entry["uses_card"] == true) with_cards.push_back(entry["snippet"]);
    }
    EXPECT_EQ(with_cards, (std::vector<std::string>{"big_number", "steps", "compare", "chart", "timeline", "quote",
                                                    "recap", "call_to_action"}));
    const auto words = snippet_words();
    // The count and both ends are pinned, so adding a snippet means updating this number on
    // purpose.
    ASSERT_EQ(words.size(), 19u);
    EXPECT_EQ(words.front(), "hook_question");
    EXPECT_EQ(words.back(), "call_to_action");

    const json video = template_list_entry(snippets::TEMPLATES[0]);
    // The count catches a key added to or lost from the entry, though only template and fields are
    // compared by value.
    EXPECT_EQ(video.size(), 4u);
    EXPECT_EQ(video["template"], std::string(snippets::TEMPLATES[0].id));
    EXPECT_EQ(video["fields"].size(), snippets::TEMPLATES[0].fields.size());
}

}  // namespace
}  // namespace ovrane::mcp::testing

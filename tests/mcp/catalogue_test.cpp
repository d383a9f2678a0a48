/*
 * Pins down the tool catalogue that agents receive through tools/list and the aligned text listing
 * made from it. Most tests build the catalogue afresh and look at one property of it: the exact
 * bytes, the shape of each input schema, or which tools carry the common item properties. Schema
 * merging, sentence cutting and the handling of malformed definitions are tried on small hand-made
 * inputs instead. Changing a tool's name, order, description or schema therefore usually means
 * updating the golden file and the counts and sample lines here together.
 */
#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>

#include "mcp/catalogue.hpp"
#include "support/test_files.hpp"

namespace ovrane::mcp {
namespace {

using json = nlohmann::json;

// Scans the array by name and returns a copy. A missing name records a failure but doesn't stop
// the test: the empty object returned makes a following `.at("inputSchema")` throw, while `[]`
// yields null and the comparison fails.
json tool_named(const json& catalogue, std::string_view name) {
    for (const auto& tool : catalogue)
        if (tool.at("name") == name) return tool;
    ADD_FAILURE() << "no tool " << name;
    return json::object();
}

// The whole tools/list answer, as agents receive it, byte for byte.
TEST(ToolCatalogue, WholeAnswerMatchesTheGoldenFile) {
    const json answer = {{"tools", build_tool_catalogue()}};
    // Two-space indent, with non-ASCII text left as UTF-8. The replace handler writes a substitute
    // character for invalid UTF-8 where the default would throw, so a bad description shows up as
    // a difference from the golden file.
    const std::string written = answer.dump(2, ' ', false, json::error_handler_t::replace) + "\n";
    const std::string golden = test_support::slurp(std::string(OVRANE_FIXTURES) + "/mcp/tools_list.json");
    EXPECT_EQ(written, golden);
    // Compact, as a reply line carries it: definitions start with "description".
    EXPECT_TRUE(answer.dump().starts_with(R"({"tools":[{"description":"Start a new Ovrane project)"));
}

TEST(ToolCatalogue, FortyOneDistinctToolsEachWithAnObjectSchema) {
    const json catalogue = build_tool_catalogue();
    // Stops the test on a wrong count, since `front()` and `back()` must not be called on an empty
    // array.
    ASSERT_EQ(catalogue.size(), 41u);
    EXPECT_EQ(catalogue.front().at("name"), "create_project");
    EXPECT_EQ(catalogue.back().at("name"), "export_video");
    std::set<std::string> names;
    for (const auto& tool : catalogue) {
        names.insert(tool.at("name").get<std::string>());
        const json& schema = tool.at("inputSchema");
        // With the three keys checked below, a size of 3 rules out any extra key in the schema.
        EXPECT_EQ(schema.size(), 3u);
        EXPECT_EQ(schema.at("type"), "object");
        EXPECT_TRUE(schema.at("properties").is_object());
        EXPECT_TRUE(schema.at("required").is_array());
    }
    // The set drops repeats, so 41 names here means that no two tools share one.
    EXPECT_EQ(names.size(), 41u);
    EXPECT_EQ(catalogue, build_tool_catalogue());
}

TEST(ToolCatalogue, ToolsWithoutArgumentsHaveEmptySchemas) {
    const json catalogue = build_tool_catalogue();
    for (std::string_view name : {"get_project", "list_options", "install_thorvg", "check_device", "cinematic_guide",
                                  "review_production", "list_templates", "list_snippets", "list_cards",
                                  "install_card_engine", "get_status", "list_jobs"}) {
        // A copy, because `tool_named` returns a temporary that a reference into it would outlive.
        const json schema = tool_named(catalogue, name).at("inputSchema");
        EXPECT_EQ(schema.at("properties"), json::object()) << name;
        EXPECT_EQ(schema.at("required"), json::array()) << name;
    }
}

TEST(ToolCatalogue, CommonItemPropertiesOnlyOnTheEightItemTools) {
    const json catalogue = build_tool_catalogue();
    const std::set<std::string> item_tools = {"add_drawing", "add_text",    "add_image",  "update_element",
                                              "add_card",    "add_html",    "update_card", "duplicate_element"};
    for (const auto& tool : catalogue) {
        // `exit_angle` stands for the whole common set. Comparing both ways catches a tool that
        // gains the common properties as well as an item tool that loses them.
        const bool has_common = tool.at("inputSchema").at("properties").contains("exit_angle");
        EXPECT_EQ(has_common, item_tools.contains(tool.at("name").get<std::string>())) << tool.at("name");
    }
    const json duplicate = tool_named(catalogue, "duplicate_element").at("inputSchema");
    EXPECT_EQ(duplicate.at("properties").size(), 16u);
    EXPECT_EQ(duplicate.at("required"), json::array({"index"}));
}

TEST(ToolCatalogue, RequiredNamesKeepTheirOrderAndQualityIsWholeNumbers) {
    const json catalogue = build_tool_catalogue();
    // JSON arrays compare in order, so `to` before `from` would fail.
    EXPECT_EQ(tool_named(catalogue, "move_element")["inputSchema"]["required"], json::array({"from", "to"}));
    EXPECT_EQ(tool_named(catalogue, "add_narration")["inputSchema"]["required"], json::array({"index", "text"}));
    EXPECT_EQ(tool_named(catalogue, "preview_card")["inputSchema"]["required"], json::array({"index", "out"}));
    // Numbers never equal strings in this comparison, so "720" in the enum would fail.
    EXPECT_EQ(tool_named(catalogue, "export_video")["inputSchema"]["properties"]["quality"]["enum"],
              json::array({720, 1080, 2160}));
    EXPECT_EQ(tool_named(catalogue, "make_music")["inputSchema"]["properties"]["mood"]["enum"], music_mood_list());
}

TEST(ToolCatalogue, MergingOwnPropertiesReplacesACommonOne) {
    const std::string_view required[] = {"index"};
    const json schema = make_object_schema({{"x", {{"type", "integer"}}}}, required, ItemProperties::Common);
    // Equality covers the whole definition: any key left over from the common `x` would fail.
    // `camera` then shows that the other common properties are still merged in.
    EXPECT_EQ(schema.at("properties").at("x"), json({{"type", "integer"}}));
    EXPECT_TRUE(schema.at("properties").contains("camera"));
}

TEST(ToolListing, FirstSentences) {
    // A stop ends the sentence only at a space or at the end of the text, so the one in ".strovel"
    // stays. Closing stops are dropped, all three of them in "Ends in dots...".
    struct Case {
        std::string_view description;
        std::string_view summary;
    };
    const Case cases[] = {
        {"Open an existing .strovel project.", "Open an existing .strovel project"},
        {"Add text. Good reveals for text: typewriter, word_by_word, cascade, draw.", "Add text"},
        {"No full stop at all", "No full stop at all"},
        {"Ends in dots...", "Ends in dots"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(first_sentence(c.description), c.summary) << c.description;
}

TEST(ToolListing, OneAlignedLinePerToolInCatalogueOrder) {
    const json catalogue = build_tool_catalogue();
    const std::string listing = format_tool_listing(catalogue);
    std::istringstream in(listing);
    std::vector<std::string> lines;
    // `getline` gives the same lines with or without a final newline, which is why the ending is
    // checked separately.
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    ASSERT_EQ(lines.size(), 41u);
    EXPECT_TRUE(listing.ends_with("\n"));
    EXPECT_EQ(lines[0], "create_project        Start a new Ovrane project and save it to `path` (.strovel)");
    EXPECT_EQ(lines[1], "open_project          Open an existing .strovel project");
    EXPECT_EQ(lines[6], "add_text              Add text");
    EXPECT_EQ(lines[18],
              "cinematic_guide       Read this first: the playbook for broadcast-quality, engaging whiteboard videos "
              "(hook, pacing, camera, voice, sound, ending)");
    // The name has 20 characters and two spaces follow it, which puts the descriptions at column
    // 22 on every line.
    EXPECT_EQ(lines[24].substr(0, 22), "create_from_template  ");
    for (const auto& line : lines) EXPECT_NE(line[22], ' ') << line;
}

TEST(ToolListing, DefinitionsWithoutTextsListAsEmpty) {
    // The number 5 stands for an entry that isn't an object; it still gets a line. With no names
    // to measure, the name column is twelve spaces wide.
    EXPECT_EQ(format_tool_listing(json::array({json{{"description", "Only a description. More."}}, 5})),
              "            Only a description\n            \n");
    // A description that isn't a string counts as empty. The column is the longest name plus two:
    // "abcd" makes it 6, so "ab" gets four spaces.
    EXPECT_EQ(format_tool_listing(json::array({json{{"name", "ab"}, {"description", 3}}, json{{"name", "abcd"}}})),
              "ab    \nabcd  \n");
    EXPECT_EQ(format_tool_listing(json::array()), "");
}

}  // namespace
}  // namespace ovrane::mcp

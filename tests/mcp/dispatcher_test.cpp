// Finding a tool by its exact name, and the argument readers every tool
// shares.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "mcp/dispatcher.hpp"

namespace {

using namespace ovrane::mcp;
using nlohmann::json;

// Pins down two steps of a tool call: finding the tool, where a name that differs by case, a space
// or a newline is refused and quoted back, and reading typed arguments out of the JSON. The
// string, number and flag readers answer nullopt both for an absent key and for a value of the
// wrong type, so their result doesn't tell the two apart. The index and path readers answer an
// error sentence instead.
TEST(Dispatcher, OnlyTheExactNameFindsATool) {
    McpSession session = new_mcp_session(std::nullopt);
    for (std::string name : {"Add_text", "add_text ", " add_text", "addtext", "", "add_text\n", "add"}) {
        ToolOutcome outcome = call_tool(session, name, json::object());
        ASSERT_FALSE(outcome) << name;
        EXPECT_EQ(outcome.error(), "Unknown tool " + name);
    }
    // A tool this build does not have yet is known, and says so in one sentence.
    ToolOutcome known = call_tool(session, "add_text", json::object());
    ASSERT_FALSE(known);
    EXPECT_FALSE(known.error().starts_with("Unknown tool")) << known.error();
    // An exact count, so adding or removing a tool name means changing this number too.
    EXPECT_EQ(tool_names().size(), 41u);
}

TEST(ArgumentReaders, WrongTypesCountAsMissing) {
    json args = json::parse(R"({"s":"x","n":2,"f":2.5,"neg":-3,"big":1e39,"t":true,"no":false,
                                "ts":"true","one":1,"ns":"2","null":null,"arr":[1],"obj":{}})");
    EXPECT_EQ(get_string_argument(args, "s"), "x");
    for (const char* key : {"n", "t", "null", "arr", "obj", "absent"})
        EXPECT_EQ(get_string_argument(args, key), std::nullopt) << key;

    EXPECT_EQ(get_number_argument(args, "n"), 2.0f);
    EXPECT_EQ(get_number_argument(args, "f"), 2.5f);
    EXPECT_EQ(get_number_argument(args, "neg"), -3.0f);
    // Finite as a JSON number but not as a 32-bit float.
    EXPECT_EQ(get_number_argument(args, "big"), std::nullopt);
    for (const char* key : {"ns", "t", "null", "arr", "absent"})
        EXPECT_EQ(get_number_argument(args, key), std::nullopt) << key;
    EXPECT_EQ(get_number_argument(json::parse(R"({"n":2.0})"), "n"), 2.0f);
    // 0.6 has no exact binary form, so the parsed double has to round to the same float as the
    // literal.
    EXPECT_EQ(get_number_argument(json::parse(R"({"n":0.6})"), "n"), 0.6f);

    EXPECT_EQ(get_flag_argument(args, "t"), true);
    EXPECT_EQ(get_flag_argument(args, "no"), false);
    // Neither the text "true" nor the number 1 is turned into a flag.
    for (const char* key : {"ts", "one", "null", "absent"})
        EXPECT_EQ(get_flag_argument(args, key), std::nullopt) << key;

    // Arguments that are not an object: everything is missing.
    for (const json& other : {json::array({"s"}), json(nullptr), json("s"), json(3)}) {
        // The array and the bare string both contain the text s, which must not pass for a key.
        EXPECT_EQ(get_string_argument(other, "s"), std::nullopt);
        EXPECT_EQ(get_number_argument(other, "s"), std::nullopt);
        EXPECT_EQ(get_flag_argument(other, "s"), std::nullopt);
        EXPECT_EQ(get_path_argument(other), std::unexpected(std::string("path is required")));
    }
}

TEST(ArgumentReaders, IndexOnlyFromAPlainWholeNumberBelowTheItemCount) {
    struct Case {
        std::string_view arguments;
        std::expected<std::size_t, std::string> expected;
    };
    const std::unexpected<std::string> required(std::string("index is required"));
    const std::unexpected<std::string> not_whole(std::string("index must be a whole number of 0 or more"));
    // Read against an item count of 3, so 2 is the last index accepted. 18446744073709551615 is
    // the largest 64-bit unsigned value and must be reported in full, not wrapped. 1.0 and 1e0
    // equal a whole number but parse as floating point, which is enough to refuse them. A null
    // index counts as given but wrong, not as missing.
    const Case cases[] = {
        {R"({"index":0})", 0u},
        {R"({"index":2})", 2u},
        {R"({"index":3})", std::unexpected(std::string("No item at index 3."))},
        {R"({"index":18446744073709551615})", std::unexpected(std::string("No item at index 18446744073709551615."))},
        {R"({"index":1.0})", not_whole},
        {R"({"index":1e0})", not_whole},
        {R"({"index":-1})", not_whole},
        {R"({"index":"2"})", not_whole},
        {R"({"index":true})", not_whole},
        {R"({"index":null})", not_whole},
        {R"({})", required},
        {R"([2])", required},
    };
    for (const Case& c : cases) EXPECT_EQ(get_index_argument(json::parse(c.arguments), 3), c.expected) << c.arguments;
    // Values built in code rather than parsed.
    EXPECT_EQ(get_index_argument(json{{"index", 1}}, 3), 1u);
    // nlohmann stores a C++ int as signed, while its parser stores 1 as unsigned, so the reader
    // has to accept both kinds and still refuse a negative.
    EXPECT_EQ(get_index_argument(json{{"index", -1}}, 3), not_whole);
}

TEST(ArgumentReaders, PathMustBeText) {
    EXPECT_EQ(get_path_argument(json{{"path", "talk.strovel"}}), "talk.strovel");
    EXPECT_EQ(get_path_argument(json{{"path", 3}}), std::unexpected(std::string("path is required")));
    EXPECT_EQ(get_path_argument(json::object()), std::unexpected(std::string("path is required")));
}

}  // namespace

// JSON text for the agent transports: the nesting limit, and writing with
// invalid UTF-8 replaced and keys in byte order.
#include <gtest/gtest.h>

#include <string>

#include "mcp/json_text.hpp"

namespace {

using namespace ovrane::mcp;
using nlohmann::json;

std::string nested_arrays(std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); }

TEST(JsonText, NestingUpToTheLimitParsesDeeperIsRefused) {
    EXPECT_TRUE(parse_json_text(nested_arrays(kMaxJsonDepth)));
    auto refused = parse_json_with_message(nested_arrays(kMaxJsonDepth + 1));
    ASSERT_FALSE(refused);
    EXPECT_NE(refused.error().find("deeper than 512"), std::string::npos) << refused.error();

    // An "id" nested 100,000 deep must be refused before anything recursive
    // (parsing, copying, writing) touches it.
    std::string deep = R"({"jsonrpc":"2.0","method":"ping","id":)" + std::string(100000, '{') + "}";
    EXPECT_FALSE(parse_json_text(deep));
    EXPECT_FALSE(parse_json_text(std::string(100000, '[')));
}

TEST(JsonText, BracketsInsideStringsDoNotCount) {
    std::string text = R"({"a":")" + std::string(1000, '[') + R"(\"{{{","b":[1]})";
    auto value = parse_json_text(text);
    ASSERT_TRUE(value);
    EXPECT_EQ((*value)["b"], json::array({1}));
    EXPECT_EQ(json_nesting_depth(text), 2u);
    EXPECT_EQ(json_nesting_depth("42"), 0u);
}

TEST(JsonText, ParseErrorsCarryTheParsersMessageWithoutItsTag) {
    for (std::string_view text : {"{", "", "[1,]", "{\"a\":1} x", "\"\xff\"", "[1e400]"}) {
        auto value = parse_json_with_message(text);
        ASSERT_FALSE(value) << text;
        EXPECT_FALSE(value.error().starts_with("[json.exception")) << value.error();
        EXPECT_FALSE(value.error().empty());
    }
}

TEST(JsonText, HalfASurrogatePairReadsAsTheReplacementCharacter) {
    const std::string fffd = "\xef\xbf\xbd";
    struct Case {
        std::string_view text;
        std::string value;
    };
    const Case cases[] = {
        {R"("\ud83d")", fffd},                          // high half alone
        {R"("a\ude00b")", "a" + fffd + "b"},            // low half alone
        {R"("\ud83d\ude00")", "\xf0\x9f\x98\x80"},     // a whole pair is kept
        {R"("\ud83d\u0041")", fffd + "A"},              // a high half before another escape
        {R"("\ude00\ud83d")", fffd + fffd},             // the halves in the wrong order
        {R"("\\ud83d")", "\\ud83d"},                   // an escaped backslash, then plain letters
        {R"("\u00e9\n")", "\xc3\xa9\n"},                 // other escapes as they were
    };
    for (const Case& c : cases) {
        auto value = parse_json_with_message(c.text);
        ASSERT_TRUE(value) << c.text << ": " << value.error();
        EXPECT_EQ(value->get<std::string>(), c.value) << c.text;
    }
    // Outside strings nothing changes, and a malformed escape is still refused.
    EXPECT_EQ(replace_lone_surrogate_escapes(R"({"k":1} \ud83d)"), R"({"k":1} \ud83d)");
    EXPECT_FALSE(parse_json_text(R"("\ud8")"));
    auto keyed = parse_json_text(R"({"\udc00":"x"})");
    ASSERT_TRUE(keyed);
    EXPECT_TRUE(keyed->contains(fffd));
}

TEST(JsonText, WritingSortsKeysAndReplacesInvalidUtf8) {
    json value{{"b", 1}, {"a", {{"d", true}, {"c", nullptr}}}, {"t", std::string("ok\xff")}};
    EXPECT_EQ(write_json_compact(value), "{\"a\":{\"c\":null,\"d\":true},\"b\":1,\"t\":\"ok\xef\xbf\xbd\"}");
    EXPECT_EQ(write_json_indented(json{{"b", json::array({1})}, {"a", 2}}),
              "{\n  \"a\": 2,\n  \"b\": [\n    1\n  ]\n}");
}

}  // namespace

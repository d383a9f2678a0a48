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

TEST(JsonText, WritingSortsKeysAndReplacesInvalidUtf8) {
    json value{{"b", 1}, {"a", {{"d", true}, {"c", nullptr}}}, {"t", std::string("ok\xff")}};
    EXPECT_EQ(write_json_compact(value), "{\"a\":{\"c\":null,\"d\":true},\"b\":1,\"t\":\"ok\xef\xbf\xbd\"}");
    EXPECT_EQ(write_json_indented(json{{"b", json::array({1})}, {"a", 2}}),
              "{\n  \"a\": 2,\n  \"b\": [\n    1\n  ]\n}");
}

}  // namespace

#include "foundation/json_string.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

using ovrane::foundation::append_json_escaped;
using ovrane::foundation::append_json_string;

namespace {

std::string as_json_string(std::string_view text) {
    std::string out;
    append_json_string(out, text);
    return out;
}

// What a project file, a rewritten animation and a tool's answer hold for
// each text: the short escapes JSON has, \u00xx (lower case) for the other
// control characters, and everything else as it was, UTF-8 and bytes that
// aren't alike (callers that may hold those replace them first).
TEST(JsonString, EscapesQuotesBackslashesAndControlCharactersOnly) {
    using namespace std::string_literals;
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"", R"("")"},
        {"plain words", R"("plain words")"},
        {"say \"hi\"", R"("say \"hi\"")"},
        {R"(C:\path\)", R"("C:\\path\\")"},
        {"a\nb\r\nc\td", R"("a\nb\r\nc\td")"},
        {"\b\f", R"("\b\f")"},
        {"\x00"s, R"("\u0000")"},
        {"\x01\x1f\x0b", R"("\u0001\u001f\u000b")"},
        {"\x7f", "\"\x7f\""},
        {"/ stays", R"("/ stays")"},
        {"caf\xc3\xa9 \xf0\x9f\x98\x80", "\"caf\xc3\xa9 \xf0\x9f\x98\x80\""},
        {"\xff\xc3 half", "\"\xff\xc3 half\""},
        {"\"\\\n", R"("\"\\\n")"},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(as_json_string(text), expected) << expected;
}

// The escapes are the ones the JSON library writes: a text escaped here
// reads back as itself, and matches the library's own writing byte for byte,
// so answers built either way are the same.
TEST(JsonString, MatchesTheLibraryForEveryAsciiByteAndReadsBack) {
    std::string all;
    for (int c = 0; c < 0x80; ++c) all.push_back(static_cast<char>(c));
    all += "caf\xc3\xa9";
    const std::string written = as_json_string(all);
    EXPECT_EQ(written, nlohmann::json(all).dump());
    EXPECT_EQ(nlohmann::json::parse(written).get<std::string>(), all);
}

TEST(JsonString, AppendsTheInsideAfterWhatIsThere) {
    std::string out = "{\"k\":\"";
    append_json_escaped(out, "x\"y");
    append_json_escaped(out, std::string(100000, 'a') + "\n");
    out += "\"}";
    EXPECT_EQ(out, "{\"k\":\"x\\\"y" + std::string(100000, 'a') + "\\n\"}");
}

}  // namespace

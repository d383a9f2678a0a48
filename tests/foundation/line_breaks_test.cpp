#include "foundation/line_breaks.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace ovrane::foundation;

namespace {

// The text with a bar at every place a line may break.
std::string marked(const std::string& text) {
    std::string out;
    std::size_t from = 0;
    for (std::size_t at : line_break_offsets(text)) {
        out += text.substr(from, at - from) + "|";
        from = at;
    }
    return out + text.substr(from);
}

}  // namespace

TEST(LineBreaks, EachScriptBreaksByItsOwnRules) {
    struct Case {
        const char* what;
        std::string text;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"after the spaces between words", "Why are  leaves green?", "Why |are  |leaves |green?"},
        {"never before closing punctuation", "Wait !", "Wait !"},
        {"a hyphen-minus is an ordinary character", "well-known x", "well-known |x"},
        {"on either side of an em dash", "now\u2014then", "now|\u2014|then"},
        {"after a line feed", "a\nb", "a\n|b"},
        // Thai has no spaces: its words are found by dictionary.
        {"thai", "ใบไม้เป็นสีเขียว", "ใบไม้|เป็น|สี|เขียว"},
        // Japanese breaks between characters, never before a small kana or a
        // closing mark.
        {"japanese", "葉っぱは緑です。", "葉っ|ぱ|は|緑|で|す。"},
        {"chinese", "叶子是绿色的", "叶|子|是|绿|色|的"},
        {"hebrew", "שלום עולם", "שלום |עולם"},
        {"empty", "", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(marked(c.text), c.expected) << c.what;
}

TEST(LineBreaks, LinesJoinWithoutASpaceWithinScriptsThatHaveNone) {
    struct Case {
        char32_t before;
        char32_t after;
        bool joined;
    };
    const std::vector<Case> cases = {
        {U'ว', U'เ', true},    // Thai
        {U'は', U'緑', true},   // Japanese
        {U'。', U'緑', true},   // a Japanese full stop before an ideograph
        {U'的', U'叶', true},   // Chinese
        {U'a', U'b', false},   // Latin
        {U'ש', U'ע', false},   // Hebrew spaces its words
        {U'd', U'ไ', false},   // a Latin word meeting Thai
        {U'緑', U'A', false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(joins_without_space(c.before, c.after), c.joined)
            << static_cast<unsigned>(c.before) << " " << static_cast<unsigned>(c.after);
}

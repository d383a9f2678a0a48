#include "foundation/wrap.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace ovrane::foundation;

TEST(RewrapText, Table) {
    struct Case {
        std::string text;
        std::size_t width;
        std::string expected;
    };
    const std::vector<Case> cases = {
        // A bullet keeps its lead; later lines are indented by four spaces.
        {"- first point that is long", 12, "- first point\n    that is long"},
        {"\u2022 Grow more food every year", 10, "\u2022 Grow more\n    food every\n    year"},
        {"  * one two three", 7, "  * one two\n    three"},
        {"**bold** words here", 6, "**bold**\n    words\n    here"},
        // Leading white space stands before every line.
        {"  alpha beta gamma delta", 11, "  alpha beta\n  gamma delta"},
        {"\tone two", 3, "\tone\n\ttwo"},
        // A digit is alphanumeric, so a numbered item is plain text.
        {"1. one two three four", 9, "1. one\ntwo three\nfour"},
        {"(a) first second", 9, "(a) first\nsecond"},
        // No letters or digits: the words joined by single spaces.
        {"?!   ...\t,,", 40, "?! ... ,,"},
        {"", 10, ""},
        {"   ", 10, "   "},
        // Long words stand alone; hyphens are ordinary characters.
        {"short " + std::string(40, 'x') + " end", 16, "short\n" + std::string(40, 'x') + "\nend"},
        {"well-known-long-word x", 5, "well-known-long-word\nx"},
        // Widths count characters, not bytes; all Unicode white space separates.
        {"\u00e9\u00e9\u00e9\u00e9\u00e9 \u00e9\u00e9\u00e9\u00e9\u00e9", 11,
         "\u00e9\u00e9\u00e9\u00e9\u00e9 \u00e9\u00e9\u00e9\u00e9\u00e9"},
        {"alpha\u3000beta\u00a0gamma\nend", 40, "alpha beta gamma end"},
        {"exactly twelve", 14, "exactly twelve"},
        {"exactly twelve", 13, "exactly\ntwelve"},
        // No break before closing punctuation, even after a space.
        {"Wait now !", 8, "Wait\nnow !"},
        // Scripts without spaces break between their words or characters,
        // and their lines join without spaces.
        {"ใบไม้เป็นสีเขียวเพราะสะท้อนแสง", 12, "ใบไม้เป็นสี\nเขียวเพราะ\nสะท้อนแสง"},
        {"葉っぱは緑です。", 3, "葉っぱ\nは緑で\nす。"},
        {"Thai ใบไม้เป็นสีเขียว", 10, "Thai ใบไม้\nเป็นสี\nเขียว"},
    };
    for (const Case& c : cases) EXPECT_EQ(rewrap_text(c.text, c.width), c.expected) << c.text << " @" << c.width;
}

TEST(RewrapBalanced, FewestLonelyWordsThenEvenLines) {
    struct Case {
        std::string text;
        std::size_t width;
        std::string expected;
    };
    const std::vector<Case> cases = {
        // Greedy filling leaves "year" alone; the same two lines come out even.
        {"Three months saved in a year", 23, "Three months\nsaved in a year"},
        {"Stop: Saving whatever is left at the end of the month", 20,
         "Stop: Saving\nwhatever is left at\nthe end of the month"},
        // What fits on one line stays one line.
        {"exactly twelve", 14, "exactly twelve"},
        // A word longer than the width still stands alone, as before.
        {"short " + std::string(20, 'x') + " end", 16, "short\n" + std::string(20, 'x') + "\nend"},
        // Bullets keep their lead and indent.
        {"- first point that is long", 14, "- first point\n    that is long"},
        {"", 10, ""},
        // A word alone on the first line is as lonely as on the last: the
        // same three lines hold two words each.
        {"Green bounces back to your eyes", 16, "Green bounces\nback to\nyour eyes"},
        {"Why are leaves green?", 13, "Why are\nleaves green?"},
        {"Rent while you're moving, buy when you're staying.", 16,
         "Rent while\nyou're moving,\nbuy when\nyou're staying."},
        // Where one word must stand alone, the lines are as even as they can be.
        {"Pay yourself first.", 12, "Pay yourself\nfirst."},
        // Thai is balanced by its words.
        {"ใบไม้เป็นสีเขียวเพราะสะท้อนแสง", 16, "ใบไม้เป็นสีเขียว\nเพราะสะท้อนแสง"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(rewrap_balanced(c.text, c.width), c.expected) << c.text << " @" << c.width;
        // Never more lines than plain filling.
        const auto lines = [](const std::string& s) { return std::count(s.begin(), s.end(), '\n'); };
        EXPECT_LE(lines(rewrap_balanced(c.text, c.width)), lines(rewrap_text(c.text, c.width))) << c.text;
    }
}

// A long text is balanced like a short one: as many lines as plain filling,
// none longer than the width, the words in their order, and no word left
// alone where plain filling leaves the last one alone.
TEST(RewrapBalanced, LongTextsKeepTheirLinesAndLoseTheLonelyWord) {
    for (const int repeats : {400, 2000}) {
        std::string text;
        for (int k = 0; k < repeats; ++k) text += "one small step for a team ";
        text += "done";
        const std::size_t width = 24;
        const auto lines_of = [](const std::string& s) {
            std::vector<std::string> out(1);
            for (const char c : s) {
                if (c == '\n')
                    out.emplace_back();
                else
                    out.back().push_back(c);
            }
            return out;
        };
        const std::vector<std::string> plain = lines_of(rewrap_text(text, width));
        ASSERT_EQ(plain.back(), "done") << "the plain wrap leaves the last word alone";
        const std::string balanced = rewrap_balanced(text, width);
        const std::vector<std::string> lines = lines_of(balanced);
        EXPECT_EQ(lines.size(), plain.size()) << repeats;
        std::string joined;
        std::size_t lonely = 0;
        for (const std::string& line : lines) {
            EXPECT_LE(line.size(), width) << line;
            lonely += line.find(' ') == std::string::npos ? 1 : 0;
            joined += (joined.empty() ? "" : " ") + line;
        }
        EXPECT_EQ(lonely, 0u) << repeats;
        EXPECT_EQ(joined, text);
    }
}

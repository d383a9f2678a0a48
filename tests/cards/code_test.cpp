/*
 * Checks the code card from the choice of a comment style, through the colouring of single lines,
 * to the finished window with its typing animation. The style comes from the language name or,
 * without one, from the code itself, and it decides which comment marks and keyword spellings
 * count. Lines are coloured one at a time, and in_block hands an open block comment on to the
 * next. Expected strings are exact, so timings and rounding are part of what is tested.
 */
#include "cards/code.hpp"

#include "foundation/unicode.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <tuple>
#include <vector>

using namespace ovrane::cards;

namespace {

// The loop has no step of its own: it ends because decode_utf8 moves pos forward through the
// reference. Working on code points keeps a letter such as é whole and lets it count as one
// character.
std::vector<char32_t> chars_of(std::string_view text) {
    std::vector<char32_t> out;
    for (std::size_t pos = 0; pos < text.size();) out.push_back(ovrane::foundation::decode_utf8(text, pos));
    return out;
}

// Starts each line outside a block comment and drops the in_block result, so it suits lines that
// stand alone.
std::string lit(std::string_view line, CommentStyle style) {
    return highlight_code_line(chars_of(line), style, false).html;
}

// dur and delay are passed as text with two decimals and compared literally. steps is the number
// of characters typed, which can be larger than the number that sets the duration, because
// indentation takes no time.
std::string line_span(std::string_view dur, std::string_view delay, int steps, int n, std::string_view html) {
    return "<span class=\"l a\" style=\"--anim:wipe;--dur:" + std::string(dur) + "s;--d:" + std::string(delay) +
           "s;animation-timing-function:steps(" + std::to_string(steps) + ",end)\"><span class=\"no\">" +
           std::to_string(n) + "</span>" + std::string(html) + "</span>";
}

// Stops inside the open title span, so each use has to add the title and then the closing tags.
const std::string WINDOW_START =
    "<div class=\"win a\" style=\"--anim:pop;--dur:.6s\"><div class=\"bar\"><i style=\"background:#ff5f57\"></i>"
    "<i style=\"background:#febc2e\"></i><i style=\"background:#28c840\"></i><span>";

}  // namespace

TEST(CodeCard, CommentStyleFromLanguageOrCode) {
    using enum CommentStyle;
    // A given language wins over the code, as "rs" with "def x" shows, and is read without outer
    // blanks or case. Without one, Python-like lines are looked for: "import os" counts, but a
    // semicolon or brace after import points to Slash. SELECT and FROM have to share a line to
    // give Dash. When nothing fits, Slash is the default.
    const std::vector<std::tuple<std::string, std::string, CommentStyle>> cases = {
        {"sql", "", Dash},          {" PY ", "", Hash},        {"Kotlin", "", Slash},
        {"Dockerfile", "", Hash},   {"HASKELL", "", Dash},     {"PowerShell", "", Hash},
        {"rs", "def x", Slash},     {"", "#!/bin/sh\necho", Hash},
        {"", "def greet():", Hash}, {"", "if a:\n  x\nELIF b:", Hash},
        {"", "import os\nprint(1)", Hash}, {"", "import x;", Slash}, {"", "import {a} from 'b'", Slash},
        {"", "SELECT a\nFROM t", Slash}, {"", "SELECT a FROM t", Dash}, {"", "int main() {}", Slash},
        {"", "", Slash},
    };
    for (const auto& [language, code, style] : cases)
        EXPECT_EQ(comment_style_for(language, code), style) << language << " / " << code;
}

TEST(CodeCard, HighlightsTokens) {
    using enum CommentStyle;
    // Keywords ignore case in the Dash style alone, so "Return" is coloured there but not under
    // Slash. A name counts as a function just when the bracket follows directly, and a keyword
    // comes first, which is why print( is not coloured as a function. Digits within a name, as in
    // x1, stay plain. An open string runs to the end of the line, and a final backslash must not
    // read past it.
    const std::vector<std::tuple<std::string, CommentStyle, std::string>> cases = {
        {"SELECT name FROM users -- all", Dash,
         "<span class=\"k\">SELECT</span> name <span class=\"k\">FROM</span> users <span class=\"c\">-- all</span>"},
        {"SELECT name FROM users -- all", Hash, "SELECT name FROM users -- all"},
        {"x1 = 2.5e3", Slash, "x1 = <span class=\"n\">2.5e3</span>"},
        {"print('it\\'s')", Hash,
         "<span class=\"k\">print</span>(<span class=\"s\">&#39;it\\&#39;s&#39;</span>)"},
        {"a = \"x # y\" # z", Hash,
         "a = <span class=\"s\">&quot;x # y&quot;</span> <span class=\"c\"># z</span>"},
        {"s = `open", Slash, "s = <span class=\"s\">`open</span>"},
        {"'a\\", Slash, "<span class=\"s\">&#39;a\\</span>"},
        {"0x1F+1_000-3.14;a1 b_2 x.5", Slash,
         "<span class=\"n\">0x1F</span>+<span class=\"n\">1_000</span>-<span class=\"n\">3.14</span>;a1 b_2 "
         "x.<span class=\"n\">5</span>"},
        {"f (x) g(y) _h(z)", Slash, "f (x) <span class=\"f\">g</span>(y) <span class=\"f\">_h</span>(z)"},
        {"a / b // c", Slash, "a / b <span class=\"c\">// c</span>"},
        {"x /*/ y", Slash, "x <span class=\"c\">/*/</span> y"},
        {"a /* b */ c /* d", Slash, "a <span class=\"c\">/* b */</span> c <span class=\"c\">/* d</span>"},
        {"a - b -- c", Dash, "a - b <span class=\"c\">-- c</span>"},
        {"a -- b // c", Hash, "a -- b // c"},
        {"Return x", Dash, "<span class=\"k\">Return</span> x"},
        {"Return self", Slash, "Return <span class=\"k\">self</span>"},
        {"été(1) x²<y", Slash, "<span class=\"f\">été</span>(<span class=\"n\">1</span>) x²&lt;y"},
        {"", Slash, ""},
    };
    for (const auto& [line, style, html] : cases) EXPECT_EQ(lit(line, style), html) << line;
}

TEST(CodeCard, BlockCommentsCarryAcrossLines) {
    auto first = highlight_code_line(chars_of("a /* b"), CommentStyle::Slash, false);
    EXPECT_EQ(first.html, "a <span class=\"c\">/* b</span>");
    EXPECT_TRUE(first.in_block);
    // Passing first.in_block on is what makes the quotes and the digit comment text here; with
    // false they would become a string and a number.
    auto middle = highlight_code_line(chars_of("\"c\" 1"), CommentStyle::Slash, first.in_block);
    EXPECT_EQ(middle.html, "<span class=\"c\">&quot;c&quot; 1</span>");
    EXPECT_TRUE(middle.in_block);
    // A blank line inside a comment gives no empty span but has to keep the state, or the comment
    // would end there.
    auto empty = highlight_code_line({}, CommentStyle::Slash, true);
    EXPECT_EQ(empty.html, "");
    EXPECT_TRUE(empty.in_block);
    auto last = highlight_code_line(chars_of("d */ e"), CommentStyle::Slash, true);
    EXPECT_EQ(last.html, "<span class=\"c\">d */</span> e");
    EXPECT_FALSE(last.in_block);

    // Runs the same carry-over through the whole card, where the lines are split and numbered
    // first.
    auto html = code_card_html({{"code", "int a;\n/* one\ntwo\nthree */ x"}, {"language", "c"}}).body;
    EXPECT_NE(html.find("<span class=\"no\">3</span><span class=\"c\">two</span></span>"), std::string::npos);
    EXPECT_NE(html.find("<span class=\"no\">4</span><span class=\"c\">three */</span> x</span>"), std::string::npos);
}

TEST(CodeCard, CatalogueExample) {
    const std::string code =
        "def greet(name):\n    # Say hello\n    return f\"Hello, {name}!\"\n\nprint(greet(\"world\"))";
    auto html = code_card_html({{"title", " hello.py "}, {"code", code}, {"language", ""}});
    EXPECT_EQ(html.body,
              WINDOW_START + "hello.py</span></div><pre style=\"--em:19.28\">" +
                  line_span("0.48", "0.50", 16, 1, "<span class=\"k\">def</span> <span class=\"f\">greet</span>(name):") +
                  line_span("0.33", "1.03", 15, 2, "    <span class=\"c\"># Say hello</span>") +
                  line_span("0.72", "1.41", 28, 3,
                            "    <span class=\"k\">return</span> f<span class=\"s\">&quot;Hello, {name}!&quot;</span>") +
                  line_span("0.12", "2.18", 1, 4, "") +
                  line_span("0.63", "2.28", 21, 5,
                            "<span class=\"k\">print</span>(<span class=\"f\">greet</span>(<span "
                            "class=\"s\">&quot;world&quot;</span>))") +
                  "</pre></div>");
    // The font size divides the free width by --em so that the longest line fits. With 19.28 the
    // full 28px is reached when --w is about 680px, and below about 449px the size stays at 16px
    // and long lines wrap.
    EXPECT_EQ(html.css,
              "#card{padding:20px 40px 56px}.win{background:#1d1f2b;border-radius:20px;overflow:hidden;"
              "box-shadow:0 14px 30px rgba(0,0,0,.24)}.bar{display:flex;align-items:center;gap:12px;"
              "padding:18px 22px;background:#262938}.bar i{width:16px;height:16px;border-radius:50%;display:block}"
              ".bar span{margin-left:14px;min-width:0;color:#aab1c8;font:600 22px var(--font)}pre{padding:26px 30px;"
              "font:500 28px/1.55 'JetBrains Mono','Fira Code','Cascadia Code',Consolas,'DejaVu Sans Mono',"
              "monospace;font-size:max(16px,min(28px,calc((var(--w) - 140px) / var(--em))));color:#e6e9f0;"
              "white-space:pre-wrap;overflow-wrap:anywhere}.l{display:block;padding-left:2.2em;text-indent:-2.2em}"
              ".no{display:inline-block;width:2.2em;text-indent:0;color:#596079;user-select:none}.k{color:#c792ea}"
              ".s{color:#c3e88d}.c{color:#6b7394;font-style:italic}.n{color:#f78c6c}.f{color:#82aaff}");
}

TEST(CodeCard, PacingAndLayout) {
    // Typing is capped at 7 s; each line's time is held between 0.12 and 1.2 s.
    auto html = code_card_html({{"code", std::string(10, 'a') + "\n" + std::string(1000, 'b')}}).body;
    // With 1010 characters in 7 s each one gets about 0.007 s, so ten would take 0.07 s and are
    // raised to 0.12.
    EXPECT_NE(html.find("--dur:0.12s;--d:0.50s;animation-timing-function:steps(10,end)"), std::string::npos);
    // The start follows from the raised time of the first line, 0.50 + 0.12 + 0.05 = 0.67 s. The
    // thousand characters would take 6.93 s and are cut to 1.20, while the steps are not cut.
    EXPECT_NE(html.find("--dur:1.20s;--d:0.67s;animation-timing-function:steps(1000,end)"), std::string::npos);
    // The longest line, with its number, sets the type size: 2.2 + 0.61 em a character.
    EXPECT_NE(html.find("<pre style=\"--em:612.20\">"), std::string::npos);

    // A tab becomes four blanks, counted in the steps; trailing white space and
    // carriage returns go, leading blank lines stay.
    html = code_card_html({{"code", "\n\tx\r\n  \n\n"}, {"title", "<t>"}}).body;
    // The tab and the x make five characters, so --em is 2.2 + 5 * 0.61 = 5.25. The blank first
    // line keeps its number 1 and delays the second by 0.10 s.
    EXPECT_EQ(html, WINDOW_START + "&lt;t&gt;</span></div><pre style=\"--em:5.25\">" + line_span("1.20", "0.50", 1, 1, "") +
                        line_span("1.20", "0.60", 5, 2, "    x") + "</pre></div>");

    // Empty code: the window with an empty text area.
    html = code_card_html({}).body;
    EXPECT_EQ(html, WINDOW_START + "</span></div><pre style=\"--em:2.20\"></pre></div>");
}

TEST(CodeCard, KeywordList) {
    // The size counts entries, not different words: "from" is listed twice, so removing the repeat
    // changes this number too.
    EXPECT_EQ(CODE_KEYWORDS.size(), 114u);
    EXPECT_EQ(CODE_KEYWORDS.front(), "fn");
    EXPECT_EQ(CODE_KEYWORDS.back(), "local");
    EXPECT_EQ(std::count(CODE_KEYWORDS.begin(), CODE_KEYWORDS.end(), "from"), 2);
    // A fixed-size array with too few entries would be padded with empty words at the end; this
    // check and the one on back() would both notice.
    EXPECT_EQ(std::count(CODE_KEYWORDS.begin(), CODE_KEYWORDS.end(), ""), 0);
}

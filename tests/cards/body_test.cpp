/*
 * Pins down how text typed into a card becomes HTML: escaping, highlights, list items, titles,
 * animated numbers, delays and width estimates. A typed number passes through parse_number_text
 * into a NumberText, which number_text prints back and count_span turns into a span, with data
 * attributes for the counting script and the finished text inside. The expected strings are exact,
 * so a change in rounding, grouping or attribute order shows up here.
 */
#include "cards/body.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using namespace ovrane::cards;

TEST(CardBody, EscapesTypedText) {
    EXPECT_EQ(escape_html("<a href='x'>&"), "&lt;a href=&#39;x&#39;&gt;&amp;");
    EXPECT_EQ(escape_html("say \"hi\" — ok"), "say &quot;hi&quot; — ok");
    // Text that is already escaped gets escaped again, so each piece of typed text must pass
    // through here just once.
    EXPECT_EQ(escape_html("&amp;"), "&amp;amp;");
    EXPECT_EQ(escape_html(""), "");
}

TEST(CardBody, StarsBecomeStrongElements) {
    // Each pair of stars switches the highlight on or off, read from the left, and one left open
    // is closed at the end. In "***x" the first two stars open it and the third is plain text;
    // "****" opens and closes an empty element. The text between the marks is still escaped.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"a **b** c", "a <strong>b</strong> c"},
        {"**open", "<strong>open</strong>"},
        {"**a** and **b", "<strong>a</strong> and <strong>b</strong>"},
        {"plain <text>", "plain &lt;text&gt;"},
        {"***x", "<strong>*x</strong>"},
        {"a****b", "a<strong></strong>b"},
        {"**<i>**", "<strong>&lt;i&gt;</strong>"},
        {"", ""},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(stars_to_strong(in), out) << in;
}

TEST(CardBody, ListItemsDropBulletsAndBlankLines) {
    // One run of bullet characters is dropped from the front and the rest is trimmed, but not
    // searched for bullets again: "- - x" keeps "- x", while two bullets side by side both go. A
    // line of nothing but bullets counts as blank.
    EXPECT_EQ(list_items("  * one\r\n- two\n\n•  three \n   \n**\n- - x\nplain-dash"),
              (std::vector<std::string>{"one", "two", "three", "- x", "plain-dash"}));
    EXPECT_EQ(list_items(""), std::vector<std::string>{});
    EXPECT_EQ(list_items("\u2022\u2022 \u00a0item\u2003"), std::vector<std::string>{"item"});
}

TEST(CardBody, TitleIsTrimmedAndHighlighted) {
    EXPECT_EQ(card_title_html({{"title", "  Sales **up** \n"}}), "<h1 class=\"a\">Sales <strong>up</strong></h1>");
    // A blank title gives no heading at all, the same as a missing field, so no empty h1 takes up
    // room.
    EXPECT_EQ(card_title_html({{"title", " \t "}}), "");
    EXPECT_EQ(card_title_html({{"other", "x"}}), "");
}

TEST(CardBody, ParsesTypedNumbers) {
    struct Case {
        std::string text;
        std::string prefix, suffix;
        double value;
        std::size_t decimals;
        bool grouped;
    };
    // A minus counts as the sign only when it touches the number: "$-5" is -5 after "$", but "-$5"
    // is 5 after "-$". Commas or a point left at the end go to the suffix, so "3,," is not
    // grouped. Decimals count the characters after the point, commas included: "1.2,5" has the
    // value 1.25 but 3 decimals.
    const std::vector<Case> cases = {
        {"45", "", "", 45, 0, false},
        {"45%", "", "%", 45, 0, false},
        {"$1,200", "$", "", 1200, 0, true},
        {"-3.5k", "", "k", -3.5, 1, false},
        {".5", "", "", 0.5, 1, false},
        {"$-5", "$", "", -5, 0, false},
        {"-$5", "-$", "", 5, 0, false},
        {"~2.0", "~", "", 2, 1, false},
        {"1,200.", "", ".", 1200, 0, true},
        {"12.50%", "", "%", 12.5, 2, false},
        {"  about 1,234,567.5 people ", "about ", " people", 1234567.5, 1, true},
        {"--7", "", "", -7, 0, false},
        {"v1.2.x", "v", ".x", 1.2, 1, false},
        {"x.5y", "x", "y", 0.5, 1, false},
        {"3,,", "", ",,", 3, 0, false},
        {"1.2,5", "", "", 1.25, 3, true},
    };
    for (const Case& c : cases) {
        auto n = parse_number_text(c.text);
        ASSERT_TRUE(n) << c.text;
        EXPECT_EQ(n->prefix, c.prefix) << c.text;
        EXPECT_EQ(n->suffix, c.suffix) << c.text;
        EXPECT_EQ(n->value, c.value) << c.text;
        EXPECT_EQ(n->decimals, c.decimals) << c.text;
        EXPECT_EQ(n->grouped, c.grouped) << c.text;
    }
    // Text without a digit is no number, and neither is a run with two points inside it: "1.2.3"
    // is refused whole and not read as 1.2.
    for (std::string none : {"n/a", "", "   ", "1.2.3", "x.", "-", "a,b"})
        EXPECT_FALSE(parse_number_text(none)) << none;
}

TEST(CardBody, NumbersPrintBackAsTyped) {
    // Printing normalizes a few forms: the sign moves ahead of the prefix ("$-5" becomes "-$5"),
    // commas are set afresh in threes ("1,2345" becomes "12,345"), a bare point gains a zero, and
    // a negative zero loses its sign.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"$1,200.50", "$1,200.50"}, {"$-5", "-$5"},         {"-$5", "-$5"},     {"12.50%", "12.50%"},
        {"1,234,567.5", "1,234,567.5"}, {"1234567.5", "1234567.5"}, {"1,2345", "12,345"}, {"0.125", "0.125"},
        {".5", "0.5"},              {"1,200.", "1,200."},   {"-0", "0"},        {"100", "100"},
        {"999,999.999", "999,999.999"},
    };
    for (const auto& [typed, shown] : cases) {
        auto n = parse_number_text(typed);
        ASSERT_TRUE(n) << typed;
        EXPECT_EQ(number_text(*n), shown) << typed;
    }
    // Fewer shown decimals than the binary value holds round to nearest, ties to even.
    NumberText n;
    // 0.125 is exact in binary and lies halfway between 0.12 and 0.13, so the even digit 2 wins.
    n.value = 0.125;
    n.decimals = 2;
    EXPECT_EQ(number_text(n), "0.12");
    n.value = 2.675;  // stored a little below
    EXPECT_EQ(number_text(n), "2.67");
}

TEST(CardBody, ExtremeTypedNumbersStaySafe) {
    // Far more decimals than can be shown: printing is capped, nothing stops.
    std::string typed = "0." + std::string(70000, '1') + "%";
    auto n = parse_number_text(typed);
    ASSERT_TRUE(n);
    EXPECT_EQ(n->decimals, 70000u);
    EXPECT_EQ(n->suffix, "%");
    std::string shown = number_text(*n);
    // The 2 is for "0." and the 1 for "%". The exact decimal expansion of the stored value ends
    // well before the cap, which is why the text ends in zeros.
    ASSERT_EQ(shown.size(), 2 + MAX_SHOWN_DECIMALS + 1);
    EXPECT_TRUE(shown.starts_with("0.1111111111111111"));
    EXPECT_TRUE(shown.ends_with("0000%"));
    // Only the printed text is capped; the attribute carries the full count of decimals.
    EXPECT_NE(count_span(*n, 0.0f, 1.0f).find("data-dec=\"70000\""), std::string::npos);

    // A few hundred decimals are printed in full.
    n = parse_number_text("1." + std::string(400, '0'));
    ASSERT_TRUE(n);
    EXPECT_EQ(number_text(*n), "1." + std::string(400, '0'));

    // Too large for a 64-bit float reads as infinity; too small as zero.
    n = parse_number_text("1" + std::string(400, '0'));
    ASSERT_TRUE(n);
    EXPECT_TRUE(std::isinf(n->value));
    EXPECT_EQ(number_text(*n), "inf");
    n = parse_number_text("0." + std::string(400, '0') + "1");
    ASSERT_TRUE(n);
    EXPECT_EQ(n->value, 0.0);

    // The largest finite value prints all its integer digits.
    n = parse_number_text("179,769,313,486,231,570" + std::string(291, '0'));
    ASSERT_TRUE(n);
    EXPECT_EQ(n->value, 1.7976931348623157e308);
    // 18 digits and 291 zeros make 309 digits. Commas in the typed text turn grouping on for the
    // whole number, which adds (309 - 1) / 3 = 102 commas.
    EXPECT_EQ(number_text(*n).size(), 309u + 102u);
}

TEST(CardBody, CountSpanCarriesTheNumber) {
    auto n = parse_number_text("1,200+");
    ASSERT_TRUE(n);
    EXPECT_EQ(count_span(*n, 0.35f, 1.1f),
              "<span data-count=\"1200\" data-dec=\"0\" data-pre=\"\" data-suf=\"+\" data-at=\"0.35\" "
              "data-dur=\"1.10\" data-sep=\"1\">1,200+</span>");
    // The prefix and suffix are escaped both in the attributes and in the visible text; a raw
    // quote would end data-suf early. There is no data-sep here because the number was typed
    // without commas.
    n = parse_number_text("<b>-0.5\"q\"");
    ASSERT_TRUE(n);
    EXPECT_EQ(count_span(*n, 0.0f, 1.2f),
              "<span data-count=\"-0.5\" data-dec=\"1\" data-pre=\"&lt;b&gt;\" data-suf=\"&quot;q&quot;\" "
              "data-at=\"0.00\" data-dur=\"1.20\">-&lt;b&gt;0.5&quot;q&quot;</span>");
    n = parse_number_text("25000000000000000000000 stars");
    ASSERT_TRUE(n);
    // Large values are written out digit by digit, never with an exponent.
    EXPECT_NE(count_span(*n, 2.125f, 0.5f).find("data-count=\"25000000000000000000000\""), std::string::npos);
    // 2.125 is exact in binary: the tie goes to the even digit.
    EXPECT_NE(count_span(*n, 2.125f, 0.5f).find("data-at=\"2.12\""), std::string::npos);
}

TEST(CardBody, AMultiplierCountsUpFromOne) {
    struct Case {
        const char* typed;
        bool multiplier;
        double from;
    };
    // The mark must open the suffix, after an optional space, and no letter or digit may follow
    // it: "2.5x." counts, "10 xylophones" and "10×7" do not. Counting starts at 1, or at the value
    // itself when that is smaller ("0.5x" starts at 0.5), and a negative multiplier starts at 0.
    for (const Case& c : {Case{"10x", true, 1.0}, Case{"10X", true, 1.0}, Case{"10×", true, 1.0},
                          Case{"3 x faster", true, 1.0}, Case{"2.5x.", true, 1.0}, Case{"0.5x", true, 0.5},
                          Case{"1x", true, 1.0}, Case{"-3x", true, 0.0}, Case{"10 xylophones", false, 0.0},
                          Case{"10", false, 0.0}, Case{"87%", false, 0.0}, Case{"$1,200+", false, 0.0},
                          Case{"x10", false, 0.0}, Case{"10×7", false, 0.0}}) {
        SCOPED_TRACE(c.typed);
        const std::optional<NumberText> n = parse_number_text(c.typed);
        ASSERT_TRUE(n);
        EXPECT_EQ(is_multiplier(*n), c.multiplier);
        EXPECT_EQ(count_start(*n), c.from);
        // The span says where to start only when it is not zero, so the
        // script's default and older cards' spans agree.
        const std::string span = count_span(*n, 0.2f, 1.6f);
        EXPECT_EQ(span.find("data-from=\"") != std::string::npos, c.from != 0.0) << span;
    }
    auto n = parse_number_text("10x");
    ASSERT_TRUE(n);
    EXPECT_EQ(count_span(*n, 0.2f, 1.6f),
              "<span data-count=\"10\" data-from=\"1\" data-dec=\"0\" data-pre=\"\" data-suf=\"x\" data-at=\"0.20\" "
              "data-dur=\"1.60\">10x</span>");
}

TEST(CardBody, NumberForms) {
    EXPECT_EQ(delay_text(0.35f), "--d:0.35s");
    EXPECT_EQ(delay_text(0.0f), "--d:0.00s");
    // The float difference is not exactly 0.2; rounding to two decimals hides that.
    EXPECT_EQ(delay_text(0.35f - 0.15f), "--d:0.20s");
    // Unlike a typed "-0", a negative zero keeps its sign here.
    EXPECT_EQ(two_decimals(-0.0), "-0.00");
    EXPECT_EQ(one_decimal(70.0 + 310.0 / 3.0), "173.3");
    EXPECT_EQ(one_decimal(0.25), "0.2");
}

TEST(CardBody, FieldsAndLines) {
    Fields f{{"a", "x"}};
    EXPECT_EQ(field(f, "a"), "x");
    // A missing field reads as empty, so callers cannot tell it from one left blank.
    EXPECT_EQ(field(f, "b"), "");
    // Blank lines inside the text are kept, unlike in list_items, but a final line break does not
    // start another line.
    EXPECT_EQ(split_lines("a\r\nb\n\nc\n"), (std::vector<std::string_view>{"a", "b", "", "c"}));
    EXPECT_EQ(split_lines(""), std::vector<std::string_view>{});
    EXPECT_EQ(split_lines("\n"), std::vector<std::string_view>{""});
}

TEST(CardBody, WidthsForSizingTypeAndNarrowRules) {
    struct Case {
        std::string_view text;
        double ems;
    };
    // Digits and narrow letters count 0.72 em, commas and points 0.4, and wide characters such as
    // "%", "M", "w" and Chinese characters a full em. "1,200.5" is 5 * 0.72 + 2 * 0.4 = 4.4, while
    // "." alone is raised from 0.4 to 1.
    for (const Case& c : std::vector<Case>{{"87%", 0.72 * 2 + 1.0},
                                           {"1,200.5", 0.72 * 5 + 0.4 * 2},
                                           {"Mw", 2.0},
                                           {"\u00e9t\u00e9", 0.72 * 3},  // letters, not bytes
                                           {"\u4e2d\u6587", 2.0},
                                           {"", 1.0},  // never below one em
                                           {".", 1.0}})
        EXPECT_NEAR(em_width(c.text), c.ems, 1e-9) << c.text;
    // The rules are wrapped unchanged. A card under 640px matches both queries, so for equal
    // selectors the narrowest rules must come later in the stylesheet to win.
    EXPECT_EQ(narrow_card_css(".a{b:c}"), "@media (max-width:860px){.a{b:c}}");
    EXPECT_EQ(narrowest_card_css(".a{b:c}"), "@media (max-width:640px){.a{b:c}}");
}

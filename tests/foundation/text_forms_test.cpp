/*
 * Checks how numbers and text are turned into set written forms. The number half covers a JSON
 * form for floats, a message form for doubles, a plain form without exponents and one with a fixed
 * count of decimals; the Unicode half covers trimming, splitting, case changes, character classes,
 * UTF-8 validity and quoting for debug output. The tests share no state.
 */
#include "foundation/float_text.hpp"
#include "foundation/unicode.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace ovrane::foundation;

TEST(FloatText, ProjectFileFormOfF32) {
    // The digits are the fewest that still read back as the same float: a third gives 0.33333334
    // and the smallest denormal 1e-45. Plain notation holds at 1e12 and 1e-6, while 1e13 and 2e-7
    // go to exponents, with a plus sign on large ones.
    const std::vector<std::pair<float, std::string>> cases = {
        {0.6f, "0.6"},         {2.0f, "2.0"},           {1.0f, "1.0"},          {0.0f, "0.0"},
        {-0.0f, "-0.0"},       {0.5f, "0.5"},           {-120.5f, "-120.5"},    {1920.0f, "1920.0"},
        {1e13f, "1e+13"},      {1.5e20f, "1.5e+20"},    {2e-7f, "2e-7"},        {1e-6f, "0.000001"},
        {1.25e-6f, "0.00000125"}, {9999999.0f, "9999999.0"}, {1e12f, "1000000000000.0"},
        {0.1f, "0.1"},         {1.0f / 3.0f, "0.33333334"}, {-3.4028235e38f, "-3.4028235e+38"},
        {16777216.0f, "16777216.0"}, {1.4e-45f, "1e-45"}, {29.97f, "29.97"},
    };
    for (const auto& [v, text] : cases) EXPECT_EQ(json_f32_text(v), text) << text;
    // JSON has no way to write infinity or NaN, hence null.
    EXPECT_EQ(json_f32_text(std::numeric_limits<float>::infinity()), "null");
    EXPECT_EQ(json_f32_text(std::numeric_limits<float>::quiet_NaN()), "null");
}

TEST(FloatText, MessageAndPlainForms) {
    // Other limits than the JSON form: 1e15 is still plain and 1e16 is not, 1e-5 is plain and 1e-6
    // is not, and a positive exponent has no plus sign.
    const std::vector<std::pair<double, std::string>> message = {
        {1e39, "1e39"}, {1.0, "1.0"}, {-0.0, "-0.0"}, {1.8446744073709552e19, "1.8446744073709552e19"},
        {1.5, "1.5"},   {1e16, "1e16"}, {1e15, "1000000000000000.0"}, {0.0001, "0.0001"}, {1e-5, "0.00001"}, {1e-6, "1e-6"},
        {-3.5e38, "-3.5e38"},
    };
    for (const auto& [v, text] : message) EXPECT_EQ(message_f64_text(v), text) << text;

    EXPECT_EQ(plain_text(1.0f), "1");
    // Has to be shortened as a float; widened to double first, 0.6f would read 0.6000000238418579.
    EXPECT_EQ(plain_text(0.6f), "0.6");
    EXPECT_EQ(plain_text(1e20f), "100000000000000000000");
    EXPECT_EQ(plain_text(1e-7f), "0.0000001");
    EXPECT_EQ(plain_text(-2.5), "-2.5");
    EXPECT_EQ(fixed_text(0.25, 1), "0.2");  // a true tie rounds to even
    EXPECT_EQ(fixed_text(0.35, 1), "0.3");  // 0.35 is stored a little below
    EXPECT_EQ(fixed_text(2.5, 0), "2");
    EXPECT_EQ(fixed_text(1234.5678, 2), "1234.57");
    // Long results are not cut short.
    std::string long_text = fixed_text(1e300, 120);
    // 1e300 has 301 digits before the point, then come the point and 120 decimals, 422 characters
    // in total.
    EXPECT_EQ(long_text.size(), 301u + 1u + 120u);
    EXPECT_EQ(long_text.substr(0, 4), "1000");
}

TEST(Unicode, TrimLowerAndClasses) {
    EXPECT_EQ(trim_white_space("\xE2\x80\x83 \t wide\n\xC2\xA0"), "wide");
    EXPECT_EQ(trim_white_space(" \t "), "");
    EXPECT_EQ(trim_white_space_start("  a b "), "a b ");
    EXPECT_EQ(trim_white_space_end("  a b \xE3\x80\x80"), "  a b");
    EXPECT_EQ(split_white_space(" one\xE3\x80\x80two\n\tthree "),
              (std::vector<std::string_view>{"one", "two", "three"}));
    // Text of nothing but white space gives an empty list, not one empty piece.
    EXPECT_TRUE(split_white_space(" \xC2\xA0\n").empty());
    EXPECT_EQ(to_lower_full("TikTok \xC3\x84\xC3\x96"), "tiktok \xC3\xA4\xC3\xB6");
    // Full lower-casing: capital I with dot above becomes i plus a combining dot.
    EXPECT_EQ(to_lower_full("\xC4\xB0"), "i\xCC\x87");
    // One letter becomes two. The literal is split because the e would otherwise be read as a
    // further hex digit of the escape.
    EXPECT_EQ(to_upper_full("stra\xC3\x9F" "e"), "STRASSE");
    EXPECT_TRUE(is_alphabetic(U'\u00E9'));
    EXPECT_TRUE(is_alphabetic(U'\u4E2D'));
    EXPECT_FALSE(is_alphabetic(U'7'));
    EXPECT_TRUE(is_numeric(U'7'));
    EXPECT_TRUE(is_numeric(U'\u00BD'));  // vulgar fraction one half
    EXPECT_TRUE(is_numeric(U'\u0663'));  // Arabic-Indic three
    EXPECT_FALSE(is_numeric(U'x'));
    EXPECT_TRUE(is_white_space(U'\u2003'));
    EXPECT_FALSE(is_white_space(U'\u200B'));  // zero width space is not white space
}

// The white space of markup, style sheets and data: addresses: the five
// ASCII separators, and neither the vertical tab nor any byte of a UTF-8
// space (a no-break space inside a name is part of it).
TEST(Unicode, AsciiBlank) {
    const std::vector<std::pair<char, bool>> bytes = {
        {' ', true},   {'\t', true},  {'\n', true},  {'\f', true},   {'\r', true},  {'\v', false},
        {'\0', false}, {'a', false},  {'-', false},  {'\xC2', false}, {'\xA0', false}, {'\x85', false},
    };
    for (const auto& [c, blank] : bytes) EXPECT_EQ(is_ascii_blank(c), blank) << int(static_cast<unsigned char>(c));
    const std::vector<std::pair<std::string_view, std::string_view>> trims = {
        {" \t\f\r\nSans Serif\f\n", "Sans Serif"},
        {"\vx\v", "\vx\v"},
        {"\xC2\xA0name\xC2\xA0", "\xC2\xA0name\xC2\xA0"},
        {" \f ", ""},
        {"", ""},
    };
    for (const auto& [text, trimmed] : trims) EXPECT_EQ(trim_ascii_blank(text), trimmed) << text;
}

TEST(Unicode, Utf8AndDebugQuoting) {
    EXPECT_TRUE(is_valid_utf8("caf\xC3\xA9 \xF0\x9F\x98\x80"));
    EXPECT_FALSE(is_valid_utf8("\xFF"));
    EXPECT_FALSE(is_valid_utf8("\xC3"));
    EXPECT_FALSE(is_valid_utf8("\xED\xA0\x80"));  // an encoded surrogate
    // Counts code points: five bytes here, four characters.
    EXPECT_EQ(utf8_length("caf\xC3\xA9"), 4u);
    std::string out;
    append_utf8(out, U'\U0001F600');
    EXPECT_EQ(out, "\xF0\x9F\x98\x80");
    EXPECT_EQ(debug_quoted("a\tb\"c\\d\n\x01 caf\xC3\xA9"), "\"a\\tb\\\"c\\\\d\\n\\u{1} caf\xC3\xA9\"");
    // The length is given because the text starts with a zero byte, which would otherwise end it
    // at once. Single quotes stay unescaped.
    EXPECT_EQ(debug_quoted(std::string("\0'", 2)), "\"\\0'\"");
    EXPECT_EQ(debug_quoted("e\xCC\x81"), "\"e\\u{301}\"");  // combining accent
}

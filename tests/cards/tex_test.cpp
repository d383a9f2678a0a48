/*
 * Pins down the exact MathML that tex_to_mathml returns, from ordinary notation through broken
 * input to extreme nesting. Two tables compare the output character by character, so a change in
 * wrapping or escaping shows as a failure. The tests around the nesting limit build input and
 * expectation from MAX_MATH_NESTING with repeat, so they follow that constant. The huge inputs run
 * through run_on_small_stack, on a thread whose stack size is fixed.
 */
#include "cards/tex.hpp"

#include <gtest/gtest.h>

#include <pthread.h>

#include <functional>
#include <string>
#include <vector>

using namespace ovrane::cards;

TEST(TexToMathml, ConvertsTheNotation) {
    // A script wraps its one item in an mrow, so a braced group there gives two: the lower limit
    // of \sum_{i=1}^n is an mrow inside an mrow, while \frac uses its braces as the wrapper. A
    // repeated script replaces the earlier one: x^a^b keeps b. A blank after ^ leaves the script
    // empty, but one before it is skipped. \left reads a single character, so \left\{ yields a
    // backslash and then opens a group.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"x^2", "<msup><mi>x</mi><mrow><mn>2</mn></mrow></msup>"},
        {"x_i^2", "<msubsup><mi>x</mi><mrow><mi>i</mi></mrow><mrow><mn>2</mn></mrow></msubsup>"},
        {"\\frac{a}{b}", "<mfrac><mrow><mi>a</mi></mrow><mrow><mi>b</mi></mrow></mfrac>"},
        {"\\sqrt[3]{x}", "<mroot><mrow><mi>x</mi></mrow><mrow><mn>3</mn></mrow></mroot>"},
        {"\\sum_{i=1}^n i",
         "<munderover><mo largeop=\"true\" movablelimits=\"false\">∑</mo><mrow><mrow><mi>i</mi><mo>=</mo><mn>1</mn>"
         "</mrow></mrow><mrow><mi>n</mi></mrow></munderover><mi>i</mi>"},
        {"a-b*c", "<mi>a</mi><mo>−</mo><mi>b</mi><mo>·</mo><mi>c</mi>"},
        {"3.14", "<mn>3.14</mn>"},
        {"3.", "<mn>3</mn><mo>.</mo>"},
        {"\\left( x \\right.", "<mo>(</mo><mi>x</mi>"},
        {"\\sin x", "<mi mathvariant=\"normal\">sin</mi><mi>x</mi>"},
        {"\\text{if } a<b", "<mtext>if </mtext><mi>a</mi><mo>&lt;</mo><mi>b</mi>"},
        {"a\\,b", "<mi>a</mi><mspace width=\"0.2em\"/><mi>b</mi>"},
        {"{a", "<mrow><mi>a</mi></mrow>"},
        {"a}b", "<mi>a</mi><mi>b</mi>"},
        {"x^a^b", "<msup><mi>x</mi><mrow><mi>b</mi></mrow></msup>"},
        {"x^ 2", "<msup><mi>x</mi><mrow></mrow></msup><mn>2</mn>"},
        {"x ^2", "<msup><mi>x</mi><mrow><mn>2</mn></mrow></msup>"},
        {"\\sum^n", "<msup><mo largeop=\"true\" movablelimits=\"false\">∑</mo><mrow><mi>n</mi></mrow></msup>"},
        {"\\int_0", "<munder><mo largeop=\"true\" movablelimits=\"false\">∫</mo><mrow><mn>0</mn></mrow></munder>"},
        {"\\sqrt [2]{x}", "<msqrt><mo>[</mo></msqrt><mn>2</mn><mo>]</mo><mrow><mi>x</mi></mrow>"},
        {"\\left\\{ x", "<mo>\\</mo><mrow><mi>x</mi></mrow>"},
        {"\\%", "<mo>%</mo>"},
        {"\\&", "<mo>&amp;</mo>"},
        {"\\text{a{b}c}", "<mtext>a{b</mtext><mi>c</mi>"},
        {"αb", "<mi>α</mi><mi>b</mi>"},
        {"", ""},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(tex_to_mathml(in), out) << in;
}

TEST(TexToMathml, MalformedInputIsAbsorbed) {
    // Missing arguments become empty mrow elements, and a group left open is closed at the end of
    // the input. In {x^} the script consumes the brace as its item, so the end closes the group.
    // \right. emits nothing, which leaves the ^ after it without a base, and it turns into an
    // operator. A dot starts a number if a digit follows: .5 does, .x doesn't.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"\\frac", "<mfrac><mrow></mrow><mrow></mrow></mfrac>"},
        {"\\left", "<mo> </mo>"},
        {"\\", "<mspace width=\"0.2em\"/>"},
        {"\\\\", "<mo>\\</mo>"},
        {"a\\;b\\!c\\ d", "<mi>a</mi><mspace width=\"0.2em\"/><mi>b</mi><mspace width=\"0.2em\"/><mi>c</mi>"
                          "<mspace width=\"0.2em\"/><mi>d</mi>"},
        {"\\sqrt[n", "<mroot><mrow></mrow><mrow><mi>n</mi></mrow></mroot>"},
        {"\\sqrt[}a]b", "<mroot><mrow><mi>b</mi></mrow><mrow><mi>a</mi></mrow></mroot>"},
        {"\\text x", "<mtext></mtext><mi>x</mi>"},
        {"\\mathrm{<\"'&>}", "<mtext>&lt;&quot;&#39;&amp;&gt;</mtext>"},
        {"\\text{open", "<mtext>open</mtext>"},
        {"x_", "<msub><mi>x</mi><mrow></mrow></msub>"},
        {"x_a_b^c", "<msubsup><mi>x</mi><mrow><mi>b</mi></mrow><mrow><mi>c</mi></mrow></msubsup>"},
        {"{x^}", "<mrow><msup><mi>x</mi><mrow><mo>}</mo></mrow></msup></mrow>"},
        {"\\lim_{x\\to0}", "<munder><mo largeop=\"true\" movablelimits=\"false\">lim</mo><mrow><mrow><mi>x</mi>"
                           "<mo>→</mo><mn>0</mn></mrow></mrow></munder>"},
        {"\\Phi\\phi\\hbar\\ne\\quad\\qquad", "<mi>Φ</mi><mi>φ</mi><mi>ℏ</mi><mo>≠</mo><mspace width=\"1em\"/>"
                                              "<mspace width=\"1em\"/>"},
        {"\\big|x\\Bigg]", "<mo>|</mo><mi>x</mi><mo>]</mo>"},
        {"\\right.^2", "<mo>^</mo><mn>2</mn>"},
        {".5+.x", "<mn>.5</mn><mo>+</mo><mo>.</mo><mi>x</mi>"},
        {"1.2.3", "<mn>1.2.3</mn>"},
        {"\t\n", "<mo>\t</mo><mo>\n</mo>"},
        {"\\unknownCmd2", "<mi mathvariant=\"normal\">unknownCmd</mi><mn>2</mn>"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(tex_to_mathml(in), out) << in;
    EXPECT_EQ(find_large_operator("oint"), "∮");
    EXPECT_EQ(find_large_operator("Sum"), std::nullopt);
}

namespace {

std::string repeat(std::string_view s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

// Runs `work` on a thread with a stack of a known size (8 MiB, a thread's
// usual default), so that unbounded recursion shows as a crash.
void run_on_small_stack(const std::function<void()>& work) {
    pthread_attr_t attr;
    ASSERT_EQ(pthread_attr_init(&attr), 0);
    ASSERT_EQ(pthread_attr_setstacksize(&attr, 8 << 20), 0);
    pthread_t thread;
    // pthread_create needs a plain function pointer, so the lambda captures nothing and gets
    // `work` through its void* argument.
    auto entry = [](void* arg) -> void* {
        (*static_cast<const std::function<void()>*>(arg))();
        return nullptr;
    };
    ASSERT_EQ(pthread_create(&thread, &attr, entry, const_cast<std::function<void()>*>(&work)), 0);
    // The join keeps `work`, and whatever it captured by reference, alive until the thread is done
    // with them.
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attr);
}

}  // namespace

TEST(TexToMathml, NestingWithinTheLimitIsKept) {
    const int depth = MAX_MATH_NESTING;
    EXPECT_EQ(tex_to_mathml(repeat("{", depth) + "x" + repeat("}", depth)),
              repeat("<mrow>", depth) + "<mi>x</mi>" + repeat("</mrow>", depth));
}

TEST(TexToMathml, NestingBeyondTheLimitBecomesText) {
    const int depth = MAX_MATH_NESTING;
    // One level too deep: what lies inside the deepest allowed group is shown as typed.
    EXPECT_EQ(tex_to_mathml(repeat("{", depth + 1) + "x<" + repeat("}", depth + 1) + "y"),
              repeat("<mrow>", depth + 1) + "<mtext>x&lt;" + repeat("}", depth + 1) + "y</mtext>" +
                  repeat("</mrow>", depth + 1));
    // The surplus opening brace is now part of the text, and the open groups are still closed,
    // though the input has no closing brace.
    EXPECT_EQ(tex_to_mathml(repeat("{", depth + 2) + "x"),
              repeat("<mrow>", depth + 1) + "<mtext>{x</mtext>" + repeat("</mrow>", depth + 1));

    // Deeply nested input of every kind converts without exhausting the stack.
    const int huge = 200000;
    // Nesting can grow without braces too: \frac and \sqrt take the next command as their
    // argument, and an index or a script opens a level of its own.
    const std::vector<std::string> inputs = {
        repeat("{", huge) + "x",
        repeat("\\frac", huge),
        repeat("\\sqrt", huge) + "x",
        repeat("\\sqrt[", huge / 10) + "x" + repeat("]", huge / 10),
        repeat("x^{", huge),
        repeat("x_\\frac{", huge),
    };
    for (const std::string& in : inputs) {
        std::string out;
        run_on_small_stack([&] { out = tex_to_mathml(in); });
        // No input contains \text, so an mtext element shows that the nesting limit was reached.
        EXPECT_NE(out.find("<mtext>"), std::string::npos) << in.substr(0, 12);
        // A linear bound: copying the remaining input at each level would exceed it by far.
        EXPECT_LT(out.size(), in.size() * 4) << in.substr(0, 12);
    }
}

/*
 * Checks how two board elements are compared by what they show. One comparison gives a yes or no
 * for the same content; the other counts the longer words two texts share, resting on the word set
 * that is tested on its own in between. Both comparisons are run with their arguments in either
 * order and must give the same answer.
 */
#include "model/content_match.hpp"

#include "board_measure.hpp"

#include <gtest/gtest.h>

using namespace ovrane::model;
using ovrane::model::testing::drawing_element;
using ovrane::model::testing::text_element;

namespace {

// Leaves the rest of the element at its defaults, so two elements built here differ only in their
// kind.
Element with_kind(Kind k) {
    Element e;
    e.kind = std::move(k);
    return e;
}

}  // namespace

TEST(SameElementContent, ByKind) {
    // Used on both sides of the last case, so the expected false can't come from a difference
    // between the cards.
    const Card card{"stat", {{"value", "42"}}, true, ""};
    struct Case {
        const char* name;
        Kind a, b;
        bool same;
    };
    // Texts are equal when their words match in order, however they are spaced; size 40 against 90
    // makes no difference. Pictures and vectors go by path and ignore their dimensions, but a
    // picture never equals a vector, even with the same path.
    const std::vector<Case> cases = {
        {"same drawing", DrawingKind{"rocket"}, DrawingKind{"rocket"}, true},
        {"other drawing", DrawingKind{"rocket"}, DrawingKind{"Rocket"}, false},
        {"same words, other spacing", TextKind{"Grow  your\tideas\n", 40, "A"}, TextKind{" Grow your ideas", 90, "B"},
         true},
        {"no-break space separates words", TextKind{"big\u00a0idea", 0.0f, ""}, TextKind{"big idea", 0.0f, ""}, true},
        {"ideographic space separates words", TextKind{"big\u3000idea", 0.0f, ""}, TextKind{"big idea", 0.0f, ""}, true},
        {"words compared byte for byte", TextKind{"Grow your ideas", 0.0f, ""}, TextKind{"grow your ideas", 0.0f, ""}, false},
        {"punctuation is part of a word", TextKind{"Grow your ideas", 0.0f, ""}, TextKind{"Grow your ideas!", 0.0f, ""}, false},
        {"word order matters", TextKind{"ideas grow", 0.0f, ""}, TextKind{"grow ideas", 0.0f, ""}, false},
        {"one more word", TextKind{"grow ideas", 0.0f, ""}, TextKind{"grow ideas now", 0.0f, ""}, false},
        {"empty texts", TextKind{"", 0.0f, ""}, TextKind{"  \n", 0.0f, ""}, true},
        {"same picture", ImageKind{"a.png", 10, 10}, ImageKind{"a.png", 99, 99}, true},
        {"other picture", ImageKind{"a.png", 10, 10}, ImageKind{"b.png", 10, 10}, false},
        {"same vector", VectorKind{"a.svg", 1, 1, 0, 0}, VectorKind{"a.svg", 2, 2, 10, 30}, true},
        {"picture and vector of one path", ImageKind{"a.svg", 1, 1}, VectorKind{"a.svg", 1, 1, 0, 0}, false},
        {"text and drawing", TextKind{"rocket", 0.0f, ""}, DrawingKind{"rocket"}, false},
        {"cards never match", WebKind{card, 100, 100, 1, 30}, WebKind{card, 100, 100, 1, 30}, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(same_element_content(with_kind(c.a), with_kind(c.b)), c.same) << c.name;
        EXPECT_EQ(same_element_content(with_kind(c.b), with_kind(c.a)), c.same) << c.name << " (reversed)";
    }
}

TEST(WordSet, LettersAndDigitsOfFourCharactersOrMore) {
    struct Case {
        const char* text;
        std::set<std::string> words;
    };
    // Text is lower-cased and cut at characters that are neither letters nor digits, and pieces
    // under four characters are dropped. "state-of-the-art" leaves only "state", and "e-mail"
    // leaves "mail".
    const std::vector<Case> cases = {
        {"The cat sat on the mat", {}},
        {"Grow YOUR ideas, grow!", {"grow", "your", "ideas"}},
        {"2024: revenue+profit=growth", {"2024", "revenue", "profit", "growth"}},
        {"e-mail co-op state-of-the-art", {"mail", "state"}},
        // Length in characters, not bytes: "über" is four characters, "ça" two.
        {"Über ça va", {"über"}},
        {"ΣΟΦΙΑ καλή", {"σοφια", "καλή"}},
        // Full lower-casing may lengthen a word.
        {"İSTANBUL", {"i\u0307stanbul"}},
        {"", {}},
    };
    // Comparing sets means repeats collapse: "Grow" and "grow" in the second case give one entry.
    for (const Case& c : cases) EXPECT_EQ(collect_word_set(c.text), c.words) << c.text;
}

TEST(SharedWords, CountsDistinctWordsOfTwoTexts) {
    struct Case {
        const char* name;
        Element a, b;
        std::size_t shared;
    };
    // The first pair shares ideas, grow and paper, which makes 3; "on" is too short to count. In
    // the "not text" case "rocket" would be long enough, but a drawing's name is not read as
    // words, so the count is 0.
    const std::vector<Case> cases = {
        {"case and punctuation do not matter", text_element("Ideas GROW on paper!", {}),
         text_element("ideas grow, on PAPER", {}), 3},
        {"short words never count", text_element("the big red cat", {}), text_element("the big red cat", {}), 0},
        {"repeats count once", text_element("ideas ideas ideas", {}), text_element("more ideas", {}), 1},
        {"nothing shared", text_element("alpha beta", {}), text_element("gamma delta", {}), 0},
        {"not text", text_element("rocket launch", {}), drawing_element("rocket", {}), 0},
        {"neither text", drawing_element("rocket", {}), drawing_element("rocket", {}), 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(count_shared_words(c.a, c.b), c.shared) << c.name;
        EXPECT_EQ(count_shared_words(c.b, c.a), c.shared) << c.name;
    }
}

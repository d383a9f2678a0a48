// Re-wrapping one text item into a width.
#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

#include "foundation/unicode.hpp"
#include "reframe/reframe.hpp"
#include "reframe_support.hpp"

namespace ovrane::reframe {
namespace {

using namespace testing;

const std::string& text_of(const model::Element& e) { return std::get<model::TextKind>(e.kind).text; }

std::size_t longest_line(const std::string& text) {
    std::size_t longest = 0, start = 0;
    while (true) {
        const std::size_t end = text.find('\n', start);
        const std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        longest = std::max(longest, foundation::utf8_length(line));
        if (end == std::string::npos) return longest;
        start = end + 1;
    }
}

// "aa a a ... a": greedy filling makes the longest line exactly as long as
// the line length asked for (the first line ends even, the others odd).
std::string letters(std::size_t words) {
    std::string s = "aa";
    for (std::size_t i = 1; i < words; ++i) s += " a";
    return s;
}

// Measures the original at `original_width` and every re-wrapped copy at
// `per_char` a character of its longest line plus `extra`, noting the longest
// line of each copy: the line lengths the item tried.
struct TryLog {
    std::string original;
    float original_width = 1200.0f;
    float per_char = 50.0f;
    float extra = 0.0f;
    std::vector<std::size_t> tried;

    model::ElementSizeFn measure() {
        return [this](const model::Element& e) -> model::Pair {
            const std::string& t = text_of(e);
            if (t == original) return {original_width, 50.0f};
            tried.push_back(longest_line(t));
            return {per_char * static_cast<float>(tried.back()) + extra, 50.0f};
        };
    }
};

TEST(RewrapTextItem, ShortensTheLineLengthAnEighthAtATime) {
    struct Case {
        const char* what;
        std::size_t words;
        float original_width;
        float extra;
        std::vector<std::size_t> tried;
        bool fits;
    };
    const Case cases[] = {
        // 60 characters measuring 1200 into 600: 30 a line first, then 27,
        // 24, 21, 19, 17, 15, 14, 13 and 12, each wrapped into even lines
        // (27 and 24 even out to the 20 that 21 gives: measured once).
        {"fits on the tenth try", 30, 1200.0f, 0.0f, {30, 20, 15, 12}, true},
        {"never fits", 30, 1200.0f, 10000.0f, {30, 20, 15, 12}, false},
        {"fits at once", 30, 1200.0f, -900.0f, {30}, true},
        // 10 characters measuring 2000 into 600: the estimate of 3 becomes 6
        // ("aa a a" + "a a"), evened out to two lines of 5, tried once.
        {"a first estimate below 7", 5, 2000.0f, 10000.0f, {5}, false},
        {"six characters that fit", 5, 2000.0f, -300.0f, {5}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TryLog log{letters(c.words), c.original_width, 50.0f, c.extra, {}};
        const model::Element item = text(log.original, {0, 0});
        const auto got = rewrap_text_item(item, log.measure(), 600.0f);
        EXPECT_EQ(log.tried, c.tried);
        ASSERT_EQ(got.has_value(), c.fits);
        if (got) {
            EXPECT_EQ(longest_line(text_of(*got)), c.tried.back());
            // Only the text changes.
            model::Element same = *got;
            std::get<model::TextKind>(same.kind).text = log.original;
            EXPECT_EQ(same, item);
        }
    }
}

TEST(RewrapTextItem, FitsRealTextLineByLine) {
    const model::ElementSizeFn& m = measure();
    struct Case {
        const char* what;
        std::string text;
        float width;
        std::string expected;
    };
    const Case cases[] = {
        {"one line into three", "The quick brown fox jumps over the lazy dog", 400.0f,
         "The quick brown\nfox jumps over\nthe lazy dog"},
        {"a line the writer ended early stays its own", "Light\nPlants turn light into food", 300.0f,
         "Light\nPlants turn\nlight into food"},
        // A break the wide frame's wrap made is not kept: no word is left
        // alone on a line.
        {"a line broken to fit the wider frame joins the next", "Stop: Saving whatever is left at the\nend of the month",
         440.0f, "Stop: Saving\nwhatever is left at\nthe end of the month"},
        {"a numbered line starts its own paragraph", "1. Mix the flour and the water\n2. Knead", 360.0f,
         "1. Mix the flour\nand the water\n2. Knead"},
        {"a bullet stays in front", "\u2022 Bees carry pollen between flowers", 450.0f,
         "\u2022 Bees carry pollen\n    between flowers"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const model::Element item = text(c.text, {10, 20});
        ASSERT_GT(m(item)[0], c.width);
        const auto got = rewrap_text_item(item, m, c.width);
        ASSERT_TRUE(got);
        EXPECT_EQ(text_of(*got), c.expected);
        EXPECT_LE(m(*got)[0], c.width);
        EXPECT_EQ(got->pos, item.pos);
    }
}

TEST(RewrapTextItem, NothingForOtherKindsOrWordsTooLongToFit) {
    const model::ElementSizeFn& m = measure();
    EXPECT_FALSE(rewrap_text_item(drawing("House", {0, 0}), m, 10.0f));
    EXPECT_FALSE(rewrap_text_item(image(800, 600, {0, 0}), m, 10.0f));
    // A single word cannot be broken.
    const model::Element word = text("Supercalifragilistic", {0, 0});
    ASSERT_GT(m(word)[0], 300.0f);
    EXPECT_FALSE(rewrap_text_item(word, m, 300.0f));
}

}  // namespace
}  // namespace ovrane::reframe

// Measuring, placing and fitting the layout tree of a generated shot, with a
// stand-in measure whose sizes are easy to follow.
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <string>
#include <vector>

#include "model/board_measure.hpp"
#include "model/camera.hpp"
#include "snippets/layout.hpp"

namespace ovrane::snippets {
namespace {

using model::Element;
using model::LayoutColumn;
using model::LayoutLeaf;
using model::LayoutNode;
using model::LayoutRow;
using model::testing::board_measure;

// Makes a leaf holding a picture whose measured size is exactly w by h, so the expected sums in
// the tests can be added up by hand.
LayoutNode box(float w, float h) {
    Element e;
    e.kind = model::ImageKind{"p.png", w, h};
    return LayoutNode{LayoutLeaf{e}};
}

// Makes a text leaf whose width follows from its character count and size. At size 60 a character
// is 0.55 x 60 = 33 wide, so the number of characters decides where a line has to wrap.
LayoutNode words(std::string text, float size = 40.0f) {
    return LayoutNode{LayoutLeaf{model::testing::text_element(std::move(text), {0, 0}, size)}};
}

// Makes a card leaf that starts at 0.55 of its width in height. A card that gets narrowed ends at
// 0.7 of its width instead, so the ratio alone tells whether the fitting resized it.
LayoutNode card(float w) {
    Element e;
    e.kind = model::WebKind{model::Card{"stat", {}, true, ""}, w, 0.55f * w, -1.0f, 25.0f};
    return LayoutNode{LayoutLeaf{e}};
}

// Rotation and reveal are both set here because turning a row into a column may change either of
// them, and the tests compare both afterwards.
LayoutNode arrow(float rotation, model::Reveal reveal) {
    Element e = model::testing::drawing_element("Arrow", {0, 0});
    e.rotation = rotation;
    e.reveal = reveal;
    return LayoutNode{LayoutLeaf{e}};
}

// Reaches the element of a leaf node. A row or column makes std::get throw, which fails the test.
// The result refers into the node, so a temporary node may only be used within the same
// expression.
const Element& leaf(const LayoutNode& node) { return std::get<LayoutLeaf>(node.node).element; }

TEST(SnippetLayout, RowsAndColumnsMeasureWithGaps) {
    // Three children have two gaps of 56 between them. The row is 100 + 200 + 50 + 112 = 462 wide
    // and as high as its tallest child, 80; the column is as wide as its widest child, 200, and 80
    // + 40 + 60 + 112 = 292 high.
    const LayoutNode row{LayoutRow{{box(100, 80), box(200, 40), box(50, 60)}}};
    const LayoutNode column{LayoutColumn{{box(100, 80), box(200, 40), box(50, 60)}, false}};
    EXPECT_EQ(measure_layout_node(row, board_measure()), (model::Pair{462, 80}));
    EXPECT_EQ(measure_layout_node(column, board_measure()), (model::Pair{200, 292}));
    // With no children there are no gaps either. Counting gaps as children minus one without a
    // check for zero would give -56 here.
    EXPECT_EQ(measure_layout_node(LayoutNode{LayoutRow{}}, board_measure()), (model::Pair{0, 0}));
    EXPECT_EQ(measure_layout_node(LayoutNode{LayoutColumn{}}, board_measure()), (model::Pair{0, 0}));
    // A size that is not a number never becomes the largest.
    const LayoutNode odd{LayoutRow{{box(10, std::numeric_limits<float>::quiet_NaN()), box(10, 30)}}};
    // The NaN height belongs to the first child, which is the hard order: a running maximum that
    // starts from it would keep it, since comparing anything with NaN is false. Index 1 of the
    // pair is the height.
    EXPECT_EQ(measure_layout_node(odd, board_measure())[1], 30.0f);
}

TEST(SnippetLayout, PlacingCentresEachItemInItsSlot) {
    // The point in `at` is the top left corner of the whole node, while `centres` lists the middle
    // of each leaf in the order the leaves are written, going into nested nodes as they come.
    struct Case {
        const char* name;
        LayoutNode node;
        model::Pair at;
        std::vector<model::Pair> centres;
    };
    // In the row the second centre is 100 + 56 + 100 = 256, and all share y = 80 / 2. In the left
    // column the 50-wide box sits at 10 + 25 = 35 instead of on the middle line at 110. In the
    // nested case the inner column is 100 + 56 + 20 = 176 high, so the box beside it is centred at
    // y = 88.
    const std::vector<Case> cases = {
        {"row", LayoutNode{LayoutRow{{box(100, 80), box(200, 40), box(50, 60)}}}, {0, 0},
         {{50, 40}, {256, 40}, {437, 40}}},
        {"centred column", LayoutNode{LayoutColumn{{box(100, 80), box(200, 40), box(50, 60)}, false}}, {10, 20},
         {{110, 60}, {110, 176}, {110, 282}}},
        {"left column", LayoutNode{LayoutColumn{{box(100, 80), box(200, 40), box(50, 60)}, true}}, {10, 20},
         {{60, 60}, {110, 176}, {35, 282}}},
        {"nested", LayoutNode{LayoutRow{{LayoutNode{LayoutColumn{{box(100, 100), box(60, 20)}, true}}, box(40, 40)}}},
         {0, 0}, {{50, 50}, {30, 166}, {176, 88}}},
        // A mark before a line, then a line that starts under the first
        // line's words, 40 + 56 in.
        {"hanging column",
         LayoutNode{LayoutColumn{{LayoutNode{LayoutRow{{box(40, 40), box(100, 20)}}}, box(200, 30)}, true, true}},
         {0, 0}, {{20, 20}, {146, 20}, {196, 111}}},
    };
    for (const Case& c : cases) {
        std::vector<Element> out;
        // Placing appends the leaves to `out` and returns the size it used. That size has to equal
        // what measuring alone reports, or a parent that reserves room by measuring would put the
        // next child in the wrong spot.
        const model::Pair size = place_layout_node(c.node, c.at, board_measure(), out);
        EXPECT_EQ(size, measure_layout_node(c.node, board_measure())) << c.name;
        ASSERT_EQ(out.size(), c.centres.size()) << c.name;
        for (std::size_t i = 0; i < out.size(); ++i) EXPECT_EQ(out[i].pos, c.centres[i]) << c.name << " " << i;
    }
}

// Takes a plain box and sets its emphasis afterwards, so the measured size stays w by h and only
// the marks drawn around it reach further.
LayoutNode marked(float w, float h, model::Emphasis emphasis) {
    LayoutNode node = box(w, h);
    std::get<LayoutLeaf>(node.node).element.emphasis = emphasis;
    return node;
}

// How far apart two rectangles lie (negative: they overlap).
float apart(const model::BoardRect& a, const model::BoardRect& b) {
    // Takes the gap along x and the gap along y and returns the larger, since two rectangles are
    // apart as soon as one axis separates them. With x ranges 0 to 10 and 30 to 40 and y ranges
    // overlapping by 10, the result is max(20, -10) = 20.
    return std::max(std::max(a.min_x, b.min_x) - std::min(a.max_x, b.max_x),
                    std::max(a.min_y, b.min_y) - std::min(a.max_y, b.max_y));
}

TEST(SnippetLayout, EmphasisMarksKeepClearOfTheirNeighbours) {
    using model::Emphasis;
    // No positions are listed, because the loop below checks distances between the placed items,
    // which hold whatever extra room the layout chooses.
    struct Case {
        const char* name;
        LayoutNode node;
    };
    // A ring round a wide line reaches far past its box on every side: the
    // picture beside it, above it, or in the next row of a column, stands
    // clear of the ring.
    const std::vector<Case> cases = {
        {"ring beside", LayoutNode{LayoutRow{{box(264, 264), marked(1000, 200, Emphasis::Circle)}}}},
        {"ring after", LayoutNode{LayoutRow{{marked(1000, 200, Emphasis::Circle), box(264, 264)}}}},
        {"ring below", LayoutNode{LayoutColumn{{box(264, 264), marked(600, 390, Emphasis::Circle)}, false}}},
        {"ring in a row of a column",
         LayoutNode{LayoutColumn{{LayoutNode{LayoutRow{{box(100, 100), marked(800, 100, Emphasis::Circle)}}},
                                  box(800, 100)},
                                 true}}},
        {"float over a highlight",
         LayoutNode{LayoutColumn{{marked(264, 264, Emphasis::Float), marked(400, 90, Emphasis::Highlight)}, false}}},
    };
    for (const Case& c : cases) {
        std::vector<Element> out;
        place_layout_node(c.node, {0, 0}, board_measure(), out);
        for (std::size_t i = 0; i < out.size(); ++i) {
            // The area with the marks of one item is held against the plain box of each other
            // item. Since i and j both run over all items, each pair is checked in both
            // directions. At least 24 must stay free, less 0.01 for rounding.
            const model::BoardRect marks = model::element_ink_rect(out[i], board_measure()(out[i]));
            for (std::size_t j = 0; j < out.size(); ++j) {
                if (j == i) continue;
                EXPECT_GE(apart(marks, model::element_rect(out[j], board_measure())), 24.0f - 0.01f)
                    << c.name << ": the marks of " << i << " reach towards " << j;
            }
        }
    }
    // Marks that reach less than the gap leave it as it is: an underline below
    // a line keeps the column's 56.
    const LayoutNode underlined{LayoutColumn{{box(400, 100), marked(400, 60, Emphasis::Underline)}, false}};
    std::vector<Element> out;
    place_layout_node(underlined, {0, 0}, board_measure(), out);
    ASSERT_EQ(out.size(), 2u);
    // The second box is centred at 100 + 56 + 30 = 186, and the column ends at 100 + 56 + 60 =
    // 216. Any extra room for the underline would raise both numbers.
    EXPECT_EQ(out[1].pos, (model::Pair{200, 186}));
    EXPECT_EQ(measure_layout_node(underlined, board_measure()), (model::Pair{400, 216}));
}

TEST(SnippetLayout, TextSharesOfARowAndItsTurnIntoAColumn) {
    // Two texts 627 wide (19 characters at 0.55 x 60) and a 300-wide picture:
    // other children take 356.
    const std::string long_line = "aaaa bbbb cccc dddd";
    const float text_w = board_measure()(leaf(words(long_line, 60.0f)))[0];
    ASSERT_NEAR(text_w, 627.0f, 0.01f);

    // At 1000, 356 is not below 350: each text may use all 1000, so none is
    // wrapped, and the row, now too wide, becomes a centred column.
    const LayoutNode at_1000 = fit_layout_to_width(
        LayoutNode{LayoutRow{{words(long_line, 60.0f), box(300, 100), words(long_line, 60.0f)}}}, 1000,
        board_measure());
    // The node holds either a row or a column, so get_if gives null when the row was kept, and the
    // assert stops the test before the pointer is used.
    const auto* column = std::get_if<LayoutColumn>(&at_1000.node);
    ASSERT_NE(column, nullptr);
    EXPECT_FALSE(column->left_aligned);
    EXPECT_EQ(std::get<model::TextKind>(leaf(column->children[0]).kind).text, long_line);

    // At 1100 each text gets (1100 - 356) / 2 - 56 = 316 and is wrapped into it.
    const LayoutNode at_1100 = fit_layout_to_width(
        LayoutNode{LayoutRow{{words(long_line, 60.0f), box(300, 100), words(long_line, 60.0f)}}}, 1100,
        board_measure());
    const auto* row = std::get_if<LayoutRow>(&at_1100.node);
    ASSERT_NE(row, nullptr);
    // Nine characters, "aaaa bbbb", are 9 x 33 = 297 wide and fit into 316, while a tenth would
    // make 330. Both texts therefore land between the two limits, and the row needs at most 316 +
    // 316 + 300 + 112 = 1044 of its 1100.
    for (std::size_t i : {0u, 2u}) {
        const float w = board_measure()(leaf(row->children[i]))[0];
        EXPECT_LE(w, 316.0f);
        EXPECT_GT(w, 250.0f);  // wrapped to the share, not narrower than needed
    }
    EXPECT_LE(measure_layout_node(at_1100, board_measure())[0], 1100.0f);
}

// The counterpart of the test that follows: a sideways arrow is turned because its row becomes a
// column, so in a row that fits within 800 its rotation and reveal must come through untouched.
TEST(SnippetLayout, ARowThatFitsStaysARow) {
    const LayoutNode fitted =
        fit_layout_to_width(LayoutNode{LayoutRow{{box(300, 100), arrow(0, model::Reveal::FromLeft)}}}, 800,
                            board_measure());
    const auto* row = std::get_if<LayoutRow>(&fitted.node);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(leaf(row->children[1]).rotation, 0.0f);
    EXPECT_EQ(leaf(row->children[1]).reveal, model::Reveal::FromLeft);
}

TEST(SnippetLayout, SidewaysArrowsTurnDownTheNewColumn) {
    struct Case {
        float rotation;
        model::Reveal reveal;
        float rotation_after;
        model::Reveal reveal_after;
    };
    // A sideways arrow gains a quarter turn, 0 to 90 or 180 to 270, and is then drawn instead of
    // revealed from a side. Arrows at 90 or -90 are already upright, so they keep both their angle
    // and their reveal.
    const std::vector<Case> cases = {
        {0, model::Reveal::FromLeft, 90, model::Reveal::Draw},
        {0, model::Reveal::FromRight, 90, model::Reveal::Draw},
        {180, model::Reveal::Draw, 270, model::Reveal::Draw},
        {90, model::Reveal::FromLeft, 90, model::Reveal::FromLeft},  // already points down
        {-90, model::Reveal::FromRight, -90, model::Reveal::FromRight},
    };
    for (const Case& c : cases) {
        // The two pictures alone take 800, more than the 700 allowed, so the row has to become a
        // column whatever the arrow measures.
        const LayoutNode fitted = fit_layout_to_width(
            LayoutNode{LayoutRow{{box(400, 100), arrow(c.rotation, c.reveal), box(400, 100)}}}, 700, board_measure());
        const auto* column = std::get_if<LayoutColumn>(&fitted.node);
        ASSERT_NE(column, nullptr);
        EXPECT_EQ(leaf(column->children[1]).rotation, c.rotation_after) << c.rotation;
        EXPECT_EQ(leaf(column->children[1]).reveal, c.reveal_after) << c.rotation;
    }
}

TEST(SnippetLayout, CardsAreCappedNarrowerAndFlatter) {
    struct Case {
        float width;
        float max_width;
        float w_after;
        float h_after;
    };
    // A narrowed card takes the smaller of 560 and the room there is, and its height becomes 0.7
    // of that: 560 gives 392 and 500 gives 350. A card of exactly 560 counts as narrow enough and
    // keeps 0.55, which is 308 and not 392.
    const std::vector<Case> cases = {
        {900, 794.88f, 560, 392},
        {900, 500, 500, 350},
        {520, 794.88f, 520, 0.55f * 520},
        {560, 1000, 560, 0.55f * 560},
    };
    for (const Case& c : cases) {
        const LayoutNode fitted = fit_layout_to_width(card(c.width), c.max_width, board_measure());
        const auto& web = std::get<model::WebKind>(leaf(fitted).kind);
        EXPECT_FLOAT_EQ(web.w, c.w_after) << c.width << " in " << c.max_width;
        EXPECT_FLOAT_EQ(web.h, c.h_after) << c.width << " in " << c.max_width;
    }
}

TEST(SnippetLayout, ColumnsFitEachChildAndOtherLeavesStay) {
    // Each child gets the full 400 for itself, since stacked children share no width. The text is
    // 24 x 33 = 792 wide and must wrap; the card goes to 400, which is already below the cap of
    // 560.
    const LayoutNode fitted = fit_layout_to_width(
        LayoutNode{LayoutColumn{{words("aaaa bbbb cccc dddd eeee", 60.0f), box(900, 50), card(900)}, true}}, 400,
        board_measure());
    const auto& column = std::get<LayoutColumn>(fitted.node);
    // A column keeps the alignment it came with, unlike a row that is turned into a column, which
    // comes out centred.
    EXPECT_TRUE(column.left_aligned);
    EXPECT_LE(board_measure()(leaf(column.children[0]))[0], 400.0f);
    EXPECT_EQ(board_measure()(leaf(column.children[1]))[0], 900.0f);  // pictures are never changed
    EXPECT_EQ(std::get<model::WebKind>(leaf(column.children[2]).kind).w, 400.0f);
    // A text that cannot be wrapped narrow enough stays as it was.
    const LayoutNode unbreakable = fit_layout_to_width(words("Supercalifragilistic", 60.0f), 100, board_measure());
    EXPECT_EQ(std::get<model::TextKind>(leaf(unbreakable).kind).text, "Supercalifragilistic");
}

}  // namespace
}  // namespace ovrane::snippets

/*
 * Checks the items that three builder functions make from a short request: a card, a text and a
 * drawing. A card or text is built through a SnippetContext, which pairs a font name with a
 * project, while a drawing takes the project directly. The builders read settings such as shape
 * and background from that project and advance its next_id, so each case starts from a fresh
 * default project and sets what it depends on before building. The result is a layout node, which
 * the helpers unwrap to a single element before its values are compared.
 */
#include "model/ready_items.hpp"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

using namespace ovrane::model;

namespace {

// The reference points into the node. Callers pass the builder's temporary result, so they must
// copy the element in the same statement; keeping a reference would leave it dangling. A node that
// is not a leaf throws, which fails the test instead of dereferencing null.
const Element& only_item(const LayoutNode& node) {
    const auto* leaf = std::get_if<LayoutLeaf>(&node.node);
    if (!leaf) throw std::runtime_error("not a leaf");
    return leaf->element;
}

// std::get throws if the element holds another kind, so a wrong kind fails the test too.
const TextKind& text_of(const Element& e) { return std::get<TextKind>(e.kind); }

}  // namespace

TEST(ReadyItems, CardOfAKnownTemplateHoldsOnlyTheGivenFields) {
    Project p = default_project();
    p.next_id = 7;
    SnippetContext ctx{"Caveat", p};
    // The requested name "Number" resolves to the template key "stat". The fields are compared as
    // a map, so the order of the pairs does not matter.
    const Element e = only_item(build_card_element(ctx, "Number", {{"value", "42%"}, {"label", "of all"}}));
    const auto& web = std::get<WebKind>(e.kind);
    EXPECT_EQ(web.card.template_key, "stat");
    EXPECT_EQ(web.card.fields, (std::map<std::string, std::string>{{"label", "of all"}, {"value", "42%"}}));
    EXPECT_EQ(web.card.font, "Caveat");
    EXPECT_TRUE(web.card.animate);
    EXPECT_EQ(web.w, 900.0f);
    EXPECT_EQ(web.h, 0.55f * 900.0f);
    EXPECT_EQ(web.frames, -1.0f);
    EXPECT_EQ(web.fps, 25.0f);
    EXPECT_EQ(e.id, 7u);
    // The element takes the old counter value, 7, and the project behind the context moves on to
    // 8.
    EXPECT_EQ(p.next_id, 8u);
    EXPECT_EQ(e.reveal, Reveal::Instant);
    EXPECT_EQ(e.draw_secs, 3.0f);
    EXPECT_EQ(e.pause_secs, 1.2f);
    EXPECT_EQ(e.pos, (Pair{0.0f, 0.0f}));
    EXPECT_EQ(e.color, (Rgb{34, 34, 40}));

    // No pairs: no fields at all, not the examples.
    const Element bare = only_item(build_card_element(ctx, "timeline", {}));
    EXPECT_TRUE(std::get<WebKind>(bare.kind).card.fields.empty());
    EXPECT_EQ(std::get<WebKind>(bare.kind).w, 1400.0f);
}

TEST(ReadyItems, CardOfAnUnknownTemplateKeepsTheName) {
    Project p = default_project();
    // The near-black background makes the expected ink light, {245, 245, 240}, where the default
    // project gives the dark {34, 34, 40}.
    p.background = {10, 10, 10};
    SnippetContext ctx{"Clean", p};
    const Element e = only_item(build_card_element(ctx, "Fancy Thing", {{"html", "<b>x</b>"}}));
    const auto& web = std::get<WebKind>(e.kind);
    EXPECT_EQ(web.card.template_key, "Fancy Thing");
    EXPECT_EQ(web.card.fields, (std::map<std::string, std::string>{{"html", "<b>x</b>"}}));
    EXPECT_TRUE(web.card.animate);
    EXPECT_EQ(web.w, 1000.0f);
    EXPECT_EQ(web.h, 550.0f);
    EXPECT_EQ(e.reveal, Reveal::Instant);
    EXPECT_EQ(e.color, (Rgb{245, 245, 240}));
}

TEST(ReadyItems, TextTimingFollowsTheWords) {
    struct Case {
        std::string text;
        float draw, pause;
    };
    // The values fit 0.28 s of drawing per word, held between 0.8 and 3 s, then a pause of words /
    // 3.5 minus the drawing time, held between 0.3 and 1.4 s. Twenty words would draw for 5.6 s,
    // cut to 3; the pause of 5.71 - 3 = 2.71 is cut to 1.4.
    const std::vector<Case> cases = {
        {"one two three four five six seven eight nine ten", 2.8f, 0.3f},
        {"two words", 0.8f, 0.3f},
        {"a b c d e f g h i j k l m n o p q r s t", 3.0f, 1.4f},
        {"a\u3000b\u00a0c d", 1.12f, 0.3f},  // Unicode white space separates words
        {"", 0.8f, 0.3f},
    };
    for (const Case& c : cases) {
        Project p = default_project();
        p.shape = VideoShape::Tall;
        SnippetContext ctx{"Clean", p};
        const Element e = only_item(build_text_element(ctx, c.text, Reveal::Typewriter, 40.0f));
        EXPECT_FLOAT_EQ(e.draw_secs, c.draw) << c.text;
        EXPECT_FLOAT_EQ(e.pause_secs, c.pause) << c.text;
        EXPECT_EQ(e.reveal, Reveal::Typewriter);
        EXPECT_EQ(text_of(e).size, 40.0f);
        EXPECT_EQ(text_of(e).font, "Clean");
    }
    // 12 words: 3.36 clamps to 3, 12 / 3.5 - 3 = 0.43 stays.
    Project p = default_project();
    SnippetContext ctx{"Clean", p};
    const Element e = only_item(build_text_element(ctx, "a b c d e f g h i j k l", Reveal::Fade, 40.0f));
    EXPECT_FLOAT_EQ(e.pause_secs, 12.0f / 3.5f - 3.0f);
}

TEST(ReadyItems, TextIsWrappedOnlyOnWideVideos) {
    const std::string long_line = "The quick brown fox jumps over the lazy dog near the river bank today";
    struct Case {
        VideoShape shape;
        std::string text;
        float size;
        std::string expected;
    };
    // The line length does not simply shrink as the size grows: the same sentence breaks after 25
    // characters at 90 and 84, after 34 at 60, but after 15 at 55. A wrapped list point continues
    // with a four-space indent. Tall and square videos keep the text untouched, including CR LF
    // and the final line break.
    const std::vector<Case> cases = {
        {VideoShape::Wide, long_line, 90.0f, "The quick brown fox jumps\nover the lazy dog near the\nriver bank today"},
        {VideoShape::Wide, long_line, 84.0f, "The quick brown fox jumps\nover the lazy dog near the\nriver bank today"},
        {VideoShape::Wide, long_line, 60.0f, "The quick brown fox jumps over the\nlazy dog near the river bank today"},
        {VideoShape::Wide, long_line, 55.0f,
         "The quick brown\nfox jumps over\nthe lazy dog\nnear the river\nbank today"},
        // Each line on its own; CR LF becomes LF; no empty last line.
        {VideoShape::Wide, "- first point that is long\r\n- second\n", 30.0f,
         "- first point that\n    is long\n- second"},
        {VideoShape::Wide, "one\n\ntwo", 30.0f, "one\n\ntwo"},
        {VideoShape::Tall, long_line + "\r\nnext\n", 90.0f, long_line + "\r\nnext\n"},
        {VideoShape::Square, long_line, 90.0f, long_line},
    };
    for (const Case& c : cases) {
        Project p = default_project();
        p.shape = c.shape;
        SnippetContext ctx{"Clean", p};
        const Element e = only_item(build_text_element(ctx, c.text, Reveal::Draw, c.size));
        EXPECT_EQ(text_of(e).text, c.expected) << c.text << " @" << c.size;
    }
}

TEST(ReadyItems, DrawingItem) {
    Project p = default_project();
    p.next_id = 3;
    // A name outside the catalogue is kept as given and still yields an element that uses up an
    // id.
    const Element e = only_item(build_drawing_element(p, "Not in the catalogue", 0.7f));
    EXPECT_EQ(std::get<DrawingKind>(e.kind).name, "Not in the catalogue");
    EXPECT_EQ(e.id, 3u);
    EXPECT_EQ(p.next_id, 4u);
    EXPECT_EQ(e.scale, 0.7f);
    EXPECT_EQ(e.draw_secs, 1.8f);
    EXPECT_EQ(e.pause_secs, 0.3f);
    EXPECT_EQ(e.reveal, Reveal::Draw);
    EXPECT_EQ(e.fill, (Rgb{255, 196, 61}));
    EXPECT_EQ(e.color, (Rgb{34, 34, 40}));
    EXPECT_EQ(e.move_secs, 1.0f);
}

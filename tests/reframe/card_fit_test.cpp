// Cards laid out again for a narrower frame: only a card that frame would
// show too small to read takes the narrow cards' width and the height its
// page has there, keeping its top and what stands below it.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <variant>

#include "reframe/card_fit.hpp"
#include "reframe_support.hpp"

namespace ovrane::reframe {
namespace {

using model::Element;
using model::VideoShape;
using namespace testing;

Element card(float w, float h, model::Pair pos) {
    Element e;
    model::Card c;
    c.template_key = "compare";
    e.kind = model::WebKind{c, w, h, -1.0f, 25.0f};
    e.pos = pos;
    return timed(std::move(e));
}

const model::WebKind& web_of(const Element& e) { return std::get<model::WebKind>(e.kind); }

// The page height a card has at its width, as a browser would answer: a
// fixed amount of text, so a narrower page is taller.
std::optional<float> page_height(const Element& e) {
    const auto* web = std::get_if<model::WebKind>(&e.kind);
    if (!web) return std::nullopt;
    return 504000.0f / web->w;  // 1400 wide: 360 high; 560 wide: 900 high
}

TEST(CardsForShape, OnlyCardsTooSmallToReadTakeTheNarrowWidth) {
    struct Case {
        const char* what;
        float width;
        VideoShape from;
        VideoShape to;
        bool narrowed;
    };
    const Case cases[] = {
        {"a wide card shown tall", 1400, VideoShape::Wide, VideoShape::Tall, true},
        {"a wide card shown square", 1400, VideoShape::Wide, VideoShape::Square, true},
        // 900 wide, a square frame shows it whole at zoom 1: its text reads.
        {"a mid card shown square", 900, VideoShape::Wide, VideoShape::Square, false},
        {"a mid card shown tall", 900, VideoShape::Wide, VideoShape::Tall, true},
        {"a card already narrow", 560, VideoShape::Wide, VideoShape::Tall, false},
        {"a wider frame", 1400, VideoShape::Tall, VideoShape::Wide, false},
        {"its own shape", 1400, VideoShape::Wide, VideoShape::Wide, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const model::Project p = project_of(c.from, {card(c.width, 504000.0f / c.width, {100, -200})});
        const model::Project out = cards_for_shape(p, c.to, page_height);
        // Told beforehand, without measuring.
        EXPECT_EQ(has_cards_to_narrow(p, c.to), c.narrowed);
        EXPECT_EQ(out.shape, c.from);
        const model::WebKind& web = web_of(out.elements[0]);
        if (!c.narrowed) {
            EXPECT_EQ(out, p);
            continue;
        }
        EXPECT_FLOAT_EQ(web.w, model::NARROW_CARD_WIDTH);
        EXPECT_FLOAT_EQ(web.h, 900.0f);
        // Its top and centre line stay.
        const float old_top = -200.0f - 504000.0f / c.width / 2.0f;
        EXPECT_FLOAT_EQ(out.elements[0].pos[1] - web.h / 2.0f, old_top);
        EXPECT_FLOAT_EQ(out.elements[0].pos[0], 100.0f);
    }
}

TEST(CardsForShape, WhatStandsBelowAGrowingCardMovesDownWithItsBottom) {
    const model::Project p = project_of(
        VideoShape::Wide, {card(1400, 360, {0, 0}), text("That's like every third person", {0, 300}),
                           text("Beside it", {900, 300}), drawing("Sun", {0, -400})});
    const model::Project out = cards_for_shape(p, VideoShape::Tall, page_height);
    EXPECT_FLOAT_EQ(out.elements[1].pos[1], 300.0f + 540.0f);  // grew from 360 to 900
    EXPECT_EQ(out.elements[2].pos, p.elements[2].pos);          // not under the card
    EXPECT_EQ(out.elements[3].pos, p.elements[3].pos);          // above it
}

TEST(CardsForShape, ACardWithoutAnAnswerKeepsItsSize) {
    const model::Project p = project_of(VideoShape::Wide, {card(1400, 360, {0, 0})});
    EXPECT_EQ(cards_for_shape(p, VideoShape::Tall, [](const Element&) { return std::optional<float>{}; }), p);
    EXPECT_EQ(cards_for_shape(p, VideoShape::Tall, model::CardHeightFn{}), p);
}

}  // namespace
}  // namespace ovrane::reframe

// The natural size of items and the font choice of item font names.
#include <gtest/gtest.h>

#include <cmath>

#include "fonts/font_context.hpp"
#include "item_support.hpp"
#include "pen_font/pen_font.hpp"
#include "render/element_size.hpp"

namespace ovrane::render {
namespace {

using paint::FontFamily;

// Builds an item with just its kind, scale and rotation chosen and the other fields left at their
// defaults. The kind is taken by value, so a test can pass a temporary or a copy of a const table
// entry.
model::Element with_kind(model::Kind kind, float scale = 1.0f, float rotation = 0.0f) {
    model::Element e;
    e.kind = std::move(kind);
    e.scale = scale;
    e.rotation = rotation;
    return e;
}

model::Element text(std::string words, float size, std::string font, float scale = 1.0f) {
    return with_kind(model::TextKind{std::move(words), size, std::move(font)}, scale);
}

// The test framework builds this fixture anew for each test, so no test sees layouts or fonts
// cached in another test's context.
class ElementSize : public ::testing::Test {
protected:
    std::shared_ptr<paint::PaintContext> gui = testing::new_context();
    model::Pair size(const model::Element& e) { return element_size(*gui, e); }
};

TEST_F(ElementSize, PicturesDrawingsAndCardsByTheirStoredSize) {
    struct Case {
        model::Kind kind;
        float scale;
        model::Pair expected;
    };
    // Stored sizes are multiplied by the item's scale: 300 by 200 at 1.5 gives 450 by 300. Both
    // drawing rows come from a 220 square (110 / 0.5 and 440 / 2), so a name outside the catalogue
    // measures like a known one. The last two numbers of the web item, 10 and 25, do not enter its
    // size.
    const Case cases[] = {
        {model::DrawingKind{"House"}, 0.5f, {110, 110}},
        {model::DrawingKind{"Not in the catalogue"}, 2.0f, {440, 440}},
        {model::ImageKind{"a.png", 300, 200}, 1.5f, {450, 300}},
        {model::VectorKind{"a.svg", 120, 80, 0, 0}, 2.0f, {240, 160}},
        {model::WebKind{{}, 640, 360, 10, 25}, 0.5f, {320, 180}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind.index());
        const model::Pair got = size(with_kind(c.kind, c.scale));
        EXPECT_FLOAT_EQ(got[0], c.expected[0]);
        EXPECT_FLOAT_EQ(got[1], c.expected[1]);
    }
}

TEST_F(ElementSize, TextMeasuredAt64AndScaled) {
    // The empty text has the minimum width of 10.
    const model::Pair empty = size(text("", 64, ""));
    EXPECT_FLOAT_EQ(empty[0], 10.0f);
    EXPECT_GE(empty[1], 10.0f);

    const model::Pair big = size(text("Board items", 64, ""));
    const model::Pair small = size(text("Board items", 32, ""));
    EXPECT_GT(big[0], 200.0f);
    // Half the font size must give exactly half the width, because the text is laid out once at 64
    // and the result multiplied by 32 / 64.
    EXPECT_FLOAT_EQ(small[0], big[0] / 2);
    EXPECT_FLOAT_EQ(small[1], big[1] / 2);
    // Font size and item scale multiply: 32 * 2 is 64 again, so the width is that of the big text.
    const model::Pair scaled = size(text("Board items", 32, "", 2.0f));
    EXPECT_FLOAT_EQ(scaled[0], big[0]);

    // The layout at 64 pixels gives the size directly at size 64, scale 1.
    const auto galley = gui->layout_no_wrap("Board items", paint::FontId::proportional(64), paint::Color32::black());
    EXPECT_FLOAT_EQ(big[0], galley->size.x);
    EXPECT_FLOAT_EQ(big[1], galley->size.y);

    // Two lines are taller than one.
    EXPECT_GT(size(text("Board\nitems", 64, ""))[1], big[1] * 1.5f);

    // Unknown fonts measure as the proportional font; Typewriter is monospace.
    const model::Pair missing = size(text("Board items", 64, "No Such Family"));
    const model::Pair clean = size(text("Board items", 64, "Clean"));
    // The letter i is narrow in a proportional font but takes a full cell in a monospace one, so a
    // row of them shows clearly which family was measured.
    const model::Pair mono = size(text("iiiiii", 64, "Typewriter"));
    const model::Pair prop = size(text("iiiiii", 64, "Clean"));
    EXPECT_EQ(missing, big);
    EXPECT_EQ(clean, big);
    EXPECT_GT(mono[0], prop[0] * 1.5f);
}

TEST_F(ElementSize, PenFontTextFromItsStrokeLayout) {
    const auto laid = pen_font::pen_text_strokes("Hello there");
    const model::Pair got = size(text("Hello there", 45, "Handwriting (pen)", 2.0f));
    // Pen strokes are laid out for size 30, so size 45 at scale 2 gives 2 * 45 / 30 = 3 times the
    // laid out width and height.
    EXPECT_FLOAT_EQ(got[0], laid->width * 2.0f * 45.0f / 30.0f);
    EXPECT_FLOAT_EQ(got[1], laid->height * 2.0f * 45.0f / 30.0f);
    // Without this, a layout of zero width would pass the comparisons above.
    EXPECT_GT(got[0], 0.0f);
}

TEST_F(ElementSize, BoundingSizeTurnsWithTheRotation) {
    struct Case {
        float rotation;
        model::Pair expected;
    };
    // At 45 degrees each side of the box around a 200 by 100 picture is (200 + 100) * sqrt(0.5),
    // about 212.1.
    const float d = std::sqrt(0.5f) * 300.0f;
    const Case cases[] = {{0, {200, 100}}, {90, {100, 200}}, {180, {200, 100}}, {-90, {100, 200}}, {45, {d, d}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rotation);
        const model::Pair got = element_bounding_size(*gui, with_kind(model::ImageKind{"a", 200, 100}, 1, c.rotation));
        // A quarter turn's cosine is not exactly zero in floating point, hence a tolerance instead
        // of equality.
        EXPECT_NEAR(got[0], c.expected[0], 1e-3f);
        EXPECT_NEAR(got[1], c.expected[1], 1e-3f);
    }
}

TEST(FontForName, BuiltInNamesBeforeTheRegistry) {
    // Clean and Typewriter are registered on purpose: a lookup that asked the registry first would
    // answer them as named families and fail the first two cases. The lower case "registered face"
    // stays out, which shows that names match by exact case.
    fonts::FONT_REGISTRY->write([](fonts::FontNames& names) {
        names.insert("Registered Face");
        names.insert("Clean");
        names.insert("Typewriter");
    });
    struct Case {
        const char* name;
        FontFamily family;
    };
    const Case cases[] = {
        {"Typewriter", FontFamily::monospace()},
        {"Clean", FontFamily::proportional()},
        {"Registered Face", FontFamily::named("Registered Face")},
        {"registered face", FontFamily::proportional()},
        {"", FontFamily::proportional()},
        {"Never Installed", FontFamily::proportional()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const paint::FontId font = font_for_name(c.name, 37.0f);
        EXPECT_EQ(font.family, c.family);
        EXPECT_FLOAT_EQ(font.size, 37.0f);
    }
}

}  // namespace
}  // namespace ovrane::render

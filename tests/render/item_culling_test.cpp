// Items whose ink lies wholly outside the painter's clip are left out: what
// the clip shows stays the same pixel for pixel (an item left out would have
// inked none of its pixels), turned items, stroke widths, emphasis marks and
// placeholder messages included: each bound takes in the item's turn and
// its strokes' width, as items long and turned or large and thick show.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <cmath>
#include <string>
#include <vector>

#include "item_support.hpp"
#include "render/board_item.hpp"

namespace ovrane::render {
namespace {

using model::Emphasis;
using model::Exit;
using model::Motion;
using model::Reveal;
using paint::Rect;

struct CullCase {
    std::string name;
    model::Element element;
    float p = 1.0f;
    float e = 0.0f;
    float t = -1.0f;
    bool smooth = false;  // strokes without wobble: their width alone reaches past their points
};

model::Element text_item(std::string words, float size, std::string font = "") {
    model::Element e;
    e.kind = model::TextKind{std::move(words), size, std::move(font)};
    e.color = {30, 30, 30};
    e.draw_secs = 2.0f;
    return e;
}

// The one picture the tests have loaded (the others paint their placeholder,
// which stands upright whatever the item's turn).
constexpr const char* kLoadedPicture = "loaded.png";

// The item context of both tests: rough strokes, and the loaded picture a
// solid block. Each test frame is rasterised from the textures its own pass
// sets, so the picture is set again whenever it is looked up.
ItemPaintContext culling_context(const std::shared_ptr<paint::PaintContext>& gui) {
    ItemPaintContext ctx = testing::item_context(gui, Motion::Bouncy);
    ctx.rough = true;
    auto loaded = std::make_shared<std::vector<paint::TextureHandle>>();
    ctx.picture_lookup = [gui, loaded](std::string_view key) -> std::optional<paint::TextureHandle> {
        if (key != kLoadedPicture) return std::nullopt;
        const paint::ColorImage block = paint::ColorImage::filled(52, 6, paint::Color32::from_rgb(200, 30, 30));
        loaded->push_back(gui->load_texture("loaded", block, paint::TextureOptions::linear()));
        return loaded->back();
    };
    return ctx;
}

template <class F>
model::Element with(model::Element e, F&& change) {
    change(e);
    return e;
}

std::vector<CullCase> cull_cases() {
    const model::Card card{"stat", {{"value", "7"}}, true, ""};
    std::vector<CullCase> cases = {
        {"turned drawing in a ring", with(testing::drawing("Light bulb"), [](auto& e) {
             e.rotation = 30.0f;
             e.scale = 1.2f;
             e.emphasis = Emphasis::Circle;
         }), 1.0f, 0.0f, 3.0f},
        {"wiggling drawing", with(testing::drawing("Rocket"), [](auto& e) { e.emphasis = Emphasis::Wiggle; }), 1.0f,
         0.0f, 0.3f},
        {"floating drawing", with(testing::drawing("Tree"), [](auto& e) { e.emphasis = Emphasis::Float; }), 1.0f,
         0.0f, 0.7f},
        {"turned underlined text", with(text_item("Quick fox gyp", 70.0f), [](auto& e) {
             e.rotation = -20.0f;
             e.emphasis = Emphasis::Underline;
         }), 1.0f, 0.0f, 3.0f},
        {"highlighted lines", with(text_item("two\nlines \xC3\x85g", 60.0f), [](auto& e) {
             e.emphasis = Emphasis::Highlight;
         }), 1.0f, 0.0f, 2.0f},
        {"underlined lines", with(text_item("first line\nsecond", 50.0f), [](auto& e) {
             e.emphasis = Emphasis::Underline;
         }), 1.0f, 0.0f, 3.0f},
        {"pen text underlined", with(text_item("note gyp", 60.0f, "Handwriting (pen)"), [](auto& e) {
             e.emphasis = Emphasis::Underline;
             e.rotation = 12.0f;
         }), 1.0f, 0.0f, 3.0f},
        {"pen text in a ring", with(text_item("jumpy", 60.0f, "Handwriting (pen)"), [](auto& e) {
             e.emphasis = Emphasis::Circle;
         }), 1.0f, 0.0f, 3.0f},
        {"typing with a caret", with(text_item("Typed words", 60.0f), [](auto& e) {
             e.reveal = Reveal::Typewriter;
             e.rotation = 10.0f;
         }), 0.6f},
        {"words rising", with(text_item("words rise in", 60.0f), [](auto& e) { e.reveal = Reveal::WordByWord; }),
         0.5f},
        {"turned pulsing picture", with(testing::picture(300, 200), [](auto& e) {
             e.rotation = 25.0f;
             e.emphasis = Emphasis::Pulse;
         }), 1.0f, 0.0f, 1.0f},
        {"narrow card with its message", with(testing::picture(150, 120), [&](auto& e) {
             e.kind = model::WebKind{card, 150.0f, 120.0f, 30.0f, 30.0f};
         })},
        {"spinning in", with(testing::drawing("Gear"), [](auto& e) { e.reveal = Reveal::Spin; }), 0.7f},
        {"wiped in", with(testing::drawing("House"), [](auto& e) { e.reveal = Reveal::Wipe; }), 0.5f},
        {"erased", with(testing::drawing("Clock"), [](auto& e) { e.exit = Exit::Erase; }), 1.0f, 0.4f, 3.0f},
        {"sliding out", with(text_item("Leaving", 60.0f), [](auto& e) { e.exit = Exit::SlideOutRight; }), 1.0f, 0.2f,
         3.0f},
        // Long and thin, turned steeply and without a mark around them: the
        // turn alone takes their ink far past their upright box.
        {"steeply turned arrow", with(testing::drawing("Arrow"), [](auto& e) {
             e.rotation = 50.0f;
             e.scale = 1.6f;
         })},
        {"steeply turned line of text", with(text_item("a long line of words turned", 40.0f), [](auto& e) {
             e.rotation = 55.0f;
         })},
        {"steeply turned pen text", with(text_item("a long pen line turned", 44.0f, "Handwriting (pen)"),
                                         [](auto& e) { e.rotation = -50.0f; })},
        {"steeply turned wide picture", with(testing::picture(520, 60), [](auto& e) {
             e.kind = model::ImageKind{kLoadedPicture, 520.0f, 60.0f};
             e.rotation = 45.0f;
         })},
        // Large and smooth, so that their strokes are wide and nothing but
        // their width reaches past the points they are drawn through.
        {"large smooth drawing", with(testing::drawing("Light bulb"), [](auto& e) { e.scale = 3.5f; }), 1.0f, 0.0f,
         -1.0f, true},
        {"large smooth pen text", text_item("Big", 240.0f, "Handwriting (pen)"), 1.0f, 0.0f, -1.0f, true},
    };
    std::uint64_t id = 1;
    for (CullCase& c : cases) c.element.id = id++;
    return cases;
}

// Item centres near each edge of the window, inside and at growing distances
// outside, in screen points.
std::vector<paint::Pos2> centres_about(const Rect& window) {
    std::vector<paint::Pos2> centres;
    const paint::Pos2 mid = window.center();
    for (const float d : {-10.0f, 15.0f, 30.0f, 45.0f, 60.0f, 80.0f, 110.0f, 160.0f}) {
        centres.push_back({window.max.x + d, mid.y});
        centres.push_back({window.min.x - d, mid.y});
        centres.push_back({mid.x, window.max.y + d});
        centres.push_back({mid.x, window.min.y - d});
    }
    return centres;
}

TEST(ItemCulling, AnItemLeftOutWouldHavePaintedNothingInTheClip) {
    auto gui = testing::new_context();
    ItemPaintContext ctx = culling_context(gui);
    ctx.wobble_tick = 5;
    constexpr std::uint32_t W = 640;
    constexpr std::uint32_t H = 360;
    const BoardView view = testing::wide_view(float(W), float(H));
    const Rect window = Rect::from_min_max({200.0f, 110.0f}, {440.0f, 250.0f});
    const float s = view.pixel_scale();

    int culled = 0;
    int painted = 0;
    for (const CullCase& c : cull_cases()) {
        ctx.rough = !c.smooth;
        int culled_here = 0;
        for (const paint::Pos2 centre : centres_about(window)) {
            model::Element element = c.element;
            element.pos = {(centre.x - view.rect.center().x) / s, (centre.y - view.rect.center().y) / s};
            const auto draw = [&](paint::Painter& painter) {
                (void)draw_board_item(painter, ctx, view, element, false, c.p, c.e, c.t);
            };
            const auto draw_in_window = [&](paint::Painter& painter) {
                paint::Painter clipped = painter.with_clip_rect(window);
                draw(clipped);
            };
            if (!testing::record(*gui, draw_in_window, float(W), float(H)).empty()) {
                ++painted;
                continue;
            }
            // Left out: painted whole, it puts not one pixel in the window.
            ++culled_here;
            const testing::Frame whole = testing::render(*gui, draw, W, H);
            EXPECT_EQ(whole.count(1, int(window.min.x), int(window.min.y), int(window.max.x), int(window.max.y)), 0)
                << c.name << " centred at " << centre.x << ", " << centre.y;
        }
        // The bound is tight enough that a far item is left out.
        EXPECT_GT(culled_here, 0) << c.name;
        culled += culled_here;
    }
    EXPECT_GT(painted, 0);
    EXPECT_GT(culled, painted / 2);
}

// The bound holds everything an item paints, wherever its painting lands
// on a frame with room all round.
TEST(ItemCulling, TheInkBoundHoldsEveryPaintedPixel) {
    auto gui = testing::new_context();
    ItemPaintContext ctx = culling_context(gui);
    constexpr std::uint32_t W = 960;
    constexpr std::uint32_t H = 540;
    const BoardView view = testing::wide_view(float(W), float(H));
    for (const CullCase& c : cull_cases()) {
        ctx.rough = !c.smooth;
        const ItemPose pose = item_pose(*gui, ctx, view, c.element, false, c.p, c.e, c.t);
        const Rect bound = item_ink_bounds(*gui, ctx, view, c.element, pose, c.p);
        const auto draw = [&](paint::Painter& painter) {
            (void)draw_board_item(painter, ctx, view, c.element, false, c.p, c.e, c.t);
        };
        const testing::Frame frame = testing::render(*gui, draw, W, H);
        const Rect ink = frame.ink_bounds();
        ASSERT_FALSE(ink.is_empty()) << c.name;
        // Pixels are whole: a pixel partly inside the bound may be inked.
        EXPECT_GE(ink.min.x, std::floor(bound.min.x)) << c.name;
        EXPECT_GE(ink.min.y, std::floor(bound.min.y)) << c.name;
        EXPECT_LE(ink.max.x, std::ceil(bound.max.x)) << c.name;
        EXPECT_LE(ink.max.y, std::ceil(bound.max.y)) << c.name;
    }
}

}  // namespace
}  // namespace ovrane::render

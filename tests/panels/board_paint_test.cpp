// The board's painting kept between frames and the items left out as off the
// view: the window's pixels with the kept painting against a painting made
// anew, after every kind of edit, and the ink of items painted alone against
// the test that leaves them out.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "../app/editor_harness.hpp"
#include "app/history.hpp"
#include "model/new_element.hpp"
#include "paint/painter.hpp"
#include "panels/board_maths.hpp"
#include "panels/canvas.hpp"
#include "render/board_item.hpp"
#include "render/element_size.hpp"

namespace {

using namespace ovrane;

struct KeptBoard : test::EditorUnderTest {
    KeptBoard() {
        frame();
        frame(0.0f);
    }
    // The board's pixels after one more frame, its kept painting used as it
    // is. (Only the board: an edit also changes the window's title and the
    // undo button a frame later.)
    std::vector<std::uint8_t> kept() {
        frame(0.0f);
        return board_pixels();
    }
    // The board's pixels after a frame that paints it anew.
    std::vector<std::uint8_t> fresh() {
        app->kept_board.painted = false;
        frame(0.0f);
        return board_pixels();
    }
    std::vector<std::uint8_t> board_pixels() const {
        const std::vector<std::uint8_t> window = harness.rasterise();
        const auto width = static_cast<std::size_t>(harness.width);
        const paint::Rect& r = app->board_view->rect;
        std::vector<std::uint8_t> out;
        for (auto y = static_cast<std::size_t>(r.min.y); y < static_cast<std::size_t>(r.max.y); ++y) {
            const std::size_t row = (y * width + static_cast<std::size_t>(r.min.x)) * 4;
            out.insert(out.end(), window.begin() + std::ptrdiff_t(row),
                       window.begin() + std::ptrdiff_t(row + static_cast<std::size_t>(r.width()) * 4));
        }
        return out;
    }
    std::size_t text_item() const {
        for (std::size_t i = 0; i < app->project.elements.size(); ++i)
            if (std::holds_alternative<model::TextKind>(app->project.elements[i].kind)) return i;
        return 0;
    }
};

// How many bytes of two frames differ (0 for equal frames).
std::size_t differing(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
    if (a.size() != b.size()) return std::max(a.size(), b.size());
    std::size_t n = 0;
    for (std::size_t i = 0; i < a.size(); ++i) n += a[i] != b[i];
    return n;
}

TEST(KeptBoardPainting, UnchangedBoardShowsTheSamePixelsAsAFreshPainting) {
    KeptBoard b;
    b.app->selection = 1;
    const std::vector<std::uint8_t> painted = b.fresh();
    ASSERT_TRUE(b.app->kept_board.painted);
    // Kept twice over: the copy shown must not be used up by showing it.
    EXPECT_EQ(differing(b.kept(), painted), 0u);
    EXPECT_EQ(differing(b.kept(), painted), 0u);
}

TEST(KeptBoardPainting, EveryEditShowsAtOnce) {
    struct Case {
        std::string name;
        std::function<void(KeptBoard&)> edit;
    };
    const std::vector<Case> cases = {
        {"move an item", [](KeptBoard& b) { b.app->project.elements[1].pos[0] += 40.0f; }},
        {"recolour an item", [](KeptBoard& b) { b.app->project.elements[1].color = model::Rgb{20, 160, 60}; }},
        {"scale an item", [](KeptBoard& b) { b.app->project.elements[2].scale *= 1.5f; }},
        {"turn an item", [](KeptBoard& b) { b.app->project.elements[3].rotation = 30.0f; }},
        {"retype a text",
         [](KeptBoard& b) { std::get<model::TextKind>(b.app->project.elements[b.text_item()].kind).text = "Other"; }},
        {"change the paper", [](KeptBoard& b) { b.app->project.background = model::Rgb{250, 240, 200}; }},
        {"select an item", [](KeptBoard& b) { b.app->selection = 2; }},
        {"zoom the board", [](KeptBoard& b) { b.app->board_zoom *= 1.3f; }},
        {"pan the board", [](KeptBoard& b) { b.app->board_center[0] += 60.0f; }},
        {"add an item", [](KeptBoard& b) { app::insert_element(*b.app, model::DrawingKind{"House"}, model::Pair{0, 0}); }},
        {"remove an item", [](KeptBoard& b) { b.app->project.elements.pop_back(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KeptBoard b;
        const std::vector<std::uint8_t> before = b.kept();
        ASSERT_TRUE(b.app->kept_board.painted);
        c.edit(b);
        const std::vector<std::uint8_t> shown = b.kept();
        EXPECT_GT(differing(shown, before), 0u);
        // What the frame showed is what painting the edited board anew shows.
        EXPECT_EQ(differing(shown, b.fresh()), 0u);
    }
}

TEST(KeptBoardPainting, APicturePaintedAsAPlaceholderIsNotKept) {
    KeptBoard b;
    model::Element e = model::new_element(b.app->project, model::ImageKind{}, model::Pair{0, 0});
    e.kind = model::ImageKind{"/nonexistent/picture.png", 200.0f, 150.0f};
    b.app->project.elements.push_back(std::move(e));
    b.kept();
    EXPECT_FALSE(b.app->kept_board.painted);
    b.app->project.elements.pop_back();
    b.kept();
    EXPECT_TRUE(b.app->kept_board.painted);
}

// Paints one item alone, as the board does, and answers whether any of its
// ink (a vertex with some cover) lies inside `inside`.
bool ink_inside(paint::PaintContext& ctx, const render::BoardView& view, const model::Element& e,
                const paint::Rect& inside) {
    scene::SceneTextures textures;
    const std::shared_ptr<paint::PaintContext> shared(&ctx, [](paint::PaintContext*) {});
    model::Project project = model::default_project();
    const render::ItemPaintContext item_ctx = panels::finished_item_context(textures, shared, project);
    paint::RawInput in;
    in.screen_rect = paint::Rect::from_min_size({-4000.0f, -4000.0f}, {8000.0f, 8000.0f});
    const paint::FullOutput out = ctx.run(in, [&](paint::PaintContext& c) {
        paint::Painter painter(c, paint::LayerId::background(), in.screen_rect);
        render::draw_board_item(painter, item_ctx, view, e, false, 1.0f, 0.0f, -1.0f);
    });
    for (const paint::ClippedPrimitive& p : ctx.tessellate(out.shapes, 1.0f))
        if (const auto* mesh = std::get_if<paint::Mesh>(&p.primitive))
            for (const paint::Vertex& v : mesh->vertices)
                if (v.color.a > 0 && inside.contains(v.pos)) return true;
    return false;
}

TEST(BoardCulling, AnItemLeftOutHasNoInkInTheView) {
    const std::shared_ptr<paint::PaintContext> ctx = paint::PaintContext::create();
    const render::BoardView view{paint::Rect::from_min_size({200.0f, 100.0f}, {600.0f, 400.0f}), {0.0f, 0.0f}, 1.0f,
                                 1920.0f};
    const float s = view.pixel_scale();
    model::Project project = model::default_project();
    std::vector<model::Element> items;
    for (const model::Emphasis emphasis : {model::Emphasis::None, model::Emphasis::Circle, model::Emphasis::Highlight,
                                           model::Emphasis::Underline}) {
        model::Element drawing = model::new_element(project, model::DrawingKind{"Rocket"}, {0.0f, 0.0f});
        drawing.emphasis = emphasis;
        drawing.rotation = 40.0f;
        items.push_back(drawing);
        model::Element text =
            model::new_element(project, model::TextKind{"Wide words\nand more", 60.0f, "Clean"}, {0.0f, 0.0f});
        text.emphasis = emphasis;
        items.push_back(text);
    }
    int left_out = 0;
    for (model::Element& e : items) {
        const model::Pair size = render::element_size(*ctx, e);
        // Slide the item out across the view's right and bottom edges.
        for (float step = 0.0f; step < 40.0f; step += 1.0f) {
            e.pos = {view.rect.width() / 2.0f / s + step * 25.0f, view.rect.height() / 2.0f / s + step * 10.0f};
            if (panels::item_may_show(view, s, e.pos, size)) continue;
            ++left_out;
            EXPECT_FALSE(ink_inside(*ctx, view, e, view.rect)) << e.pos[0] << "," << e.pos[1];
        }
    }
    // The test leaves items out at all once they are far enough.
    EXPECT_GT(left_out, 0);
    EXPECT_TRUE(panels::item_may_show(view, s, {0.0f, 0.0f}, {100.0f, 100.0f}));
}

}  // namespace

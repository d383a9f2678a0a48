// A card template button in the left panel adds a card that the real browser
// renders; the card then takes its height and frames from the rendered record
// without an undo step of its own.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "app/editor_harness.hpp"
#include "web/card_store.hpp"

namespace ovrane::panels {
namespace {

TEST(DrawingPanelCards, AChartCardRendersAndFollowsItsFrames) {
    test::EditorUnderTest editor;
    app::EditorApp& a = *editor.app;
    a.selection = 4;
    editor.frame();
    ASSERT_TRUE(editor.click("Cards"));
    ASSERT_TRUE(editor.click("📊 Chart"));
    ASSERT_EQ(a.project.elements.size(), 6u);
    ASSERT_EQ(a.selection, std::optional<std::size_t>(5));
    const std::size_t steps = a.undo_stack.size();
    EXPECT_EQ(steps, 1u) << "the new card is one undo step";
    const auto card = [&] { return std::get<model::WebKind>(a.project.elements[5].kind); };
    EXPECT_FLOAT_EQ(card().w, 1100.0f);
    EXPECT_EQ(card().frames, -1.0f);

    // The render thread asks for a repaint when the card is done.
    std::mutex m;
    std::condition_variable woken;
    int repaints = 0;
    a.gui->set_repaint_callback([&] {
        std::lock_guard lock(m);
        ++repaints;
        woken.notify_all();
    });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(3);
    while (std::chrono::steady_clock::now() < deadline) {
        int seen = 0;
        {
            std::lock_guard lock(m);
            seen = repaints;
        }
        editor.frame();
        if (card().frames >= 0.0f) break;
        std::unique_lock lock(m);
        woken.wait_until(lock, deadline, [&] { return repaints != seen; });
    }
    a.gui->set_repaint_callback({});
    const auto request = web::make_card_request(a.project.elements[5].id, a.project.elements[5].kind,
                                                a.project.elements[5].color);
    ASSERT_TRUE(request);
    const auto state = web::card_state(request->key);
    ASSERT_TRUE(state);
    const auto* ready = std::get_if<web::Ready>(&*state);
    ASSERT_NE(ready, nullptr) << "the card did not render";
    EXPECT_EQ(card().h, ready->baked.h);
    EXPECT_EQ(card().frames, float(ready->baked.frames));
    EXPECT_GT(card().frames, 0.0f) << "a chart animates";
    editor.frame();
    EXPECT_EQ(a.undo_stack.size(), steps) << "the rendered facts are no step of their own";
}

}  // namespace
}  // namespace ovrane::panels

// Export preparation with the real headless browser: card frames rendered
// into a copy of the project.
#include <gtest/gtest.h>

#include "export/export_fixtures.hpp"
#include "export/export_support.hpp"
#include "export/prepare.hpp"
#include "web/browser.hpp"
#include "web/card_render.hpp"
#include "web/card_store.hpp"

namespace ovrane::exporting {
namespace {

using namespace ovrane::export_testing;

// Renders a fading card through the real browser, then compares the copy's size, frame count and
// rate with what the card store recorded under the same key.
TEST(RenderProjectCards, CardsGetTheirMeasuredSizeAndFramesInTheCopyOnly) {
    // Forgets an earlier search so that the lookup below starts afresh.
    web::FOUND_BROWSER.reset();
    if (!web::find_browser()) GTEST_SKIP() << "no Chromium-family browser installed";
    model::Card card;
    card.template_key = "html";
    card.fields["html"] = "<p class=\"a\" style=\"--anim:fade;--dur:.3s;font-size:40px\">Fading in</p>";
    card.animate = true;
    const model::Project p = card_project(card);
    auto copy = render_project_cards(p);
    // Closed before the first assertion, so a failing check can't leave the engine running.
    web::close_card_engine();
    ASSERT_TRUE(copy) << copy.error();
    const auto& web = std::get<model::WebKind>(copy->elements[1].kind);
    // The request is rebuilt from the given project's card, element 2 at index 1, because its key
    // is what finds the baked result in the store.
    const auto request = web::make_card_request(2, p.elements[1].kind, p.elements[1].color);
    ASSERT_TRUE(request);
    const auto state = web::card_state(request->key);
    ASSERT_TRUE(state && std::holds_alternative<web::Ready>(*state));
    const web::Baked& baked = std::get<web::Ready>(*state).baked;
    EXPECT_EQ(web.h, baked.h);
    EXPECT_GT(web.h, 10.0f);
    EXPECT_EQ(web.frames, float(baked.frames));
    // A 0.3 s fade needs more than one picture; a single frame would mean the card was baked as a
    // still.
    EXPECT_GT(web.frames, 1.0f);
    EXPECT_EQ(web.fps, baked.fps);
    EXPECT_TRUE(fs::exists(web::card_frame_path(request->key, 0)));
    // The given project keeps its own values.
    EXPECT_EQ(std::get<model::WebKind>(p.elements[1].kind).h, 1.0f);
    EXPECT_EQ(std::get<model::WebKind>(p.elements[1].kind).frames, 0.0f);
}

}  // namespace
}  // namespace ovrane::exporting

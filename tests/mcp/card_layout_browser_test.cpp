// The big-number snippet added by the agent tool to tall and square videos,
// its card measured by the real headless browser: the card is placed at the
// height it renders at, so the line under it stays clear of it, and that
// height is what the export's card pass measures when it renders the card's
// frames afresh.
#include <gtest/gtest.h>

#include <string>
#include <system_error>
#include <variant>

#include "export/prepare.hpp"
#include "mcp/item_arguments.hpp"
#include "mcp/mcp_tools_support.hpp"
#include "model/camera.hpp"
#include "web/browser.hpp"
#include "web/card_render.hpp"
#include "web/card_store.hpp"

namespace ovrane::mcp::testing {
namespace {

// Forgets every rendered card, in the cache and in this process.
void forget_rendered_cards() {
    web::CARD_STORE.with([](web::CardStore& store) { store = web::CardStore{}; });
    std::error_code ignored;
    fs::remove_all(web::card_cache_dir(), ignored);
}

class CardLayoutWithBrowser : public SessionTest {
protected:
    void SetUp() override {
        SessionTest::SetUp();
        web::FOUND_BROWSER.reset();
        if (!web::find_browser()) GTEST_SKIP() << "no Chromium-family browser installed";
        forget_rendered_cards();
    }
    void TearDown() override {
        web::close_card_engine();
        web::FOUND_BROWSER.reset();
    }
};

// Builds the big-number snippet into a fresh project of `shape` and checks
// that the line under the card starts below its rendered bottom; answers the
// card's height.
float card_height_in(McpSession& session, model::VideoShape shape, const std::string& what) {
    session.project = model::default_project();
    session.project.shape = shape;
    EXPECT_TRUE(call_tool(session, "add_snippet", args(R"({"snippet": "big_number"})")).has_value()) << what;
    EXPECT_EQ(session.project.elements.size(), 2u) << what;
    if (session.project.elements.size() != 2) return 0.0f;
    const model::Element& card_item = session.project.elements[0];
    const model::Element& line = session.project.elements[1];
    EXPECT_TRUE(std::holds_alternative<model::TextKind>(line.kind)) << what;
    const auto* card = std::get_if<model::WebKind>(&card_item.kind);
    EXPECT_TRUE(card) << what;
    if (!card) return 0.0f;
    EXPECT_FLOAT_EQ(card->w, 560.0f) << what;
    // Not the estimate of a card never measured.
    EXPECT_NE(card->h, 0.7f * 560.0f) << what;
    const model::ElementSizeFn measure = item_measurer();
    EXPECT_GE(model::element_rect(line, measure).min_y, model::element_rect(card_item, measure).max_y)
        << what << ": the line starts inside the card";
    return card->h;
}

TEST_F(CardLayoutWithBrowser, TheLineUnderABigNumberClearsItsRenderedCard) {
    // Measured without the card's frames.
    const float tall = card_height_in(session, model::VideoShape::Tall, "tall");

    // The export renders the card's frames from nothing and stores the height
    // it measures: the same.
    forget_rendered_cards();
    auto carded = exporting::render_project_cards(session.project);
    ASSERT_TRUE(carded) << carded.error();
    EXPECT_FLOAT_EQ(std::get<model::WebKind>(carded->elements[0].kind).h, tall);

    // The same card in a square video is 560 wide too: its height now comes
    // from the frames the export left in the cache.
    EXPECT_FLOAT_EQ(card_height_in(session, model::VideoShape::Square, "square"), tall);
}

}  // namespace
}  // namespace ovrane::mcp::testing

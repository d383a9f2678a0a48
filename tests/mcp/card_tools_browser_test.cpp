// The card tools with a real headless browser: the engine is installed by
// install_card_engine from a fixture archive (a fake curl serves it; there is
// no internet here) whose shell runs the headless browser this computer has.
// Then cards are rendered, fitted and previewed.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "mcp/card_tools.hpp"
#include "mcp/mcp_tools_support.hpp"
#include "web/browser.hpp"
#include "web/card_render.hpp"
#include "web/card_store.hpp"
#include "web/web_test_support.hpp"

namespace ovrane::mcp::testing {
namespace {

using web::testing::ScopedEnv;
using web::testing::write_script;

class CardToolsWithBrowser : public SessionTest {
protected:
    void SetUp() override {
        SessionTest::SetUp();
        const fs::path bin = dir / "fake-bin";
        const std::string url = "https://downloads.example/linux64/chrome-headless-shell-linux64.zip";
        test_support::spit(dir / "list.json", R"({"channels":{"Stable":{"downloads":{"chrome-headless-shell":[)"
                                              R"({"platform":"linux64","url":")" + url + R"("}]}}}})");
        const fs::path archive = mcp_fixture("card-engine-running-installed-shell.zip");
        write_script(bin / "curl", "# Fake curl: serves the version list and the fixture archive.\n"
                                   "case \"$*\" in *versions*) exec /bin/cat '" + (dir / "list.json").string() +
                                       "';; esac\n"
                                       "while [ $# -gt 0 ]; do if [ \"$1\" = -o ]; then out=$2; fi; shift; done\n"
                                       "exec /bin/cp '" + archive.string() + "' \"$out\"\n");
        path_.emplace("PATH", bin.string() + ":/usr/bin:/bin");
        browser_.emplace("OVRANE_BROWSER", std::nullopt);
        web::FOUND_BROWSER.reset();
    }
    void TearDown() override {
        web::close_card_engine();
        web::FOUND_BROWSER.reset();
    }

    const model::Element& item(std::size_t index) const { return session.project.elements.at(index); }

    // The cached frame `index` of the card item's rendering.
    std::string frame_bytes(std::size_t item_index, std::uint32_t index) const {
        const model::Element& e = item(item_index);
        const auto request = web::make_card_request(e.id, e.kind, e.color);
        return test_support::slurp(web::card_frame_path(request->key, index));
    }

    std::optional<ScopedEnv> path_, browser_;
};

TEST_F(CardToolsWithBrowser, CardsRenderFitTheirEntranceAndPreviewByTime) {
    ASSERT_EQ(ok(call_tool(session, "install_card_engine", json::object())), (json{{"engine", "Ovrane's card engine"}}));

    // A short fade: animated, so shown at once for as long as it plays (at least half a second).
    const char* fading = R"({"html": "<p class=\"a\" style=\"--anim:fade;--dur:.3s;font-size:40px\">Fading in</p>",
                             "width": 600})";
    json added = ok(call_tool(session, "add_html", args(fading)));
    ASSERT_TRUE(added.contains("card")) << added.dump();
    const json facts = added["card"];
    EXPECT_EQ(facts["animated"], true);
    EXPECT_EQ(facts["width"], 600.0);
    EXPECT_GT(facts["height"].get<double>(), 20.0);
    EXPECT_NEAR(facts["animation_secs"].get<double>(), 0.3, 0.05);
    const std::uint32_t frames = facts["frames"];
    EXPECT_GT(frames, 2u);
    EXPECT_EQ(item(0).reveal, model::Reveal::Instant);
    EXPECT_EQ(item(0).draw_secs, 0.5f);
    expect_file_holds_session();

    // The same card again with an explicit entrance: it wins over the fit.
    json wiped = args(fading);
    wiped["reveal"] = "wipe";
    added = ok(call_tool(session, "add_html", wiped));
    EXPECT_EQ(added["card"], facts);
    EXPECT_EQ(item(1).reveal, model::Reveal::Wipe);

    // A card without motion is a still, wiped in, with its own draw time kept.
    added = ok(call_tool(session, "add_html", args(R"({"html": "<h1>Still</h1>", "draw_secs": 1.25})")));
    EXPECT_EQ(added["card"]["animated"], false);
    EXPECT_EQ(added["card"]["frames"], 0);
    EXPECT_EQ(added["card"]["animation_secs"], 0.0);
    EXPECT_EQ(item(2).reveal, model::Reveal::Wipe);
    EXPECT_EQ(item(2).draw_secs, 1.25f);

    // Unless the call chose to show it at once.
    ok(call_tool(session, "add_html", args(R"({"html": "<h1>Still</h1>", "reveal": "instant"})")));
    EXPECT_EQ(item(3).reveal, model::Reveal::Instant);

    // A rendering that measures the same leaves a chosen entrance alone.
    ok(call_tool(session, "update_element", args(R"({"index": 2, "reveal": "instant"})")));
    const json updated = ok(call_tool(session, "update_card", args(R"({"index": 2, "scale": 1.5})")));
    EXPECT_EQ(updated["card"], added["card"]);
    EXPECT_EQ(updated["notes"], json::array());
    // Named as get_project names the item it updated.
    EXPECT_EQ(updated["item"]["type"], "card");
    EXPECT_EQ(updated["item"], ok(call_tool(session, "get_project", json::object()))["items"][2]["item"]);
    EXPECT_EQ(item(2).reveal, model::Reveal::Instant);
    expect_file_holds_session();
    // A change the call made shows in the item it names: the card as written.
    const json widened = ok(call_tool(session, "update_card", args(R"({"index": 2, "width": 640})")));
    EXPECT_EQ(widened["item"]["width"], 640.0);
    EXPECT_EQ(widened["item"], ok(call_tool(session, "get_project", json::object()))["items"][2]["item"]);
    expect_file_holds_session();

    struct Preview {
        const char* arguments;
        std::size_t item;
        std::uint32_t frame;
    };
    const std::string out = (dir / "pictures" / "card.png").string();
    const Preview previews[] = {
        {R"({"index": 0})", 0, frames - 1},             // the finished look
        {R"({"index": 0, "time": 0})", 0, 0},
        {R"({"index": 0, "time": 0.1})", 0, 2},         // frame floor(0.1 x 25)
        {R"({"index": 0, "time": 99})", 0, frames - 1},
        {R"({"index": 2, "time": 3})", 2, 0},           // a still has one picture
    };
    for (const Preview& p : previews) {
        SCOPED_TRACE(p.arguments);
        json arguments = args(p.arguments);
        arguments["out"] = out;
        EXPECT_EQ(ok(call_tool(session, "preview_card", arguments)), (json{{"picture", out}}));
        EXPECT_EQ(test_support::slurp(out), frame_bytes(p.item, p.frame));
    }
    // The fade really moves: its first and last pictures differ.
    EXPECT_NE(frame_bytes(0, 0), frame_bytes(0, frames - 1));
}

}  // namespace
}  // namespace ovrane::mcp::testing

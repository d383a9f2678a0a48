// The inspector with a real browser and a real window: a card's render
// status once Chromium has drawn it, and a screenshot under Xvfb with a text
// item selected, kept in the build folder for a person to look at.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <string>

#include <fmt/format.h>

#include "../cli/entry_support.hpp"
#include "app/editor_harness.hpp"
#include "app/history.hpp"
#include "model/card_templates.hpp"
#include "model/project_file.hpp"
#include "support/test_files.hpp"
#include "web/browser.hpp"
#include "web/card_store.hpp"
#include "windows/png_read.hpp"

namespace {

using namespace ovrane;
namespace fs = std::filesystem;

const gui::WidgetRecord* label_starting(const gui::Harness& harness, std::string_view prefix) {
    for (const gui::WidgetRecord& w : harness.ui.widgets)
        if (w.label.starts_with(prefix)) return &w;
    return nullptr;
}

TEST(InspectorCard, ShowsReadyOnceTheCardIsRendered) {
    if (!web::find_browser()) GTEST_SKIP() << "no Chromium-family browser installed";
    test::EditorUnderTest editor;
    app::EditorApp& app = *editor.app;
    model::WebKind web;
    web.card = *model::new_card_from_template("stat");
    web.card.fields["value"] = "73%";
    web.card.fields["label"] = "of inspectors agree";
    // Narrow enough that its frames need no reduction for painting in
    // stages (the system's stb resizer aborts on some reduction ratios).
    web.w = 600.0f;
    app::insert_element(app, web, model::Pair{0, 0});
    const std::size_t index = *app.selection;
    editor.frame();
    ASSERT_TRUE(editor.click("Content"));

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(3);
    const gui::WidgetRecord* ready = nullptr;
    while (!(ready = label_starting(editor.harness, "Ready · ")) && std::chrono::steady_clock::now() < deadline)
        editor.frame();
    ASSERT_TRUE(ready) << "the card never rendered";
    const model::Element& item = app.project.elements[index];
    const auto state = web::card_state(web::make_card_request(item.id, item.kind, item.color)->key);
    ASSERT_TRUE(state && std::holds_alternative<web::Ready>(*state));
    const web::Baked& baked = std::get<web::Ready>(*state).baked;
    ASSERT_GT(baked.frames, 0u) << "an animated card";
    EXPECT_EQ(ready->label, fmt::format("Ready · animates for {:.1f} s", baked.secs));
    EXPECT_FALSE(label_starting(editor.harness, "Drawing the card…"));
    // The facts the render filled in made no undo step of their own.
    editor.frame();
    EXPECT_EQ(std::get<model::WebKind>(item.kind).frames, float(baked.frames));
    const std::size_t steps = app.undo_stack.size();
    editor.frame();
    EXPECT_EQ(app.undo_stack.size(), steps);
}

TEST(InspectorWindow, ScreenshotWithATextItemSelected) {
    test::TempFolder temp;
    model::Project p = app::starter_project();
    std::swap(p.elements[0], p.elements[1]);  // the screenshot run selects the second item
    const fs::path project = temp.path / "text.strovel";
    test_support::spit(project, model::write_project_pretty(p));
    const fs::path shot = fs::path(OVRANE_BINARY_DIR) / "inspector_text_item.png";
    platform::Command command;
    command.program = "xvfb-run";
    command.args = {"-a", "-s", "-screen 0 1600x1000x24", test::ovrane_binary().string(), project.string(),
                    "--screenshot", shot.string()};
    auto run = platform::run(command, platform::RunOptions{.input = std::nullopt, .timeout = std::chrono::minutes(3)});
    ASSERT_TRUE(run) << run.error();
    ASSERT_TRUE(run->success()) << run->err;

    const test::RgbaPicture picture = test::read_png_rgba(test_support::slurp(shot));
    ASSERT_EQ(picture.width, 1360u);
    const auto rgb = [&](std::uint32_t x, std::uint32_t y) {
        const std::uint8_t* px = picture.at(x, y);
        return std::array<int, 3>{px[0], px[1], px[2]};
    };
    const auto near = [](std::array<int, 3> a, std::array<int, 3> b, int tolerance) {
        for (int i = 0; i < 3; ++i)
            if (std::abs(a[i] - b[i]) > tolerance) return false;
        return true;
    };
    // The header's orange disc at the panel's top left (the panel starts
    // 272 points from the right edge, its margin is 12 points).
    std::uint32_t disc = 0;
    for (std::uint32_t y = 58; y < 82; ++y)
        for (std::uint32_t x = 1100; x < 1124; ++x) disc += near(rgb(x, y), {232, 112, 46}, 12);
    EXPECT_GT(disc, 250u) << "the play-order disc";
    // Five closed section rows, each with its line along the bottom edge.
    // (Sampled between the titles and the summaries, at three points along
    // the row so that the anti-aliased edge of a letter below the sections
    // is not taken for a line; a line may spread over two pixel rows.)
    const auto on_line = [&](std::uint32_t y) {
        return near(rgb(1230, y), {222, 222, 222}, 16) && near(rgb(1240, y), {222, 222, 222}, 16) &&
               near(rgb(1250, y), {222, 222, 222}, 16);
    };
    std::uint32_t lines = 0;
    for (std::uint32_t y = 82; y < 400; ++y) lines += on_line(y) && !on_line(y - 1);
    EXPECT_EQ(lines, 5u) << "Content, Animation, Camera, Voice-over, Order";
}

}  // namespace

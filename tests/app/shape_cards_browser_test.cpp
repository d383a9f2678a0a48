// The watch screen showing a wide project tall, with the real card browser: a
// compare card too small to read there is laid out at the narrow cards' width
// in the background, from a copy, and the watch copy takes it once it is
// rendered; picking wide again or changing the project meanwhile stops that
// work, and a stopped worker starts no browser.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "app/editor_harness.hpp"
#include "app/shape_cards.hpp"
#include "export/prepare.hpp"
#include "model/card_height.hpp"
#include "model/card_templates.hpp"
#include "model/new_element.hpp"
#include "model/project_file.hpp"
#include "panels/watch.hpp"
#include "support/test_files.hpp"
#include "web/browser.hpp"
#include "web/card_render.hpp"
#include "web/card_store.hpp"
#include "web/engine.hpp"

namespace ovrane::app {
namespace {

namespace fs = std::filesystem;

// A wide project of a title and a compare card whose frames are rendered
// (as a project the user worked on has them), saved in a folder of its own.
// No browser runs once it is made. Each test's card has a heading of its
// own, so that no card laid out by a test before it is in the card cache.
struct CardProject {
    fs::path folder = test_support::scratch_dir("shape-cards");
    fs::path file = folder / "compare.strovel";
    std::string bytes;

    explicit CardProject(const std::string& heading) {
        model::Project p = starter_project();
        p.elements.resize(1);
        model::Card card = *model::new_card_from_template("compare");
        card.fields["left_title"] = heading;
        // One frame to capture: the layout is what matters here, not motion.
        card.animate = false;
        model::Element e = model::new_element(p, model::WebKind{card, 1200.0f, 600.0f, -1.0f, 25.0f}, {0.0f, 120.0f});
        p.elements.push_back(std::move(e));
        auto carded = exporting::render_project_cards(p);
        web::close_card_engine();
        if (!carded) throw std::runtime_error(carded.error());
        bytes = model::write_project_pretty(*carded);
        test_support::spit(file, bytes);
    }
};

// The editor on that file, on the watch screen, paused at the start.
struct Watching : test::WakingEditor {
    explicit Watching(const CardProject& project)
        : test::WakingEditor({.project_path = project.file.string(), .preview_at = 0.0f}) {
        frame();
    }
    ~Watching() { stop_shape_cards(*app); }

    // The shape button's click lands after the frame's watch copy is made:
    // one more frame shows its effect.
    void pick(std::string_view shape) {
        ASSERT_TRUE(click(shape)) << shape;
        frame();
    }

    const model::Element& shown_card() const { return panels::shown_project(*app).elements.at(1); }
    float shown_card_width() const { return std::get<model::WebKind>(shown_card().kind).w; }
    bool note_shown() const { return harness.find("Laying out the cards for tall…") != nullptr; }
};

bool browser_running() {
    return web::CARD_ENGINE.with([](std::optional<web::CardEngine>& slot) { return slot.has_value(); }).value_or(false);
}

// The card's key at the narrow cards' width.
std::string narrow_key(const model::Element& card) {
    model::Kind kind = card.kind;
    std::get<model::WebKind>(kind).w = model::NARROW_CARD_WIDTH;
    return web::make_card_request(card.id, kind, card.color)->key;
}

TEST(ShapeCards, WatchingTallLaysTheWideCardOutNarrowFromACopy) {
    if (!web::find_browser()) GTEST_SKIP() << "no Chromium-family browser installed";
    const CardProject project("Watched tall");
    Watching editor(project);
    EditorApp& a = *editor.app;
    const model::Project before = model::clone_project(a.project);
    const std::size_t steps = a.undo_stack.size();

    editor.pick("Tall 9:16");
    // At once: the watch copy shows the card as it is, and says the cards
    // are being laid out.
    ASSERT_TRUE(a.watch_copy);
    EXPECT_EQ(a.watch_copy->shape, model::VideoShape::Tall);
    EXPECT_FLOAT_EQ(editor.shown_card_width(), 1200.0f);
    EXPECT_EQ(cards_being_laid_out(a), model::VideoShape::Tall);
    EXPECT_TRUE(editor.note_shown());

    ASSERT_TRUE(editor.frames_until([&] { return !shape_cards_pending(a); })) << "the cards were never laid out";
    editor.frame();
    ASSERT_TRUE(a.watch_copy);
    EXPECT_EQ(panels::shown_project(a).shape, model::VideoShape::Tall);
    const model::Element& card = editor.shown_card();
    const auto& web = std::get<model::WebKind>(card.kind);
    EXPECT_FLOAT_EQ(web.w, model::NARROW_CARD_WIDTH);
    // Its height is the one its rendered page has at that width.
    const std::string key = narrow_key(card);
    const std::optional<web::Baked> baked = web::read_card_cache(key);
    ASSERT_TRUE(baked) << "the narrow card's frames were not rendered";
    EXPECT_EQ(web.h, baked->h);
    EXPECT_GT(web.h, 600.0f) << "a narrower page is taller";
    EXPECT_TRUE(fs::exists(web::card_frame_path(key, 0)));
    EXPECT_TRUE(a.textures.pictures.contains(key)) << "the narrow card's look is loaded for painting";
    EXPECT_FALSE(editor.note_shown());

    // The project, its history and its folder are as they were.
    EXPECT_TRUE(model::projects_equal(a.project, before));
    EXPECT_EQ(a.undo_stack.size(), steps);
    EXPECT_FALSE(a.unsaved);
    EXPECT_EQ(test_support::slurp(project.file), project.bytes);
    EXPECT_EQ(test_support::files_in(project.folder), std::vector<fs::path>{project.file});
}

TEST(ShapeCards, PickingWideAgainStopsTheWorkAndNoBrowserIsLeft) {
    if (!web::find_browser()) GTEST_SKIP() << "no Chromium-family browser installed";
    const CardProject project("Picked wide again");
    Watching editor(project);
    EditorApp& a = *editor.app;
    ASSERT_FALSE(browser_running());

    // While the test holds the card engine, a worker cannot measure or
    // render; the window goes on drawing frames all the same.
    web::CARD_ENGINE.with([&](std::optional<web::CardEngine>&) {
        editor.pick("Tall 9:16");
        ASSERT_TRUE(a.shape_cards);
        const std::shared_ptr<std::atomic<bool>> stop = a.shape_cards->stop;
        editor.pick("Wide 16:9");
        EXPECT_TRUE(stop->load()) << "the work was not asked to stop";
        EXPECT_FALSE(cards_being_laid_out(a));
        EXPECT_FALSE(editor.note_shown());
        EXPECT_EQ(&panels::shown_project(a), &a.project);
    });
    ASSERT_TRUE(editor.frames_until([&] { return !a.shape_cards; })) << "the stopped worker never ended";
    EXPECT_FALSE(browser_running()) << "a stopped worker started a browser";
    const model::Element& card = a.project.elements.at(1);
    EXPECT_FALSE(web::read_card_cache(narrow_key(card)));
    EXPECT_FALSE(web::card_state(narrow_key(card)));
    // The wide card still shows as drawn.
    const auto wide = web::card_state(web::make_card_request(card.id, card.kind, card.color)->key);
    ASSERT_TRUE(wide);
    EXPECT_TRUE(std::holds_alternative<web::Ready>(*wide));
}

TEST(ShapeCards, AProjectChangedMeanwhileIsLaidOutAgain) {
    if (!web::find_browser()) GTEST_SKIP() << "no Chromium-family browser installed";
    const CardProject project("Changed meanwhile");
    Watching editor(project);
    EditorApp& a = *editor.app;

    web::CARD_ENGINE.with([&](std::optional<web::CardEngine>&) {
        editor.pick("Tall 9:16");
        ASSERT_TRUE(a.shape_cards);
        const std::shared_ptr<std::atomic<bool>> stop = a.shape_cards->stop;
        // Another door's change taken in while the work runs.
        a.project.title = "Taken over";
        editor.frame();
        EXPECT_TRUE(stop->load()) << "work on the old project was not asked to stop";
        ASSERT_TRUE(a.watch_copy);
        EXPECT_EQ(a.watch_copy->title, "Taken over") << "the watch copy kept the old project";
    });
    ASSERT_TRUE(editor.frames_until([&] { return a.shape_cards && !shape_cards_pending(a); }));
    editor.frame();
    ASSERT_TRUE(a.watch_copy);
    EXPECT_EQ(a.watch_copy->title, "Taken over");
    EXPECT_FLOAT_EQ(editor.shown_card_width(), model::NARROW_CARD_WIDTH);
}

}  // namespace
}  // namespace ovrane::app

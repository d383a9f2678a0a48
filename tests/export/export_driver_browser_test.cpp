// Whole exports that need the real headless browser: a board with a card.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include <sched.h>

#include <fmt/format.h>

#include "export/export_driver.hpp"
#include "export/export_fixtures.hpp"
#include "export/export_support.hpp"
#include "export/prepare.hpp"
#include "model/timing.hpp"
#include "reframe/reframe.hpp"
#include "web/browser.hpp"
#include "web/card_render.hpp"

namespace ovrane::exporting {
namespace {

using namespace ovrane::export_testing;

// Two seconds and a half: a title typed, then the camera swoops down and in
// on a card fading in (the title grows on screen from frame to frame, so
// every painter meets its letters at sizes of its own), and a rocket slides
// in fast. The swoop and the slide are painted with motion blur.
model::Project card_swoop() {
    model::Project p = model::default_project();
    p.background = {250, 248, 240};
    p.zoom_out_at_end = false;
    p.end_hold_secs = 0.2f;
    p.hand_look = model::HandLook::Classic;
    auto title = board_item(1, model::TextKind{"Ideas take shape", 80.0f, "Clean"}, {0.0f, -220.0f},
                            model::Reveal::Typewriter, 0.0f, 0.4f, 0.1f);
    title.camera = model::Camera{{0.0f, 0.0f}, 1.0f};
    model::Card card;
    card.template_key = "html";
    card.fields["html"] = "<p class=\"a\" style=\"--anim:fade;--dur:.3s;font-size:40px\">Cards fade in</p>";
    card.animate = true;
    model::WebKind web;
    web.card = std::move(card);
    web.w = 600.0f;
    web.h = 1.0f;
    auto card_item = board_item(2, web, {0.0f, 60.0f}, model::Reveal::Instant, 0.5f, 0.4f, 0.2f);
    card_item.color = {30, 30, 60};
    card_item.camera = model::Camera{{0.0f, -80.0f}, 1.7f};
    auto rocket =
        board_item(3, model::DrawingKind{"Rocket"}, {380.0f, 60.0f}, model::Reveal::FromRight, 0.0f, 0.3f, 0.1f);
    rocket.camera = card_item.camera;
    auto words = board_item(4, model::TextKind{"lift off", 60.0f, "Clean"}, {380.0f, -60.0f}, model::Reveal::Draw,
                            0.0f, 0.4f, 0.2f);
    words.camera = card_item.camera;
    p.elements = {title, card_item, rocket, words};
    p.next_id = 5;
    return p;
}

// Indices of the frames that differ between two exports of the same length.
std::vector<std::size_t> differing_frames(const std::vector<std::vector<std::uint8_t>>& a,
                                          const std::vector<std::vector<std::uint8_t>>& b) {
    std::vector<std::size_t> differing;
    for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i)
        if (a[i] != b[i]) differing.push_back(i);
    return differing;
}

// Painted on one, two or three processors (two or three painters side by
// side, each with its own glyph atlas, card frames and caches) or on all of
// them, every frame comes out the same and in the same order.
TEST(ExportWithCards, FramesAreTheSameOnFewProcessorsAsOnAll) {
    web::FOUND_BROWSER.reset();
    if (!web::find_browser()) GTEST_SKIP() << "no Chromium-family browser installed";
    use_built_vector_engine();
    const model::Project p = card_swoop();

    // The board is what it claims to be: the card gets frames, and some
    // frames are the mean of several paintings.
    {
        auto carded = render_project_cards(p);
        ASSERT_TRUE(carded) << carded.error();
        const auto& web = std::get<model::WebKind>(carded->elements[1].kind);
        EXPECT_GT(web.frames, 1.0f);
        const model::Project timed = model::beat_snapped_copy(*carded);
        const ExportPainter painter = new_export_painter(timed, 360, timed.shape, reframe::reframe_project);
        const model::Project& board = painter.renderer.project;
        const std::uint32_t total = export_frame_count(model::video_length(timed), kVideoFps);
        const float dt = 1.0f / kVideoFps;
        std::uint32_t blurred = 0;
        for (std::uint32_t i = 0; i < total; ++i) {
            const float t = float(i) * dt;
            const auto before = model::evaluate_timeline(board, painter.measure, std::max(t - dt / 4, 0.0f));
            const auto after = model::evaluate_timeline(board, painter.measure, t + dt / 4);
            const float motion = motion_estimate(board, before, after, painter.renderer.width);
            if (blur_samples(motion, t, dt).times.size() > 1) ++blurred;
        }
        EXPECT_GE(blurred, 5u) << "frames with motion blur";
    }

    cpu_set_t all;
    CPU_ZERO(&all);
    ASSERT_EQ(::sched_getaffinity(0, sizeof all, &all), 0);
    auto export_on = [&](int processors, const std::string& name) {
        cpu_set_t some;
        CPU_ZERO(&some);
        for (int cpu = 0, taken = 0; cpu < CPU_SETSIZE && (processors == 0 || taken < processors); ++cpu)
            if (CPU_ISSET(cpu, &all)) {
                CPU_SET(cpu, &some);
                ++taken;
            }
        const fs::path folder = fresh_dir(name) / "frames";
        std::expected<ExportOutcome, std::string> result = std::unexpected(std::string("not run"));
        // The export's threads take the processors of the thread that starts it.
        std::thread([&] {
            if (::sched_setaffinity(0, sizeof some, &some) != 0) return;
            ExportProgress progress;
            result = export_animation(p, folder.string(), 360, model::VideoShape::Wide, progress,
                                      reframe::reframe_project);
        }).join();
        EXPECT_TRUE(result) << result.error();
        std::vector<std::vector<std::uint8_t>> frames;
        for (std::uint32_t i = 1; fs::exists(folder / fmt::format("frame_{:05}.png", i)); ++i)
            frames.push_back(read_png(folder / fmt::format("frame_{:05}.png", i)).pixels);
        return frames;
    };
    const auto on_all = export_on(0, "processors-all");
    ASSERT_EQ(on_all.size(), export_frame_count(model::video_length(p), kVideoFps));
    for (int processors : {1, 2, 3}) {
        const auto on_few = export_on(processors, fmt::format("processors-{}", processors));
        ASSERT_EQ(on_few.size(), on_all.size()) << processors << " processors";
        EXPECT_EQ(differing_frames(on_few, on_all), std::vector<std::size_t>{}) << processors << " processors";
    }
    web::close_card_engine();
}

}  // namespace
}  // namespace ovrane::exporting

// The whole board at a time t: background, items in play order, glides, the
// hand, the vignette and captions, painted through the rasteriser.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <cmath>
#include <fstream>

#include "item_support.hpp"
#include "model/timeline.hpp"
#include "render/board_item.hpp"
#include "render/element_size.hpp"
#include "render/scene_paint.hpp"
#include "scene/prepare_textures.hpp"
#include "scene/scene_support.hpp"
#include "web/browser.hpp"
#include "web/card_render.hpp"
#include "web/card_store.hpp"

namespace ovrane::render {
namespace {

using model::Motion;
using paint::Color32;
using paint::Rect;
using scene::testing::Canvas;
using scene::testing::Frame;

TEST(Glide, EaseSwingsAheadOnlyInTheSecondHalf) {
    for (float p : {0.0f, 0.1f, 0.2f, 0.35f}) {
        EXPECT_FLOAT_EQ(glide_ease(Motion::Calm, p), glide_ease(Motion::Bouncy, p)) << p;
        EXPECT_FLOAT_EQ(glide_ease(Motion::Lively, p), glide_ease(Motion::Bouncy, p)) << p;
    }
    for (float p : {0.45f, 0.6f, 0.8f, 0.95f}) {
        EXPECT_GT(glide_ease(Motion::Bouncy, p), glide_ease(Motion::Lively, p)) << p;
        EXPECT_GT(glide_ease(Motion::Lively, p), glide_ease(Motion::Calm, p)) << p;
    }
    for (Motion m : {Motion::Calm, Motion::Lively, Motion::Bouncy}) {
        EXPECT_FLOAT_EQ(glide_ease(m, 1.0f), 1.0f);
        EXPECT_FLOAT_EQ(glide_ease(m, 0.0f), 0.0f);
        for (int i = 0; i <= 1000; ++i) {
            const float e = glide_ease(m, float(i) / 1000.0f);
            ASSERT_GE(e, 0.0f);
            ASSERT_LE(e, 1.0f) << i;
        }
    }
}

model::Element text(std::uint64_t id, std::string words, model::Pair pos, model::Rgb color = {20, 20, 20}) {
    model::Element e;
    e.id = id;
    e.kind = model::TextKind{std::move(words), 60, "Clean"};
    e.pos = pos;
    e.color = color;
    e.draw_secs = 1.0f;
    return e;
}

TEST(Glide, LikeItemsTravelAsOneCopy) {
    auto gui = testing::new_context();
    model::Element from = text(1, "Hello there", {-500, 100});
    from.rotation = 10;
    from.scale = 2;
    model::Element to = text(2, "Hello there", {300, -100});
    to.reveal = model::Reveal::Glide;
    to.rotation = 30;
    const float e = glide_ease(Motion::Calm, 0.5f);
    const auto copies = glide_copies(*gui, from, to, model::VideoShape::Wide, Motion::Calm, 1.0f, 0.5f);
    ASSERT_EQ(copies.size(), 1u);
    const model::Element& c = copies[0].element;
    EXPECT_FLOAT_EQ(copies[0].weight, 1.0f);
    EXPECT_EQ(c.id, to.id);
    EXPECT_EQ(c.exit, model::Exit::FadeOut);
    EXPECT_FLOAT_EQ(c.pos[0], -500 + 800 * e);
    EXPECT_FLOAT_EQ(c.pos[1], 100 - 200 * e);
    EXPECT_FLOAT_EQ(c.rotation, 10 + 20 * e);
    EXPECT_FLOAT_EQ(c.scale, 2 - e);
    EXPECT_EQ(std::get<model::TextKind>(c.kind).text, "Hello there");
}

TEST(Glide, FarSourcesStartAtTheTravelCap) {
    auto gui = testing::new_context();
    const model::Element from = text(1, "Far away", {4000, 0});
    const model::Element to = text(2, "Far away", {0, 0});
    struct Case {
        model::VideoShape shape;
        float zoom, start;
    };
    for (const Case& c : {Case{model::VideoShape::Wide, 1.0f, 1536}, Case{model::VideoShape::Wide, 0.5f, 3072},
                          Case{model::VideoShape::Tall, 1.0f, 864}, Case{model::VideoShape::Wide, 0.25f, 4000}}) {
        const auto copies = glide_copies(*gui, from, to, c.shape, Motion::Calm, c.zoom, 0.0f);
        ASSERT_EQ(copies.size(), 1u);
        EXPECT_FLOAT_EQ(copies[0].element.pos[0], c.start) << c.zoom;
        EXPECT_FLOAT_EQ(copies[0].element.pos[1], 0.0f);
    }
}

TEST(Glide, UnlikeItemsCrossFadeWhileTheirHeightsMeet) {
    auto gui = testing::new_context();
    model::Element from = testing::picture(200, 100, {-300, 0});
    model::Element to = testing::picture(400, 300, {300, 0});
    to.kind = model::ImageKind{"other.png", 400, 300};
    const auto height = [&](const GlideCopy& c) { return element_size(*gui, c.element)[1]; };

    auto copies = glide_copies(*gui, from, to, model::VideoShape::Wide, Motion::Calm, 1.0f, 0.0f);
    ASSERT_EQ(copies.size(), 2u);
    EXPECT_EQ(std::get<model::ImageKind>(copies[0].element.kind).path, "picture.png");
    EXPECT_EQ(std::get<model::ImageKind>(copies[1].element.kind).path, "other.png");
    EXPECT_FLOAT_EQ(height(copies[0]), 100.0f);
    EXPECT_FLOAT_EQ(height(copies[1]), 100.0f);
    EXPECT_FLOAT_EQ(copies[0].weight, 1.0f);
    EXPECT_FLOAT_EQ(copies[1].weight, 0.0f);

    copies = glide_copies(*gui, from, to, model::VideoShape::Wide, Motion::Calm, 1.0f, 0.3f);
    EXPECT_FLOAT_EQ(copies[0].weight, 0.5f);  // 1 − smoothstep(0.5)
    EXPECT_FLOAT_EQ(copies[1].weight, 0.0f);
    EXPECT_FLOAT_EQ(height(copies[0]), height(copies[1]));

    copies = glide_copies(*gui, from, to, model::VideoShape::Wide, Motion::Calm, 1.0f, 1.0f);
    EXPECT_FLOAT_EQ(height(copies[0]), 300.0f);
    EXPECT_FLOAT_EQ(height(copies[1]), 300.0f);
    EXPECT_FLOAT_EQ(copies[0].weight, 0.0f);
    EXPECT_FLOAT_EQ(copies[1].weight, 1.0f);
    EXPECT_EQ(copies[1].element.pos, to.pos);

    // Another colour makes even the same words two looks.
    const auto recoloured =
        glide_copies(*gui, text(1, "Same", {0, 0}), text(2, "Same", {9, 9}, {200, 0, 0}), model::VideoShape::Wide,
                     Motion::Calm, 1.0f, 0.5f);
    EXPECT_EQ(recoloured.size(), 2u);
}

// A project whose camera stays at the board's centre at zoom 1: the 1920 ×
// 1080 board fills the 960 × 540 frame at half a point per unit.
model::Project still_camera_project() {
    model::Project project;
    project.camera_drift = false;
    project.punch_in = false;
    project.zoom_out_at_end = false;
    project.end_hold_secs = 1.0f;
    project.background = {250, 248, 240};
    return project;
}

void fix_camera(model::Project& project) {
    for (auto& e : project.elements) e.camera = model::Camera{{0, 0}, 1};
}

Color32 rgb(model::Rgb c) { return Color32::from_rgb(c.r, c.g, c.b); }

int distance(Color32 a, Color32 b) {
    return std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b);
}

class ScenePainting : public ::testing::Test {
protected:
    Canvas canvas;
    scene::SceneTextures textures{true};

    Frame paint(const model::Project& project, float t, Rect rect = Rect::from_min_size({0, 0}, {960, 540}),
                bool skip_background = false, Color32 start = Color32::from_rgb(0, 0, 0)) {
        scene::prepare_scene_textures(textures, canvas.ctx, project);
        return canvas.render(
            [&](paint::Painter& p) {
                paint_scene(textures, canvas.ctx, p, project, rect, rough_strokes(project.texture, project.hand), t,
                            skip_background);
            },
            960, 540, start);
    }
};

TEST_F(ScenePainting, AnEmptyBoardHasFillGrainAndVignette) {
    const model::Project project = still_camera_project();
    const Frame frame = paint(project, 0.0f);
    // The grain darkens the light board a little; the vignette more at the corners.
    const Color32 middle = frame.at(480, 270);
    EXPECT_EQ(middle.a, 255);
    EXPECT_LE(distance(middle, rgb(project.background)), 3 * 12);
    EXPECT_GT(frame.count(211, 108, 749, 432, [&](Color32 c) { return c != rgb(project.background); }), 1000);
    EXPECT_LT(frame.at(2, 2).r + 10, middle.r);

    model::Project clean = project;
    clean.texture = model::BoardTexture::Clean;
    clean.vignette = false;
    const Frame flat = paint(clean, 0.0f);
    EXPECT_EQ(flat.count(0, 0, 960, 540, [&](Color32 c) { return c != rgb(project.background); }), 0);
}

TEST_F(ScenePainting, SkipBackgroundAndEmptyRectangles) {
    model::Project project = still_camera_project();
    project.elements = {testing::drawing("House", {0, 0})};
    project.elements[0].reveal = model::Reveal::Instant;
    fix_camera(project);
    const Color32 target = Color32::from_rgb(10, 60, 10);
    const Frame frame = paint(project, 5.0f, Rect::from_min_size({0, 0}, {960, 540}), true, target);
    EXPECT_EQ(frame.at(5, 5), target);            // no fill, no vignette
    EXPECT_EQ(frame.at(480, 100), target);        // no grain
    EXPECT_GT(frame.count(425, 215, 535, 325, [&](Color32 c) { return c != target; }), 100);  // the house

    // A zero-sized board paints nothing visible.
    const Frame none = paint(project, 5.0f, Rect::from_min_size({480, 270}, {0, 0}), false, target);
    EXPECT_EQ(none.count(0, 0, 960, 540, [&](Color32 c) { return c != target; }), 0);

    // A board in part of the frame paints nowhere else.
    const Frame part = paint(project, 5.0f, Rect::from_min_size({100, 50}, {480, 270}), false, target);
    EXPECT_EQ(part.count(0, 0, 960, 50, [&](Color32 c) { return c != target; }), 0);
    EXPECT_EQ(part.count(580, 0, 960, 540, [&](Color32 c) { return c != target; }), 0);
    EXPECT_EQ(part.count(0, 320, 960, 540, [&](Color32 c) { return c != target; }), 0);
    EXPECT_NE(part.at(340, 185), target);
}

// Four items in play order: a house drawn by the hand, a text, a picture the
// hand scribbles in, and a card that could not be drawn.
struct Storyboard {
    model::Project project = still_camera_project();
    std::string picture_path;
    std::string card_key;
    model::Rgb text_color{30, 70, 160};
};

Storyboard storyboard() {
    Storyboard s;
    const auto dir = scene::testing::scratch_dir("storyboard");
    s.picture_path = (dir / "sunset.png").string();
    // Orange above, deep blue below, a yellow sun in the middle.
    EXPECT_TRUE(scene::testing::write_png(
        s.picture_path, scene::testing::make_picture(200, 150, [](std::uint32_t x, std::uint32_t y) {
            const float dx = float(x) - 100.0f;
            const float dy = float(y) - 75.0f;
            if (dx * dx + dy * dy < 30.0f * 30.0f) return std::array<std::uint8_t, 4>{250, 215, 40, 255};
            return y < 75 ? std::array<std::uint8_t, 4>{235, 120, 50, 255} : std::array<std::uint8_t, 4>{30, 50, 120, 255};
        })));

    model::Element house = testing::drawing("House", {-600, -250});
    house.draw_secs = 2.0f;
    house.pause_secs = 0.5f;
    model::Element words = text(2, "Hello, board!", {300, -300}, s.text_color);
    words.kind = model::TextKind{"Hello, board!", 90, "Clean"};
    words.reveal = model::Reveal::Fade;
    words.pause_secs = 0.5f;
    model::Element picture = testing::picture(400, 300, {-400, 200});
    picture.id = 3;
    picture.kind = model::ImageKind{s.picture_path, 400, 300};
    picture.draw_secs = 2.0f;
    picture.pause_secs = 0.5f;
    model::Element card = testing::picture(480, 270, {450, 200});
    card.id = 4;
    model::Card content;
    content.template_key = "title";
    content.fields = {{"title", "Storyboard card"}};
    card.kind = model::WebKind{content, 480, 270, 0, 0};
    card.reveal = model::Reveal::Instant;
    card.draw_secs = 0.5f;
    s.project.elements = {house, words, picture, card};
    fix_camera(s.project);
    s.card_key = web::make_card_request(card.id, card.kind, card.color)->key;
    web::set_card_state(s.card_key, web::Failed{"This card could not be drawn."});
    return s;
}

TEST_F(ScenePainting, AStoryboardAtSeveralTimes) {
    const Storyboard s = storyboard();
    const model::Project& project = s.project;
    auto measure = [&](const model::Element& e) { return element_bounding_size(*canvas.ctx, e); };
    const auto state_at = [&](float t) { return model::evaluate_timeline(project, measure, t); };

    // The frames below rely on the timeline's plan: the house draws over
    // 0..2 s, the text over 2.5..3.5 s, the picture over 4..6 s, the card at 6.5 s.
    const auto at_1 = state_at(1.0f);
    ASSERT_EQ(at_1.active, std::optional<std::size_t>(0));
    ASSERT_GT(at_1.progress[0], 0.3f);
    ASSERT_LT(at_1.progress[0], 0.7f);
    ASSERT_EQ(at_1.camera.center, (model::Pair{0, 0}));
    ASSERT_FLOAT_EQ(at_1.camera.zoom, 1.0f);
    const auto at_5 = state_at(5.0f);
    ASSERT_EQ(at_5.active, std::optional<std::size_t>(2));
    ASSERT_GT(at_5.progress[2], 0.3f);
    ASSERT_LT(at_5.progress[2], 0.7f);
    const auto at_8 = state_at(8.0f);
    for (float p : at_8.progress) ASSERT_FLOAT_EQ(p, 1.0f);
    ASSERT_FALSE(at_8.active);

    const float times[] = {0.0f, 1.0f, 3.0f, 5.0f, 8.0f};
    std::vector<Frame> frames;
    for (float t : times) {
        frames.push_back(paint(project, t));
        ASSERT_TRUE(scene::testing::write_png(
            scene::testing::frames_folder() / ("storyboard-" + std::to_string(int(t * 10)) + ".png"), frames.back()));
    }
    const Frame& start = frames[0];
    const Frame& drawing = frames[1];
    const Frame& texted = frames[2];
    const Frame& scribbling = frames[3];
    const Frame& done = frames[4];

    // Screen boxes (half a point per board unit, origin at (480, 270)).
    const Rect house{{125, 90}, {235, 200}};
    const Rect words{{480, 90}, {900, 190}};
    const Rect picture{{180, 295}, {380, 445}};
    const Rect card{{585, 302}, {825, 438}};
    // Pixels of r that differ clearly between two frames.
    const auto changed = [](const Frame& a, const Frame& b, const Rect& r) {
        int n = 0;
        for (int y = int(r.min.y); y < int(r.max.y); ++y)
            for (int x = int(r.min.x); x < int(r.max.x); ++x) n += distance(a.at(x, y), b.at(x, y)) > 30;
        return n;
    };

    // t = 0: nothing has started; the frame is the empty board's.
    model::Project empty = project;
    empty.elements.clear();
    EXPECT_EQ(start, paint(empty, 0.0f));
    const Color32 board = start.at(480, 270);

    // t = 1: the house half drawn in its blue ink, and the hand holding the pen.
    const Color32 ink = rgb(project.elements[0].color);
    const auto inked = [&](const Frame& f, const Rect& r, Color32 c, int tolerance) {
        return f.count(int(r.min.x), int(r.min.y), int(r.max.x), int(r.max.y),
                       [&](Color32 p) { return distance(p, c) <= tolerance; });
    };
    EXPECT_GT(inked(drawing, house, ink, 60), 50);
    EXPECT_EQ(inked(drawing, words, rgb(s.text_color), 60), 0);
    // The hand lies over the board near the pen: the frame with the pen None
    // differs from it only there.
    model::Project no_hand = project;
    no_hand.hand = model::Pen::None;
    const Frame bare = paint(no_hand, 1.0f);
    int hand_pixels = 0;
    Rect hand_box = Rect::nothing();
    for (int y = 0; y < 540; ++y)
        for (int x = 0; x < 960; ++x)
            if (distance(bare.at(x, y), drawing.at(x, y)) > 30) {
                ++hand_pixels;
                hand_box = hand_box.union_with(paint::Pos2{float(x), float(y)});
            }
    EXPECT_GT(hand_pixels, 2000);
    EXPECT_TRUE(hand_box.intersects(house.expand(20))) << hand_box.min.x << "," << hand_box.min.y;

    // t = 3: the text fades in beside the finished house; no hand for a fade,
    // and the picture and card have not started.
    EXPECT_EQ(changed(start, texted, picture), 0);
    EXPECT_EQ(changed(start, texted, card), 0);
    EXPECT_GT(inked(texted, house, ink, 60), inked(drawing, house, ink, 60));
    EXPECT_GT(texted.count(int(words.min.x), int(words.min.y), int(words.max.x), int(words.max.y),
                           [&](Color32 c) { return distance(c, board) > 60; }),
              200);

    // t = 5: the picture's top bands are in, its bottom not yet; the hand is there.
    EXPECT_LE(distance(scribbling.at(230, 305), Color32::from_rgb(235, 120, 50)), 6);
    EXPECT_GT(distance(scribbling.at(230, 435), Color32::from_rgb(30, 50, 120)), 100);
    model::Project no_hand_5 = project;
    no_hand_5.hand = model::Pen::None;
    EXPECT_GT(changed(paint(no_hand_5, 5.0f), scribbling, Rect{{0, 0}, {960, 540}}), 2000);
    // The card's placeholder is not there yet.
    EXPECT_EQ(inked(scribbling, card, Color32::from_rgb(225, 225, 225), 6), 0);

    // t = 8: all four items; the picture whole with its sun, the card a grey
    // box with a cross and its message, and no hand.
    EXPECT_LE(distance(done.at(280, 370), Color32::from_rgb(250, 215, 40)), 6);
    EXPECT_LE(distance(done.at(230, 430), Color32::from_rgb(30, 50, 120)), 6);
    EXPECT_LE(distance(done.at(230, 310), Color32::from_rgb(235, 120, 50)), 6);
    EXPECT_GT(inked(done, card, Color32::from_rgb(225, 225, 225), 3), 15000);
    // The diagonal from the top-left corner passes (645, 336).
    EXPECT_GE(inked(done, Rect{{642, 333}, {648, 339}}, Color32::from_rgb(160, 160, 160), 45), 3);
    // The message: dark grey letters across the box's middle.
    EXPECT_GT(done.count(640, 362, 770, 378, [](Color32 c) { return c.r < 130; }), 10);
    model::Project no_hand_8 = project;
    no_hand_8.hand = model::Pen::None;
    EXPECT_EQ(changed(paint(no_hand_8, 8.0f), done, Rect{{0, 0}, {960, 540}}), 0);
}

TEST_F(ScenePainting, ItemsThatHaveNotStartedAreNotPainted) {
    Storyboard s = storyboard();
    model::Project only_house = s.project;
    only_house.elements.resize(1);
    // At t = 1 the other three have not started: the frames agree everywhere.
    EXPECT_EQ(paint(s.project, 1.0f), paint(only_house, 1.0f));
}

TEST_F(ScenePainting, ItemsOutsideTheViewAreNotPainted) {
    const Storyboard s = storyboard();
    // Two hundred items drawn before, far to the right and below, with marks
    // and turns: late in the video they are out of view.
    model::Project crowded = s.project;
    std::vector<model::Element> far;
    for (int i = 0; i < 200; ++i) {
        model::Element e = i % 2 == 0 ? testing::drawing("Rocket") : text(0, fmt::format("Far {}", i), {0, 0});
        e.id = std::uint64_t(100 + i);
        e.pos = {float(2600 + (i % 20) * 400), float(800 + (i / 20) * 300)};
        e.rotation = float(i % 5) * 9.0f;
        e.emphasis = i % 3 == 0 ? model::Emphasis::Circle : model::Emphasis::Underline;
        e.draw_secs = 0.3f;
        far.push_back(e);
    }
    crowded.elements.insert(crowded.elements.begin(), far.begin(), far.end());
    fix_camera(crowded);
    scene::prepare_scene_textures(textures, canvas.ctx, crowded);

    const auto late = [](const model::Project& project) { return model::timeline_duration(project) - 0.5f; };
    const auto shapes = [&](const model::Project& project) {
        return testing::record(*canvas.ctx, [&](paint::Painter& p) {
                   paint_scene(textures, canvas.ctx, p, project, Rect::from_min_size({0, 0}, {960, 540}), false,
                               late(project), false);
               }).size();
    };
    EXPECT_EQ(paint(crowded, late(crowded)), paint(s.project, late(s.project)));
    EXPECT_EQ(shapes(crowded), shapes(s.project));
}

TEST_F(ScenePainting, AGlideMovesTheLookOverToTheNewItem) {
    model::Project project = still_camera_project();
    project.texture = model::BoardTexture::Clean;
    project.vignette = false;
    project.motion = Motion::Calm;
    model::Element first = text(1, "Glide", {-600, 0}, {200, 30, 30});
    first.reveal = model::Reveal::Instant;
    first.draw_secs = 0.2f;
    first.pause_secs = 0.3f;
    model::Element second = text(2, "Glide", {600, 0}, {200, 30, 30});
    second.reveal = model::Reveal::Glide;
    second.draw_secs = 2.0f;
    project.elements = {first, second};
    fix_camera(project);
    auto measure = [&](const model::Element& e) { return element_bounding_size(*canvas.ctx, e); };
    const auto state = model::evaluate_timeline(project, measure, 1.5f);
    ASSERT_EQ(state.glide_from[1], std::optional<std::size_t>(0));
    ASSERT_GT(state.progress[1], 0.3f);
    ASSERT_LT(state.progress[1], 0.7f);

    const Frame frame = paint(project, 1.5f);
    ASSERT_TRUE(scene::testing::write_png(scene::testing::frames_folder() / "glide-midway.png", frame));
    const Color32 red = Color32::from_rgb(200, 30, 30);
    const auto red_in = [&](int x0, int x1) {
        return frame.count(x0, 200, x1, 340, [&](Color32 c) { return distance(c, red) < 60; });
    };
    // The words are between their two places: not at the first (taken over),
    // not yet at the second.
    EXPECT_EQ(red_in(80, 300), 0);
    EXPECT_EQ(red_in(700, 960), 0);
    EXPECT_GT(red_in(300, 700), 100);

    // Without an earlier item to come from, a Glide item fades in at its own place.
    model::Project alone = project;
    alone.elements = {project.elements[1]};
    alone.elements[0].id = 1;
    const Frame own = paint(alone, 1.0f);
    ASSERT_TRUE(scene::testing::write_png(scene::testing::frames_folder() / "glide-alone.png", own));
    const Color32 board = rgb(project.background);
    const auto inked = [&](const Frame& f, int x0, int x1) {
        return f.count(x0, 200, x1, 340, [&](Color32 c) { return distance(c, board) > 60; });
    };
    EXPECT_GT(inked(own, 700, 960), 100);
    EXPECT_EQ(inked(own, 0, 700), 0);
}

TEST_F(ScenePainting, CaptionsOfTheSpokenLineLieOnTop) {
    model::Project project = still_camera_project();
    model::Element e = testing::drawing("House", {0, 0});
    e.reveal = model::Reveal::Instant;
    e.draw_secs = 3.0f;
    model::Narration line;
    line.text = "Captions sit on top of everything";
    line.audio = "line.wav";
    line.secs = 3.0f;
    e.narration = line;
    project.elements = {e};
    fix_camera(project);
    const Frame plain = paint(project, 1.0f);
    project.captions = true;
    const Frame captioned = paint(project, 1.0f);
    ASSERT_TRUE(scene::testing::write_png(scene::testing::frames_folder() / "captions.png", captioned));
    int differing = 0;
    Rect where = Rect::nothing();
    for (int y = 0; y < 540; ++y)
        for (int x = 0; x < 960; ++x)
            if (distance(plain.at(x, y), captioned.at(x, y)) > 30) {
                ++differing;
                where = where.union_with(paint::Pos2{float(x), float(y)});
            }
    EXPECT_GT(differing, 500);
    EXPECT_GT(where.min.y, 270.0f);  // in the lower half of the board
}

TEST_F(ScenePainting, PaintingInStagesAndAVectorPicture) {
    ASSERT_TRUE(scene::testing::load_own_vector_engine());
    Storyboard s = storyboard();
    model::Project project = still_camera_project();
    model::Element staged = s.project.elements[2];  // the sunset, 200 × 150 points on screen
    staged.reveal = model::Reveal::Stages;
    staged.color = {200, 40, 40};
    staged.draw_secs = 4.0f;
    const auto dir = scene::testing::scratch_dir("vector-scene");
    const std::string svg = (dir / "flag.svg").string();
    std::ofstream(svg) << R"(<svg xmlns="http://www.w3.org/2000/svg" width="300" height="200" viewBox="0 0 300 200">
  <rect x="0" y="0" width="150" height="200" fill="#10a050"/>
  <rect x="150" y="0" width="150" height="200" fill="#f0f0f0"/>
</svg>
)";
    model::Element flag = testing::picture(480, 320, {450, 200});
    flag.id = 5;
    flag.kind = model::VectorKind{svg, 480, 320, 0, 0};
    flag.reveal = model::Reveal::Instant;
    flag.draw_secs = 0.5f;
    project.elements = {staged, flag};
    fix_camera(project);

    // With the hand the stages run over f = (p − 0.08) / 0.86 of the 4 s.
    const auto time_of = [](float f) { return 4.0f * (0.08f + 0.86f * f); };
    const Color32 orange = Color32::from_rgb(235, 120, 50);
    const Color32 blue = Color32::from_rgb(30, 50, 120);
    std::vector<Frame> frames;
    for (float f : {0.125f, 0.375f, 0.625f, 0.875f}) {
        frames.push_back(paint(project, time_of(f)));
        ASSERT_TRUE(scene::testing::write_png(
            scene::testing::frames_folder() / ("stages-" + std::to_string(int(f * 1000)) + ".png"), frames.back()));
    }
    const Frame done = paint(project, 6.0f);
    ASSERT_TRUE(scene::testing::write_png(scene::testing::frames_folder() / "stages-done.png", done));
    const Color32 board = frames[0].at(480, 200);

    // Stage 0: the silhouette in the item's red, wiped in to the middle.
    const Color32 silhouette = frames[0].at(200, 320);
    EXPECT_GT(silhouette.r, silhouette.g + 100);
    EXPECT_LE(distance(frames[0].at(360, 320), board), 12);
    // Stage 1: the sketch comes in from the right over a fading silhouette,
    // inking the dark lower half and the sun's outline but not the light sky.
    EXPECT_GT(frames[1].at(360, 305).r, frames[1].at(360, 430).r + 40);
    EXPECT_LE(distance(frames[1].at(200, 305), frames[1].at(360, 305)), 6);
    // Stage 2: the grey picture from the top, the orange sky as its luma 146.
    EXPECT_LE(distance(frames[2].at(200, 305), Color32::from_rgb(146, 146, 146)), 6);
    EXPECT_GT(distance(frames[2].at(200, 435), blue), 60);
    // Stage 3: colour rises from the bottom under the fading sketch; the sky
    // is still grey.
    EXPECT_LE(distance(frames[3].at(200, 440), blue), 30);
    EXPECT_GT(distance(frames[3].at(200, 440), Color32::from_rgb(146, 146, 146)), 100);
    EXPECT_LE(distance(frames[3].at(200, 305), Color32::from_rgb(146, 146, 146)), 12);
    // Then the picture in full colour.
    EXPECT_LE(distance(done.at(200, 305), orange), 6);
    EXPECT_LE(distance(done.at(200, 435), blue), 6);

    // The vector picture, drawn by the engine at its size on screen.
    EXPECT_LE(distance(done.at(640, 370), Color32::from_rgb(16, 160, 80)), 6);
    EXPECT_LE(distance(done.at(740, 370), Color32::from_rgb(240, 240, 240)), 6);
    EXPECT_FALSE(textures.vector_frames.empty());
}

TEST_F(ScenePainting, AnExportDrawsMissingCardsAtOnce) {
    if (!web::find_browser()) GTEST_SKIP() << "no browser for cards on this machine";
    model::Project project = still_camera_project();
    model::Card content;
    content.template_key = "html";
    content.fields["html"] =
        "<div style=\"background:#c03030;color:white;height:270px;font-size:60px\">Drawn at once</div>";
    content.animate = false;
    model::Element card = testing::picture(480, 270, {0, 0});
    card.id = 77;
    card.kind = model::WebKind{content, 480, 270, 0, 0};
    card.reveal = model::Reveal::Instant;
    card.draw_secs = 0.5f;
    project.elements = {card};
    fix_camera(project);
    const std::string key = web::make_card_request(card.id, card.kind, card.color)->key;

    // The offscreen store renders the card on this thread, before painting.
    const Frame frame = paint(project, 2.0f);
    web::close_card_engine();  // the browser goes with the test
    ASSERT_TRUE(scene::testing::write_png(scene::testing::frames_folder() / "card-at-once.png", frame));
    ASSERT_TRUE(textures.pictures.contains(key));
    ASSERT_TRUE(textures.pictures.at(key));
    EXPECT_TRUE(textures.pictures.at(key + "#mask"));
    const Color32 middle = frame.at(400, 300);
    EXPECT_LE(distance(middle, Color32::from_rgb(192, 48, 48)), 12);
    EXPECT_EQ(frame.count(360, 202, 600, 338, [](Color32 c) { return c == Color32::from_rgb(225, 225, 225); }), 0);
}

}  // namespace
}  // namespace ovrane::render

// Filling the texture store before painting: grain, pictures, vector stills,
// the own hand picture and the finished look of cards.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "scene/prepare_textures.hpp"
#include "scene/scene_support.hpp"
#include "thorvg/engine.hpp"
#include "web/browser.hpp"
#include "web/card_store.hpp"

namespace ovrane::scene {
namespace {

using testing::flat_picture;
using Size = std::array<std::size_t, 2>;

// The 300 and 200 belong to the element, not to the file: a 30 × 20 file drawn through such an
// item still gives a 30 × 20 texture in the tests below.
model::Element image_item(std::uint64_t id, std::string path) {
    model::Element e;
    e.id = id;
    e.kind = model::ImageKind{std::move(path), 300, 200};
    e.draw_secs = 1.0f;
    return e;
}

// Unlike with image_item, the w and h given here decide the size of the still: 1920 × 1080 is
// rendered at 1024 × 576, and 0 × 0 at a single pixel.
model::Element vector_item(std::uint64_t id, std::string path, float w, float h) {
    model::Element e;
    e.id = id;
    e.kind = model::VectorKind{std::move(path), w, h, 0, 0};
    e.draw_secs = 1.0f;
    return e;
}

// Card states live in web::CARD_STORE, which outlasts a single test, so each test passes an id and
// a title of its own and can't meet the state another one left behind.
model::Element card_item(std::uint64_t id, std::string title) {
    model::Card card;
    card.template_key = "title";
    card.fields = {{"title", std::move(title)}};
    card.animate = false;
    model::Element e;
    e.id = id;
    e.kind = model::WebKind{card, 640, 360, 0, 0};
    e.color = {30, 40, 50};
    e.draw_secs = 1.0f;
    return e;
}

// Goes through the same make_card_request, with the same three inputs, as the tests that mark a
// card wanted, so the keys agree. The request is dereferenced unchecked: pass only elements that
// yield one, such as those from card_item. The key is returned by value because the request is a
// temporary.
std::string card_key(const model::Element& e) { return web::make_card_request(e.id, e.kind, e.color)->key; }

const char* const SVG = R"(<svg xmlns="http://www.w3.org/2000/svg" width="160" height="90" viewBox="0 0 160 90">
  <rect x="0" y="0" width="160" height="90" fill="#2050d0"/>
  <circle cx="80" cy="45" r="30" fill="#ffd040"/>
</svg>
)";

// GoogleTest builds a new fixture for each test, so the store, context and project start fresh,
// while the card store, the found browser and a loaded vector engine carry over within the
// process. ctx is declared before textures so that the textures are destroyed first, while the
// fixture still holds the context.
class PrepareTextures : public ::testing::Test {
protected:
    std::shared_ptr<paint::PaintContext> ctx = testing::new_context();
    SceneTextures textures;
    model::Project project;
};

// The project stays empty, so the grain is all there is to make and pictures must remain empty
// even after two calls.
TEST_F(PrepareTextures, MakesTheGrainOnce) {
    prepare_scene_textures(textures, ctx, project);
    ASSERT_TRUE(textures.board_grain);
    const auto meta = ctx->texture_meta(textures.board_grain->id());
    ASSERT_TRUE(meta);
    EXPECT_EQ(meta->name, "board-grain");
    EXPECT_EQ(meta->size, (Size{256, 256}));
    EXPECT_EQ(meta->options, paint::TextureOptions::linear_repeat());
    // Kept by value before the second call: an equal id afterwards shows that the store still
    // holds the first texture and not a new one.
    const paint::TextureId first = textures.board_grain->id();
    prepare_scene_textures(textures, ctx, project);
    EXPECT_EQ(textures.board_grain->id(), first);
    EXPECT_TRUE(textures.pictures.empty());
}

TEST_F(PrepareTextures, DecodesEachPictureOnceWithItsStages) {
    const auto dir = testing::scratch_dir("pictures");
    const std::string good = (dir / "good.png").string();
    const std::string missing = (dir / "later.png").string();
    ASSERT_TRUE(testing::write_png(good, flat_picture(300, 200, {200, 30, 30, 255})));
    // Elements 1 and 3 name the same file. Entries are keyed by path and not by element, which is
    // why three elements give 5 entries and not 9.
    project.elements = {image_item(1, good), image_item(2, missing), image_item(3, good)};

    prepare_scene_textures(textures, ctx, project);
    ASSERT_EQ(textures.pictures.size(), 5u);  // good, its three stages, later
    ASSERT_TRUE(textures.pictures.at(good));
    EXPECT_EQ(textures.pictures.at(good)->size(), (Size{300, 200}));
    for (const char* stage : {"#mask", "#sketch", "#gray"}) EXPECT_TRUE(textures.pictures.at(good + stage)) << stage;
    // An entry that exists but holds no texture is how a failed decode is remembered. at() throws
    // on an absent key, so this line checks both halves: the key is there and it is empty.
    EXPECT_FALSE(textures.pictures.at(missing));
    // Counted over the whole context, so a repeated upload that merely replaced an entry's
    // texture, leaving the map at 5, could still show up in the count.
    const std::size_t live = ctx->textures()->count();

    // Later frames find everything done: the picture that turns up afterwards
    // keeps its empty entry, and nothing is decoded or uploaded again.
    ASSERT_TRUE(testing::write_png(missing, flat_picture(10, 10, {1, 2, 3, 255})));
    prepare_scene_textures(textures, ctx, project);
    EXPECT_EQ(textures.pictures.size(), 5u);
    EXPECT_FALSE(textures.pictures.at(missing));
    EXPECT_EQ(ctx->textures()->count(), live);
}

TEST_F(PrepareTextures, StoresSharingLooksDecodeEachPictureOnceForAll) {
    const auto dir = testing::scratch_dir("shared-looks");
    const std::string good = (dir / "good.png").string();
    const std::string missing = (dir / "missing.png").string();
    ASSERT_TRUE(testing::write_png(good, flat_picture(300, 200, {200, 30, 30, 255})));
    project.elements = {image_item(1, good), image_item(2, missing)};
    const auto looks = std::make_shared<SharedLooks>();
    // Has to be set before the first prepare call, since that call is what fills the looks the
    // second store draws on.
    textures.shared_looks = looks;
    prepare_scene_textures(textures, ctx, project);

    // The file changes after the first store took its look: a store sharing
    // the looks (with a context of its own) gets the same look without
    // decoding it again; one that shares nothing decodes the file as it is.
    ASSERT_TRUE(testing::write_png(good, flat_picture(30, 20, {1, 2, 3, 255})));
    // The missing file now exists, so the two later stores can differ over it: the sharing one
    // keeps the failure, the lone one decodes it.
    ASSERT_TRUE(testing::write_png(missing, flat_picture(10, 10, {1, 2, 3, 255})));
    const std::shared_ptr<paint::PaintContext> other_ctx = testing::new_context();
    SceneTextures sharing;
    sharing.shared_looks = looks;
    prepare_scene_textures(sharing, other_ctx, project);
    SceneTextures alone;
    prepare_scene_textures(alone, other_ctx, project);
    for (const SceneTextures* store : {&textures, &sharing}) {
        ASSERT_EQ(store->pictures.size(), 5u);
        ASSERT_TRUE(store->pictures.at(good));
        EXPECT_EQ(store->pictures.at(good)->size(), (Size{300, 200}));
        for (const char* stage : {"#mask", "#sketch", "#gray"}) EXPECT_TRUE(store->pictures.at(good + stage)) << stage;
        // Failures are shared along with looks: the file is on disk by the time the sharing store
        // is filled, yet its entry is still empty.
        EXPECT_FALSE(store->pictures.at(missing));
    }
    EXPECT_EQ(sharing.pictures.at(good)->size(), (Size{300, 200}));
    // Shows that the file on disk really changed, so the 300 × 200 in the sharing store can only
    // have come from the shared looks.
    EXPECT_EQ(alone.pictures.at(good)->size(), (Size{30, 20}));
    ASSERT_TRUE(alone.pictures.at(missing));
}

TEST_F(PrepareTextures, LoadsARasterHandPictureButNotAVectorOne) {
    const auto dir = testing::scratch_dir("hands");
    const std::string raster = (dir / "hand.png").string();
    ASSERT_TRUE(testing::write_png(raster, flat_picture(120, 80, {240, 200, 170, 255})));
    project.hand_photo = model::HandPhoto{raster, {0.1f, 0.2f}, 1.0f};
    prepare_scene_textures(textures, ctx, project);
    ASSERT_EQ(textures.pictures.size(), 1u);  // no stage images for the hand
    ASSERT_TRUE(textures.pictures.at(raster));
    EXPECT_EQ(textures.pictures.at(raster)->size(), (Size{120, 80}));

    // A second store, because the first already has an entry for the raster hand and could not
    // show that the vector one adds nothing.
    SceneTextures others;
    std::ofstream(dir / "hand.svg") << SVG;
    project.hand_photo->path = (dir / "hand.svg").string();
    prepare_scene_textures(others, ctx, project);
    // A vector hand leaves no entry at all, not even an empty one, whereas the missing raster file
    // below leaves an empty one.
    EXPECT_TRUE(others.pictures.empty());

    project.hand_photo->path = (dir / "gone.jpg").string();
    prepare_scene_textures(others, ctx, project);
    ASSERT_EQ(others.pictures.size(), 1u);
    EXPECT_FALSE(others.pictures.at(project.hand_photo->path));
}

TEST(VectorStill, HasA1024PixelLongerSide) {
    struct Case {
        float w, h;
        std::uint32_t pw, ph;
    };
    // The expected sizes fit a scale of 1024 / max(longer side, 1), with each result kept within 1
    // to 1024. For 5000 × 10 the short side is 10 × 1024 / 5000 = 2.048, so 2. For 0.5 × 0.25 the
    // divisor is 1 and not 0.5, giving 512 × 256, the case where neither side reaches 1024. Zero
    // and negative sides end at 1, and a NaN side at 1024.
    for (const Case& c : {Case{1920, 1080, 1024, 576}, Case{0, 0, 1, 1}, Case{300, 600, 512, 1024},
                          Case{5000, 10, 1024, 2}, Case{0.5f, 0.25f, 512, 256}, Case{100, NAN, 1024, 1024},
                          Case{-50, 100, 1, 1024}}) {
        EXPECT_EQ(vector_still_size(c.w, c.h), (std::array<std::uint32_t, 2>{c.pw, c.ph})) << c.w << "x" << c.h;
    }
}

TEST_F(PrepareTextures, RendersAVectorStillForItsStagesOnly) {
    // Must come before the prepare call: without an engine, vector pictures get no entries, and
    // every check below would fail.
    ASSERT_TRUE(testing::load_own_vector_engine());
    const auto dir = testing::scratch_dir("vectors");
    const std::string svg = (dir / "scene.svg").string();
    const std::string dot = (dir / "dot.svg").string();
    const std::string broken = (dir / "broken.svg").string();
    std::ofstream(svg) << SVG;
    std::ofstream(dot) << SVG;
    std::ofstream(broken) << "<svg this is not";
    project.elements = {vector_item(1, svg, 1920, 1080), vector_item(2, dot, 0, 0), vector_item(3, broken, 40, 40)};
    prepare_scene_textures(textures, ctx, project);

    // The frames live elsewhere: the path itself has no texture.
    ASSERT_TRUE(textures.pictures.contains(svg));
    EXPECT_FALSE(textures.pictures.at(svg));
    ASSERT_TRUE(textures.pictures.at(svg + "#gray"));
    EXPECT_EQ(textures.pictures.at(svg + "#gray")->size(), (Size{1024, 576}));
    ASSERT_TRUE(textures.pictures.at(dot + "#mask"));
    // The same SVG text as the other file, but an element of 0 × 0. The 1 × 1 result shows that
    // the size comes from the element; the first file can't show it, as 160 × 90 and 1920 × 1080
    // have the same proportions.
    EXPECT_EQ(textures.pictures.at(dot + "#mask")->size(), (Size{1, 1}));
    // With the engine there, a picture it cannot draw is done with for good.
    ASSERT_TRUE(textures.pictures.contains(broken));
    EXPECT_FALSE(textures.pictures.at(broken));
    // The path's own entry is empty for a good vector picture and a broken one alike; only the
    // stage entries tell them apart.
    EXPECT_FALSE(textures.pictures.contains(broken + "#mask"));
}

TEST_F(PrepareTextures, VectorPicturesWaitForTheEngine) {
    // In a single process running the tests in order, the test above has already loaded the engine
    // and this one is skipped. Run it by itself to see it do its work.
    if (thorvg::thorvg_available()) GTEST_SKIP() << "an engine was loaded earlier in this process";
    const auto dir = testing::scratch_dir("vectors-waiting");
    const std::string svg = (dir / "scene.svg").string();
    std::ofstream(svg) << SVG;
    project.elements = {vector_item(1, svg, 160, 90)};
    prepare_scene_textures(textures, ctx, project);
    // The key must be absent, not present and empty: an empty entry counts as done, and the
    // picture would never be tried again once the engine arrives.
    EXPECT_FALSE(textures.pictures.contains(svg));

    // Once the engine is there the same store picks the picture up.
    ASSERT_TRUE(testing::load_own_vector_engine());
    prepare_scene_textures(textures, ctx, project);
    ASSERT_TRUE(textures.pictures.contains(svg));
    EXPECT_TRUE(textures.pictures.at(svg + "#sketch"));
}

// Leaves a finished render of the card in the card cache, as an earlier run
// of the program would have: frames of 10 × 10 pixels but the last one, which
// is 32 × 18.
void plant_card(const std::string& key, std::uint32_t frames) {
    const auto dir = web::card_cache_path(key);
    std::filesystem::create_directories(dir);
    // At least one file is written even for 0 frames, and it is then also the last. With 3 frames,
    // 0 and 1 are 10 × 10 and 2 is 32 × 18; with 0 frames, frame 0 is 32 × 18. The size of a
    // loaded texture thus tells which frame it came from.
    for (std::uint32_t i = 0; i < std::max<std::uint32_t>(frames, 1); ++i) {
        const bool last = i + 1 == std::max<std::uint32_t>(frames, 1);
        ASSERT_TRUE(testing::write_png(web::card_frame_path(key, i),
                                       last ? flat_picture(32, 18, {250, 250, 250, 255})
                                            : flat_picture(10, 10, {std::uint8_t(i), 0, 0, 255})));
    }
    web::Baked baked;
    baked.w = 640;
    baked.h = 360;
    baked.px = {32, 18};
    baked.frames = frames;
    baked.fps = 25;
    baked.secs = float(frames) / 25.0f;
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before a caller goes on to prepare the textures.
    std::ofstream(dir / "meta.json") << web::write_baked_json(baked);
}

TEST_F(PrepareTextures, LoadsAFinishedCardsLastFrame) {
    const model::Element card = card_item(41, "From an earlier run");
    const std::string key = card_key(card);
    // Planted before the first prepare call, which would otherwise find no finished render and
    // hand the card over to be rendered.
    plant_card(key, 3);
    project.elements = {card};
    prepare_scene_textures(textures, ctx, project);
    ASSERT_TRUE(textures.pictures.contains(key));
    ASSERT_TRUE(textures.pictures.at(key));
    EXPECT_EQ(textures.pictures.at(key)->size(), (Size{32, 18}));
    EXPECT_TRUE(textures.pictures.at(key + "#mask"));
    const auto state = web::card_state(key);
    ASSERT_TRUE(state);
    EXPECT_TRUE(std::holds_alternative<web::Ready>(*state));

    // A still card (no frames) keeps its look in frame 0.
    const model::Element still = card_item(42, "A still card");
    plant_card(card_key(still), 0);
    project.elements = {still};
    prepare_scene_textures(textures, ctx, project);
    ASSERT_TRUE(textures.pictures.at(card_key(still)));
    EXPECT_EQ(textures.pictures.at(card_key(still))->size(), (Size{32, 18}));
}

TEST_F(PrepareTextures, HandsAMissingCardToOneBackgroundThread) {
    const model::Element card = card_item(51, "Being typed");
    const std::string key = card_key(card);
    project.elements = {card};
    prepare_scene_textures(textures, ctx, project);
    const auto marked = web::CARD_STORE.with([&](web::CardStore& store) {
        // contains is asked before at, so an absent key makes the test fail on its assertion
        // instead of throwing inside the store's callback.
        const bool rendering = store.states.contains(key) && std::holds_alternative<web::Rendering>(store.states.at(key));
        const bool pending = store.pending_renders.contains(51) && store.pending_renders.at(51) == key;
        // The user types on: a newer key overtakes this one before its wait ends.
        store.pending_renders[51] = "web:0000000000000000";
        return rendering && pending;
    });
    // The first half checks that with() gave a result at all, the second that the key was both
    // rendering and pending.
    ASSERT_TRUE(marked && *marked);
    EXPECT_FALSE(textures.pictures.contains(key));
    // Another frame while it waits starts nothing new.
    EXPECT_FALSE(mark_card_wanted(*web::make_card_request(card.id, card.kind, card.color)));

    // The overtaken thread renders nothing and forgets the key, so that it is
    // asked for again when it is wanted again.
    bool forgotten = false;
    // (The bound only guards against a hang.)
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (!forgotten && std::chrono::steady_clock::now() < give_up) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        // No state at all is the sign of a forgotten key; a state of Failed or Ready would keep
        // this loop waiting.
        forgotten = !web::card_state(key).has_value();
    }
    EXPECT_TRUE(forgotten);
    EXPECT_FALSE(textures.pictures.contains(key));
    EXPECT_TRUE(mark_card_wanted(*web::make_card_request(card.id, card.kind, card.color)));
}

TEST_F(PrepareTextures, ACardThatFailsAtOnceStoresNothing) {
    // No browser anywhere: the render fails at once.
    SceneTextures offscreen(true);
    const model::Element card = card_item(61, "Nowhere to draw");
    project.elements = {card};
    {
        const test_support::PathGuard no_programs(testing::scratch_dir("no-programs").string());
        ::unsetenv("OVRANE_BROWSER");
        // An earlier search may have left its result here. It is cleared first so that the search
        // happens under the guard's PATH, and again after the block so that later tests don't
        // inherit this one's outcome.
        web::FOUND_BROWSER.reset();
        prepare_scene_textures(offscreen, ctx, project);
    }
    web::FOUND_BROWSER.reset();

    EXPECT_FALSE(offscreen.pictures.contains(card_key(card)));
    // Read straight after the call, without the waiting loop of the test above: for a store made
    // with true, the failure must be recorded before prepare_scene_textures returns.
    const auto state = web::card_state(card_key(card));
    ASSERT_TRUE(state);
    EXPECT_TRUE(std::holds_alternative<web::Failed>(*state));
    // Later frames leave a failed card alone.
    prepare_scene_textures(offscreen, ctx, project);
    EXPECT_FALSE(offscreen.pictures.contains(card_key(card)));
}

}  // namespace
}  // namespace ovrane::scene

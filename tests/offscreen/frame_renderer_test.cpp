// Whole frames of real projects: the cached background and vignette, the
// scene painted over them, the band hand-off, and pictures to look at.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "offscreen/frame_finish.hpp"
#include "offscreen/frame_renderer.hpp"
#include "offscreen_support.hpp"
#include "model/timing.hpp"
#include "render/element_size.hpp"

namespace ovrane::offscreen {
namespace {

using testing::ink_in;
using testing::patch_brightness;
using testing::pixel_at;

bool all_opaque(std::span<const std::uint8_t> rgba) {
    for (std::size_t i = 3; i < rgba.size(); i += 4) {
        if (rgba[i] != 255) return false;
    }
    return true;
}

// An element's box on a 640 x 360 frame under the fixed reference camera
// (board units to pixels by a third), grown by a small margin.
struct Box {
    std::uint32_t x0, y0, x1, y1;
};
Box pixel_box(FrameRenderer& r, const model::Element& e) {
    const model::Pair size = render::element_size(*r.context, e);
    const float k = float(r.width) / 1920.0f;
    const float cx = float(r.width) / 2 + e.pos[0] * k;
    const float cy = float(r.height) / 2 + e.pos[1] * k;
    const float hw = size[0] * k / 2 + 4, hh = size[1] * k / 2 + 4;
    return {std::uint32_t(std::max(cx - hw, 0.0f)), std::uint32_t(std::max(cy - hh, 0.0f)),
            std::uint32_t(std::min(cx + hw, float(r.width))), std::uint32_t(std::min(cy + hh, float(r.height)))};
}

TEST(OffscreenFrame, PaintsARealProjectOverTheGrainUnderTheVignette) {
    const model::Project project = testing::bulb_and_text();
    FrameRenderer r = testing::renderer_for(project, 360, model::VideoShape::Wide);
    ASSERT_EQ(r.width, 640u);
    ASSERT_EQ(r.height, 360u);
    const Box bulb = pixel_box(r, r.project.elements[0]);
    const Box text = pixel_box(r, r.project.elements[1]);
    ASSERT_LT(bulb.x1, text.x0);  // the two items stand apart, the centre between them
    auto ink = [&](const std::vector<std::uint8_t>& f, const Box& b) {
        return ink_in(f, r.width, b.x0, b.y0, b.x1, b.y1);
    };

    std::vector<std::vector<std::uint8_t>> frames;
    std::optional<std::vector<std::uint8_t>> first_background;
    for (const float t : {0.2f, 1.2f, 3.0f, 5.0f}) {
        frames.push_back(run_offscreen_frame(r, t));
        const std::vector<std::uint8_t>& f = frames.back();
        ASSERT_EQ(f.size(), 640u * 360u * 4u) << "t " << t;
        EXPECT_TRUE(all_opaque(f)) << "t " << t;
        // The scene is painted over a copy: the cache stays bare paper.
        ASSERT_TRUE(r.background);
        if (!first_background) first_background = *r.background;
        EXPECT_EQ(*r.background, first_background) << "t " << t;
        // Glyphs typed since the last frame are in the rasteriser's copy of
        // the atlas.
        EXPECT_EQ(r.store.at(paint::TextureId::font()).levels[0].texels,
                  paint::new_font_atlas_texture(r.context->font_atlas_image()).levels[0].texels)
            << "t " << t;
        EXPECT_TRUE(testing::write_png(testing::frames_dir() / fmt::format("bulb_and_text_t{:.1f}.png", t), r.width,
                                       r.height, f));
    }
    const auto& before = frames[0];
    const auto& drawing = frames[1];
    const auto& typing = frames[2];
    const auto& done = frames[3];

    // Before the first item starts the board is bare paper.
    EXPECT_EQ(ink(before, bulb), 0);
    EXPECT_EQ(ink(before, text), 0);
    // While the bulb is drawn: part of its ink, no text yet.
    EXPECT_GT(ink(drawing, bulb), 20);
    EXPECT_LT(ink(drawing, bulb), ink(done, bulb));
    EXPECT_EQ(ink(drawing, text), 0);
    // Half-typed text has less ink than the finished text.
    EXPECT_GT(ink(typing, text), 20);
    EXPECT_LT(ink(typing, text), ink(done, text));
    EXPECT_GT(ink(done, bulb), 200);
    EXPECT_GT(ink(done, text), 200);
    // Nothing inks the strip between the items once all are drawn (the hand
    // has gone with the last stroke).
    EXPECT_EQ(ink_in(done, r.width, bulb.x1 + 2, 20, text.x0 - 2, 340), 0);

    // The paper has grain: the cached background is not one flat colour.
    ASSERT_TRUE(r.background);
    std::set<std::uint32_t> shades;
    for (std::size_t i = 0; i < r.background->size(); i += 4) shades.insert((*r.background)[i]);
    EXPECT_GT(shades.size(), 4u);

    // The vignette darkens the corners; the centre stays as bright as paper.
    for (const auto& f : {before, done}) {
        const double centre = patch_brightness(f, r.width, 316, 176, 8);
        EXPECT_LT(patch_brightness(f, r.width, 0, 0, 8), centre - 40);
        EXPECT_LT(patch_brightness(f, r.width, 632, 0, 8), centre - 40);
        EXPECT_LT(patch_brightness(f, r.width, 0, 352, 8), centre - 40);
        EXPECT_LT(patch_brightness(f, r.width, 632, 352, 8), centre - 40);
        EXPECT_GT(centre, 3 * 225.0);
    }

    // The items carry their own colours: the text is blue ink.
    std::uint64_t red = 0, blue = 0;
    for (std::uint32_t y = text.y0; y < text.y1; ++y) {
        for (std::uint32_t x = text.x0; x < text.x1; ++x) {
            const auto px = pixel_at(done, r.width, x, y);
            if (px.r + px.g + px.b < 400) {
                red += px.r;
                blue += px.b;
            }
        }
    }
    EXPECT_GT(blue, red * 2);
}

TEST(OffscreenFrame, FramesDependOnlyOnTimeWhateverTheOrder) {
    const model::Project project = testing::bulb_and_text();
    FrameRenderer forwards = testing::renderer_for(project, 360, model::VideoShape::Wide);
    FrameRenderer late_first = testing::renderer_for(project, 360, model::VideoShape::Wide);

    (void)run_offscreen_frame(forwards, 0.0f);
    (void)run_offscreen_frame(forwards, 1.2f);
    const std::vector<std::uint8_t> a = run_offscreen_frame(forwards, 5.0f);
    // The first frame asked at t = 5 has the very background and mask of one
    // asked at t = 0.
    const std::vector<std::uint8_t> b = run_offscreen_frame(late_first, 5.0f);
    EXPECT_EQ(*forwards.background, *late_first.background);
    EXPECT_EQ(*forwards.vignette_mask, *late_first.vignette_mask);
    EXPECT_EQ(a, b);
    EXPECT_EQ(run_offscreen_frame(late_first, 1.2f), run_offscreen_frame(forwards, 1.2f));
}

TEST(OffscreenFrame, RenderersSharingABoardPaintItOnceAndTheSameFramesAsAlone) {
    const model::Project project = testing::bulb_and_text();
    FrameRenderer alone = testing::renderer_for(project, 360, model::VideoShape::Wide);
    const auto shared = std::make_shared<SharedBoard>();
    FrameRenderer first = testing::renderer_for(project, 360, model::VideoShape::Wide);
    FrameRenderer second = testing::renderer_for(project, 360, model::VideoShape::Wide);
    first.shared_board = shared;
    second.shared_board = shared;
    for (const float t : {1.2f, 3.0f}) {
        const std::vector<std::uint8_t> expected = run_offscreen_frame(alone, t);
        EXPECT_EQ(run_offscreen_frame(second, t), expected) << "t " << t;
        EXPECT_EQ(run_offscreen_frame(first, t), expected) << "t " << t;
    }
    // One background and one mask in memory for both.
    ASSERT_TRUE(first.background && first.vignette_mask);
    EXPECT_EQ(first.background, second.background);
    EXPECT_EQ(first.vignette_mask, second.vignette_mask);
    EXPECT_NE(first.background, alone.background);
    // A renderer of another size given the same board paints its own.
    FrameRenderer smaller = testing::renderer_for(project, 180, model::VideoShape::Wide);
    smaller.shared_board = shared;
    FrameRenderer smaller_alone = testing::renderer_for(project, 180, model::VideoShape::Wide);
    EXPECT_EQ(run_offscreen_frame(smaller, 3.0f), run_offscreen_frame(smaller_alone, 3.0f));
    EXPECT_EQ(smaller.background->size(), std::size_t(smaller.width) * smaller.height * 4);
}

// A renderer starts frames from what its last frame had settled (the
// finished bulb, the typed letters): walking forwards, standing still and
// jumping back, each frame is still the one a fresh renderer paints.
TEST(OffscreenFrame, FramesStartedFromTheSettledPartOfTheLastAreTheSameAsFreshOnes) {
    const model::Project project = testing::bulb_and_text();
    FrameRenderer walker = testing::renderer_for(project, 360, model::VideoShape::Wide);
    bool started_settled = false;
    for (const float t : {0.6f, 1.0f, 1.8f, 2.2f, 2.3f, 2.4f, 2.8f, 3.2f, 4.0f, 4.0f, 2.3f, 1.0f, 3.2f, 0.0f}) {
        const std::vector<std::uint8_t> walked = run_offscreen_frame(walker, t);
        started_settled = started_settled || walker.settled > 0;
        FrameRenderer fresh = testing::renderer_for(project, 360, model::VideoShape::Wide);
        ASSERT_EQ(walked, run_offscreen_frame(fresh, t)) << "t = " << t;
    }
    EXPECT_TRUE(started_settled);
}

// Drawings and texts in many colours all at one spot, each drawn in turn:
// at the end every one of them is in view, one over the other.
model::Project stacked_crowd(int items) {
    const char* drawings[] = {"Light bulb", "House", "Tree", "Rocket", "Gear", "Clock"};
    model::Project p = testing::bulb_and_text();
    p.elements.clear();
    for (int i = 0; i < items; ++i) {
        model::Element e;
        e.id = std::uint64_t(i + 1);
        e.pos = {float(i % 3) * 40.0f, float(i % 2) * 30.0f};
        e.move_secs = 0.1f;
        e.draw_secs = 0.3f;
        e.pause_secs = 0.1f;
        e.rotation = i % 5 == 2 ? 12.0f : 0.0f;
        e.color = {std::uint8_t(i * 41), std::uint8_t(200 - i * 3), std::uint8_t(i * 17)};
        if (i % 2 == 0) {
            e.kind = model::DrawingKind{drawings[(i / 2) % 6]};
        } else {
            e.kind = model::TextKind{fmt::format("Idea number {}", i), 60.0f, i % 4 == 1 ? "" : "Handwriting (pen)"};
        }
        p.elements.push_back(e);
    }
    p.next_id = std::uint64_t(items + 1);
    return p;
}

// A crowded frame past its renderer's budget is painted a slice at a time:
// the pixels are those of the frame drawn whole, no slice holds more than
// about the budget's triangles though the whole frame holds many times it,
// and the frames after it (which start from no settled part) are still
// those a fresh renderer paints.
TEST(OffscreenFrame, ACrowdPaintedInSlicesIsThePictureOfTheWholeFrame) {
    const model::Project project = stacked_crowd(36);
    const float late = model::timeline_duration(project) - 0.3f;
    constexpr std::size_t BUDGET = 256 * 1024;

    FrameRenderer whole = testing::renderer_for(project, 360, model::VideoShape::Wide);
    whole.slice_bytes = 0;
    const std::vector<std::uint8_t> expected = run_offscreen_frame(whole, late);
    EXPECT_EQ(whole.last_slices, 1u);
    EXPECT_GT(whole.most_slice_vertices * sizeof(paint::Vertex), 6 * BUDGET);
    ASSERT_GT(ink_in(expected, whole.width, 0, 0, whole.width, whole.height), 2000);

    FrameRenderer sliced = testing::renderer_for(project, 360, model::VideoShape::Wide);
    sliced.slice_bytes = BUDGET;
    // Late and early frames in turn, and the same frame twice.
    for (const float t : {late, 0.35f, 0.45f, 0.45f, late, late}) {
        const std::vector<std::uint8_t> frame = run_offscreen_frame(sliced, t);
        FrameRenderer fresh = testing::renderer_for(project, 360, model::VideoShape::Wide);
        fresh.slice_bytes = 0;
        ASSERT_EQ(frame, run_offscreen_frame(fresh, t)) << "t = " << t;
        if (t == late) {
            EXPECT_GE(sliced.last_slices, 6u);
            EXPECT_LE(sliced.most_slice_vertices * sizeof(paint::Vertex), 2 * BUDGET);
            EXPECT_EQ(sliced.settled, 0u);
        }
    }
    EXPECT_EQ(run_offscreen_frame(sliced, late), expected);
    testing::write_png(testing::frames_dir() / "sliced-crowd.png", sliced.width, sliced.height, expected);
}

TEST(OffscreenFrame, AnEmptyBoardIsTheBackgroundTimesTheVignetteMask) {
    FrameRenderer r = testing::renderer_for(testing::empty_board(model::BoardTexture::Paper, true), 200,
                                            model::VideoShape::Wide);
    ASSERT_EQ(r.width, 356u);
    ASSERT_EQ(r.height, 200u);
    const std::vector<std::uint8_t> f = run_offscreen_frame(r, 0.5f);
    ASSERT_TRUE(r.background);
    ASSERT_TRUE(r.vignette_mask);
    const std::vector<std::uint8_t>& bg = *r.background;
    const std::vector<std::uint8_t>& mask = *r.vignette_mask;
    ASSERT_EQ(mask.size(), std::size_t(r.width) * r.height);
    for (std::size_t i = 0; i < mask.size(); ++i) {
        for (int c = 0; c < 3; ++c) ASSERT_EQ(f[i * 4 + c], scale_channel(bg[i * 4 + c], mask[i])) << "pixel " << i;
        ASSERT_EQ(f[i * 4 + 3], 255) << "pixel " << i;
    }
    // The mask leaves the inner rectangle (22 % and 20 % in from the sides)
    // untouched and is darkest at the corners (black at alpha 32 over white).
    for (std::uint32_t y = 41; y < 159; ++y) {
        for (std::uint32_t x = 79; x < 277; ++x) ASSERT_EQ(mask[y * r.width + x], 255) << x << ", " << y;
    }
    for (const std::size_t corner : {std::size_t(0), std::size_t(r.width - 1), mask.size() - r.width, mask.size() - 1}) {
        EXPECT_GE(mask[corner], 222);
        EXPECT_LE(mask[corner], 226);
    }
}

TEST(OffscreenFrame, WithoutTheVignetteAFrameIsTheBackgroundMadeOpaque) {
    FrameRenderer r = testing::renderer_for(testing::empty_board(model::BoardTexture::Chalk, false), 120,
                                            model::VideoShape::Square);
    const std::vector<std::uint8_t> f = run_offscreen_frame(r, 0.0f);
    EXPECT_FALSE(r.vignette_mask);
    ASSERT_TRUE(r.background);
    ASSERT_EQ(f.size(), r.background->size());
    std::vector<std::uint8_t> expected = *r.background;
    for (std::size_t i = 3; i < expected.size(); i += 4) expected[i] = 255;
    EXPECT_EQ(f, expected);
    EXPECT_TRUE(r.rough);
}

TEST(OffscreenFrame, TheCachedBackgroundAndMaskAreNeverPaintedAgain) {
    FrameRenderer r = testing::renderer_for(testing::empty_board(model::BoardTexture::Paper, true), 90,
                                            model::VideoShape::Wide);
    const std::vector<std::uint8_t> first = run_offscreen_frame(r, 0.0f);
    // An empty board's frame is the background finished, which is kept too.
    ASSERT_TRUE(r.finished_background);
    EXPECT_EQ(*r.finished_background, first);
    // Whatever the caches hold is what later frames start from (the finished
    // background, made from the two, is dropped with them).
    r.finished_background.reset();
    for (std::size_t i = 0; i < r.background->size(); i += 4) {
        (*r.background)[i] = 200;
        (*r.background)[i + 1] = 100;
        (*r.background)[i + 2] = 50;
        (*r.background)[i + 3] = 0;
    }
    std::fill(r.vignette_mask->begin(), r.vignette_mask->end(), std::uint8_t(128));
    const std::vector<std::uint8_t> f = run_offscreen_frame(r, 1.0f);
    for (std::size_t i = 0; i < f.size(); i += 4) {
        ASSERT_EQ((testing::Pixel{f[i], f[i + 1], f[i + 2], f[i + 3]}), (testing::Pixel{100, 50, 25, 255}));
    }
    // Without a mask the frame takes the background's colours unchanged.
    r.vignette_mask.reset();
    const std::vector<std::uint8_t> g = run_offscreen_frame(r, 1.0f);
    EXPECT_EQ((testing::Pixel{g[0], g[1], g[2], g[3]}), (testing::Pixel{200, 100, 50, 255}));
    EXPECT_FALSE(r.vignette_mask);
}

TEST(OffscreenFrame, BandsReachTheSinkFinishedOnTheirOwnThreads) {
    FrameRenderer r = testing::renderer_for(testing::bulb_and_text(), 360, model::VideoShape::Wide);
    const std::thread::id caller = std::this_thread::get_id();
    std::vector<std::uint32_t> sums(std::size_t(r.width) * r.height * 4, 0);
    std::vector<std::atomic<int>> row_visits(r.height);
    std::atomic<bool> on_caller{false};
    std::mutex ids_lock;
    std::set<std::thread::id> ids;
    const BandSink sink = [&](const FrameBand& band) {
        if (std::this_thread::get_id() == caller) on_caller = true;
        {
            std::lock_guard lock(ids_lock);
            ids.insert(std::this_thread::get_id());
        }
        ASSERT_EQ(band.bytes.size(), std::size_t(band.rows) * r.width * 4);
        for (std::uint32_t y = band.first_row; y < band.first_row + band.rows; ++y) ++row_visits[y];
        // The export's blur adds each sample into its sums like this, band by
        // band, without a lock.
        std::uint32_t* out = sums.data() + std::size_t(band.first_row) * r.width * 4;
        for (std::size_t i = 0; i < band.bytes.size(); ++i) out[i] += band.bytes[i];
    };
    std::vector<std::uint8_t> frame;
    for (const float t : {1.2f, 4.0f}) {
        run_offscreen_frame_into(r, t, frame, sink);
        ASSERT_EQ(frame.size(), sums.size());
        EXPECT_TRUE(all_opaque(frame));
    }
    // What the sink saw is the finished frames: opaque, vignetted.
    const std::vector<std::uint8_t> a = run_offscreen_frame(r, 1.2f);
    const std::vector<std::uint8_t> b = run_offscreen_frame(r, 4.0f);
    EXPECT_EQ(frame, b);
    for (std::size_t i = 0; i < sums.size(); ++i) ASSERT_EQ(sums[i], std::uint32_t(a[i]) + b[i]) << "byte " << i;
    for (std::uint32_t y = 0; y < r.height; ++y) EXPECT_EQ(row_visits[y].load(), 2) << "row " << y;
    EXPECT_FALSE(on_caller);
    EXPECT_GE(ids.size(), 1u);
}

TEST(OffscreenFrame, ATallOutputPaintsTheReframedBoard) {
    FrameRenderer r = testing::renderer_for(testing::bulb_and_text(), 360, model::VideoShape::Tall);
    ASSERT_EQ(r.width, 360u);
    ASSERT_EQ(r.height, 640u);
    const std::vector<std::uint8_t> f = run_offscreen_frame(r, 5.0f);
    ASSERT_EQ(f.size(), 360u * 640u * 4u);
    EXPECT_TRUE(all_opaque(f));
    EXPECT_GT(ink_in(f, r.width, 0, 0, r.width, r.height), 400);
    EXPECT_LT(patch_brightness(f, r.width, 0, 0, 8), patch_brightness(f, r.width, 176, 316, 8) - 40);
    EXPECT_TRUE(testing::write_png(testing::frames_dir() / "bulb_and_text_tall_t5.0.png", r.width, r.height, f));
}

}  // namespace
}  // namespace ovrane::offscreen

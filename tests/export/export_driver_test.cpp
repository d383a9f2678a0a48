// The export driver: frame counts, motion blur, whole exports of small real
// projects to MP4, GIF and PNG frames, and cancelling.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <algorithm>
#include <fstream>
#include <map>
#include <thread>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "export/audio_support.hpp"
#include "export/export_driver.hpp"
#include "export/export_fixtures.hpp"
#include "export/export_support.hpp"
#include "export/png_file.hpp"
#include "export/prepare.hpp"
#include "fonts/fake_curl.hpp"
#include "foundation/download.hpp"
#include "web/card_store.hpp"
#include "model/timing.hpp"
#include "reframe/reframe.hpp"
#include "render/element_size.hpp"
#include "thorvg/engine.hpp"

namespace ovrane::exporting {
namespace {

using namespace ovrane::export_testing;

std::expected<ExportOutcome, std::string> export_to(const model::Project& project, const fs::path& output,
                                                    std::uint32_t quality, ExportProgress& progress,
                                                    model::VideoShape shape = model::VideoShape::Wide) {
    return export_animation(project, output.string(), quality, shape, progress, reframe::reframe_project);
}

class ExportRun : public ::testing::Test {
protected:
    void SetUp() override { use_built_vector_engine(); }
};

TEST(ExportNumbers, FrameCountsAndSizes) {
    EXPECT_EQ(export_frame_count(4.01f, 25.0f), 101u);
    EXPECT_EQ(export_frame_count(4.01f, 12.5f), 51u);
    EXPECT_EQ(export_frame_count(2.0f, 25.0f), 50u);
    EXPECT_EQ(export_frame_count(2.0f, 12.5f), 25u);
    EXPECT_EQ(export_frame_count(-1.0f, 25.0f), 0u);
    EXPECT_EQ(export_frame_count(NAN, 25.0f), 0u);
    EXPECT_EQ(export_frame_count(1e30f, 25.0f), UINT32_MAX);
    EXPECT_EQ(export_short_side(OutputKind::Mp4, 240), 360u);
    EXPECT_EQ(export_short_side(OutputKind::Mp4, 4000), 2160u);
    EXPECT_EQ(export_short_side(OutputKind::PngFrames, 720), 720u);
    EXPECT_EQ(export_short_side(OutputKind::Gif, 1080), 360u);
    EXPECT_EQ(export_short_side(OutputKind::Gif, 100), 360u);
    EXPECT_EQ(export_fps(OutputKind::Gif), 12.5f);
    EXPECT_EQ(export_fps(OutputKind::Mp4), 25.0f);
    EXPECT_EQ(export_fps(OutputKind::PngFrames), 25.0f);
}

TEST(MotionBlur, SamplesSpreadOverTheShutter) {
    const float dt = 0.04f, half = 0.02f;
    // Below 6 pixels: one painting at t.
    EXPECT_EQ(blur_samples(5.9f, 1.0f, dt).times, std::vector<float>{1.0f});
    EXPECT_EQ(blur_samples(0.0f, 0.0f, dt).times, std::vector<float>{0.0f});

    // A pan of 10 pixels: 4 samples over half a frame, centred on t.
    const BlurSamples ten = blur_samples(10.0f, 1.0f, dt);
    ASSERT_EQ(ten.times.size(), 4u);
    EXPECT_FLOAT_EQ(ten.shutter, half);
    for (int k = 0; k < 4; ++k) EXPECT_NEAR(ten.times[k], 1.0f - half / 2 + (k + 0.5f) * half / 4, 1e-6f);

    // 6 pixels: the fewest samples, 3.
    EXPECT_EQ(blur_samples(6.0f, 1.0f, dt).times.size(), 3u);

    // Very fast: 20 samples over a quarter of the half frame.
    const BlurSamples fast = blur_samples(200.0f, 2.0f, dt);
    ASSERT_EQ(fast.times.size(), 20u);
    EXPECT_FLOAT_EQ(fast.shutter, 0.25f * half);
    EXPECT_NEAR(fast.times.front(), 2.0f - fast.shutter / 2 + 0.5f * fast.shutter / 20, 1e-6f);
    EXPECT_EQ(blur_samples(1e9f, 2.0f, dt).times.size(), 20u);

    // Frame 0: samples before the start are painted at 0.
    const BlurSamples first = blur_samples(40.0f, 0.0f, dt);
    ASSERT_EQ(first.times.size(), 16u);
    EXPECT_EQ(first.times[0], 0.0f);
    EXPECT_EQ(first.times[7], 0.0f);
    EXPECT_GT(first.times[8], 0.0f);
}

TEST(MotionBlur, TheMeanIsRoundedToNearest) {
    const std::vector<std::uint8_t> a{0, 1, 255, 10}, b{0, 1, 255, 11}, c{1, 0, 255, 11};
    std::vector<std::uint16_t> sums(4, 999);
    accumulate_band(a, sums, true);  // the first painting replaces old sums
    accumulate_band(b, sums, false);
    std::vector<std::uint8_t> out(4);
    finish_blur_band(c, sums, 3, out);  // the last one is added on the way
    EXPECT_EQ(out, (std::vector<std::uint8_t>{0, 1, 255, 11}));  // 1/3 down, 2/3 up, 32/3 = 10.67 up
    accumulate_band(c, sums, false);
    EXPECT_EQ(sums, (std::vector<std::uint16_t>{1, 2, 765, 32}));
    average_band(sums, 3, out);
    EXPECT_EQ(out, (std::vector<std::uint8_t>{0, 1, 255, 11}));

    // Long bands go sixteen bytes at a time, short ends one by one: the sums
    // are the same everywhere.
    std::vector<std::uint8_t> x(37), y(37);
    for (std::size_t i = 0; i < x.size(); ++i) {
        x[i] = static_cast<std::uint8_t>(i * 7 + 200);
        y[i] = static_cast<std::uint8_t>(255 - i * 3);
    }
    std::vector<std::uint16_t> long_sums(37, 7);
    accumulate_band(x, long_sums, true);
    accumulate_band(y, long_sums, false);
    accumulate_band(y, long_sums, false);
    for (std::size_t i = 0; i < x.size(); ++i) ASSERT_EQ(long_sums[i], x[i] + 2 * y[i]) << "byte " << i;
    // Paintings of the bare background are put in the sums at once: nineteen
    // of them (the most before the last) as nineteen additions would.
    multiply_band(x, 19, long_sums);
    for (std::size_t i = 0; i < x.size(); ++i) ASSERT_EQ(long_sums[i], 19 * x[i]) << "byte " << i;

    // Every possible sum of n paintings, for every n the blur uses, rounds
    // as (sum + n / 2) / n; n paintings of 255 stay 255.
    for (std::uint32_t n = 1; n <= 20; ++n) {
        std::vector<std::uint16_t> all;
        for (std::uint32_t s = 0; s <= 255 * n; ++s) all.push_back(static_cast<std::uint16_t>(s));
        std::vector<std::uint8_t> mean(all.size());
        average_band(all, n, mean);
        for (std::size_t i = 0; i < all.size(); ++i)
            ASSERT_EQ(mean[i], (all[i] + n / 2) / n) << "n " << n << " sum " << all[i];
        // The same with the last painting added on the way.
        std::vector<std::uint16_t> rest(all.size());
        std::vector<std::uint8_t> last(all.size());
        for (std::size_t i = 0; i < all.size(); ++i) {
            last[i] = static_cast<std::uint8_t>(std::min<std::uint32_t>(all[i], 255));
            rest[i] = static_cast<std::uint16_t>(all[i] - last[i]);
        }
        finish_blur_band(last, rest, n, mean);
        for (std::size_t i = 0; i < all.size(); ++i)
            ASSERT_EQ(mean[i], (all[i] + n / 2) / n) << "n " << n << " sum " << all[i];
    }
}

model::TimelineState state_with(model::Pair center, float zoom, std::vector<float> progress,
                                std::vector<float> exits) {
    model::TimelineState s;
    s.camera.center = center;
    s.camera.zoom = zoom;
    s.progress = std::move(progress);
    s.exit_progress = std::move(exits);
    return s;
}

TEST(MotionBlur, MotionEstimateCountsCameraAndMovingItems) {
    model::Project p = model::default_project();
    p.elements.resize(2);
    p.elements[0].reveal = model::Reveal::Fade;
    p.elements[1].reveal = model::Reveal::MoveIn;
    p.elements[1].exit = model::Exit::SlideOut;
    const std::uint32_t w = 1920;
    // Standing still.
    EXPECT_EQ(motion_estimate(p, state_with({0, 0}, 1, {1, 1}, {0, 0}), state_with({0, 0}, 1, {1, 1}, {0, 0}), w), 0.0f);
    // A pan of 30 board units at zoom 2 on a 1920 frame of a Wide project: 60 px.
    EXPECT_FLOAT_EQ(motion_estimate(p, state_with({0, 0}, 2, {1, 1}, {0, 0}), state_with({18, 24}, 2, {1, 1}, {0, 0}), w),
                    60.0f);
    // A Tall project's reference is 1080 wide.
    model::Project tall = p;
    tall.shape = model::VideoShape::Tall;
    EXPECT_FLOAT_EQ(motion_estimate(tall, state_with({0, 0}, 1, {1, 1}, {0, 0}), state_with({108, 0}, 1, {1, 1}, {0, 0}), 1080),
                    108.0f);
    // Zooming from 1 to 1.01: |ln 1.01| x 1920 x 0.5.
    EXPECT_NEAR(motion_estimate(p, state_with({0, 0}, 1, {1, 1}, {0, 0}), state_with({0, 0}, 1.01f, {1, 1}, {0, 0}), w),
                std::log(1.01) * 960.0, 0.01);
    // A fade never counts; a move-in does while it runs.
    EXPECT_EQ(motion_estimate(p, state_with({0, 0}, 1, {0.2f, 1}, {0, 0}), state_with({0, 0}, 1, {0.6f, 1}, {0, 0}), w), 0.0f);
    EXPECT_NEAR(motion_estimate(p, state_with({0, 0}, 1, {1, 0.5f}, {0, 0}), state_with({0, 0}, 1, {1, 0.51f}, {0, 0}), w),
                0.01 * 1920 * 1.15 * 2.0, 0.001);
    // Not yet started in B, or finished in A: nothing.
    EXPECT_EQ(motion_estimate(p, state_with({0, 0}, 1, {1, 0}, {0, 0}), state_with({0, 0}, 1, {1, 0}, {0, 0}), w), 0.0f);
    // A sliding exit counts; a fading one does not.
    EXPECT_GT(motion_estimate(p, state_with({0, 0}, 1, {1, 1}, {0, 0.1f}), state_with({0, 0}, 1, {1, 1}, {0, 0.3f}), w), 6.0f);
    p.elements[1].exit = model::Exit::FadeOut;
    EXPECT_EQ(motion_estimate(p, state_with({0, 0}, 1, {1, 1}, {0, 0.1f}), state_with({0, 0}, 1, {1, 1}, {0, 0.3f}), w), 0.0f);
}

TEST_F(ExportRun, NothingToExport) {
    ExportProgress progress;
    progress.total = 77;
    model::Project empty = end_hold_only(0.0f);
    const fs::path out = fresh_dir("nothing") / "clip.mp4";
    auto result = export_to(empty, out, 720, progress);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "There's nothing to export yet. Add something to the board first.");
    EXPECT_EQ(progress.total.load(), 77u);
    EXPECT_FALSE(progress.frames_done.load());
    EXPECT_FALSE(fs::exists(out));
}

TEST_F(ExportRun, AnEndHoldAloneGivesFiftyPngFramesOrOneLongGifFrame) {
    const model::Project p = end_hold_only(2.0f);
    ExportProgress progress;
    const fs::path folder = fresh_dir("hold") / "frames";
    auto frames = export_to(p, folder, 360, progress);
    ASSERT_TRUE(frames) << frames.error();
    EXPECT_EQ(*frames, ExportOutcome(Saved{folder.string()}));
    EXPECT_EQ(progress.total.load(), 50u);
    EXPECT_EQ(progress.frame.load(), 50u);
    EXPECT_TRUE(progress.frames_done.load());
    std::size_t count = 0;
    for (const auto& entry : fs::directory_iterator(folder)) {
        (void)entry;
        ++count;
    }
    EXPECT_EQ(count, 50u);
    const PngRead first = read_png(folder / "frame_00001.png");
    const PngRead last = read_png(folder / "frame_00050.png");
    ASSERT_TRUE(first.ok && last.ok);
    EXPECT_EQ(first.width, 640u);
    EXPECT_EQ(first.height, 360u);
    EXPECT_EQ(first.pixels, last.pixels);  // the empty board does not change
    EXPECT_EQ(first.pixels[3], 255);

    // The same two seconds as a GIF: 25 frames merged into one of 200
    // hundredths, whatever the quality asked for.
    ExportProgress gif_progress;
    const fs::path gif_path = fresh_dir("hold-gif") / "hold.gif";
    auto gif = export_to(p, gif_path, 1080, gif_progress);
    ASSERT_TRUE(gif) << gif.error();
    EXPECT_EQ(gif_progress.total.load(), 25u);
    const GifRead read = read_gif(gif_path);
    ASSERT_TRUE(read.ok);
    EXPECT_EQ(read.width, 640);
    EXPECT_EQ(read.height, 360);
    ASSERT_EQ(read.frames.size(), 1u);
    EXPECT_EQ(read.frames[0].delay, 200);
}

// An export of a board with an SVG item: once it is drawn, the frames show
// the picture's own colours.
TEST_F(ExportRun, AVectorItemIsInTheFramesOnceDrawn) {
    const fs::path dir = fresh_dir("vector-export");
    const model::Project p = vector_flag_project(dir / "flag.svg");
    ExportProgress progress;
    const fs::path folder = dir / "frames";
    auto frames = export_to(p, folder, 360, progress);
    ASSERT_TRUE(frames) << frames.error();
    const std::uint32_t total = progress.total.load();
    ASSERT_GT(total, 1u);
    for (const std::uint32_t n : {total / 2 + 1, total}) {
        SCOPED_TRACE(n);
        const PngRead frame = read_png(folder / fmt::format("frame_{:05}.png", n));
        ASSERT_TRUE(frame.ok);
        const auto [green, blue] = green_and_blue(frame.pixels);
        EXPECT_GT(green, frame.pixels.size() / 4 / 50);
        EXPECT_GT(blue, frame.pixels.size() / 4 / 50);
    }
}

TEST_F(ExportRun, AShortProjectBecomesAFullHdMp4) {
    const model::Project p = short_fixture();
    const float length = model::video_length(p);
    ASSERT_GT(length, 2.0f);
    ASSERT_LT(length, 3.0f);
    ExportProgress progress;
    const fs::path out = fresh_dir("fixture-mp4") / "fixture.mp4";
    auto result = export_to(p, out, 1080, progress);
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(*result, ExportOutcome(Saved{out.string()}));
    const std::uint32_t want = static_cast<std::uint32_t>(std::ceil(length * 25.0f));
    EXPECT_EQ(progress.total.load(), want);
    EXPECT_EQ(progress.frame.load(), want);
    const VideoInfo info = probe_video(out);
    EXPECT_EQ(info.codec, "h264");
    EXPECT_EQ(info.pix_fmt, "yuv420p");
    EXPECT_EQ(info.width, 1920);
    EXPECT_EQ(info.height, 1080);
    EXPECT_EQ(info.frame_rate, "25/1");
    EXPECT_EQ(info.frames, static_cast<int>(want));
    EXPECT_TRUE(info.audio_codec.empty());  // no narration, music or effects
    EXPECT_TRUE(ffmpeg_children().empty());
}

// A board of flat colours: the brand orange behind three drawings filled
// with a blue, a yellow and a green, on a clean board without vignette, all
// drawn at once and held.
model::Project flat_colours() {
    model::Project p = model::default_project();
    p.background = {227, 86, 45};
    p.texture = model::BoardTexture::Clean;
    p.vignette = false;
    p.zoom_out_at_end = false;
    p.camera_drift = false;
    p.punch_in = false;
    p.end_hold_secs = 0.4f;
    p.hand_look = model::HandLook::Classic;
    const std::pair<const char*, model::Rgb> fills[] = {
        {"Star", {40, 90, 220}}, {"Cloud", {255, 214, 90}}, {"Gear", {60, 170, 90}}};
    for (std::size_t i = 0; i < 3; ++i) {
        auto item = board_item(i + 1, model::DrawingKind{fills[i].first}, {-600.0f + 600.0f * float(i), 0.0f},
                               model::Reveal::Instant, 0.0f, 0.02f, 0.0f);
        item.color = {34, 34, 40};
        item.fill = fills[i].second;
        item.scale = 2.2f;
        item.camera = model::Camera{{0.0f, 0.0f}, 1.0f};
        p.elements.push_back(item);
    }
    p.next_id = 4;
    return p;
}

// The last frame of a video as 8-bit RGB, decoded as a player does: by the
// matrix and range its stream names, BT.709 at limited range where it names
// none (as players take HD video). Exact conversions, so that only the
// video's own error shows.
std::vector<std::uint8_t> last_frame_as_played(const fs::path& video, int width, int height) {
    std::string matrix = "bt709", range = "tv";
    for (auto& [key, value] : probe_pairs({"-v", "error", "-select_streams", "v:0", "-show_entries",
                                           "stream=color_space,color_range", "-of", "default=nw=1", video.string()})) {
        if (key == "color_space" && (value == "smpte170m" || value == "bt470bg")) matrix = "bt601";
        if (key == "color_range" && value == "pc") range = "pc";
    }
    platform::Command decode;
    decode.program = "ffmpeg";
    decode.args = {"-v", "error", "-i", video.string(), "-vf",
                   "scale=in_color_matrix=" + matrix + ":in_range=" + range + ":flags=accurate_rnd+full_chroma_int",
                   "-pix_fmt", "rgb24", "-f", "rawvideo", "-"};
    auto out = platform::run(decode);
    const std::size_t frame = std::size_t(width) * height * 3;
    if (!out || !out->success() || out->out.size() < frame) return {};
    return std::vector<std::uint8_t>(out->out.end() - std::ptrdiff_t(frame), out->out.end());
}

// The MP4 plays the colours the board painted: the frames are converted
// with the matrix the video is tagged with, BT.709 at limited range.
TEST_F(ExportRun, AnMp4PlaysTheColoursTheBoardPainted) {
    const model::Project p = flat_colours();
    ExportProgress progress;
    const fs::path dir = fresh_dir("colours");
    const fs::path video = dir / "colours.mp4";
    auto result = export_to(p, video, 360, progress);
    ASSERT_TRUE(result) << result.error();
    std::map<std::string, std::string> tags;
    for (auto& [key, value] : probe_pairs({"-v", "error", "-select_streams", "v:0", "-show_entries",
                                           "stream=color_space,color_transfer,color_primaries,color_range", "-of",
                                           "default=nw=1", video.string()}))
        tags[key] = value;
    EXPECT_EQ(tags["color_space"], "bt709");
    EXPECT_EQ(tags["color_transfer"], "bt709");
    EXPECT_EQ(tags["color_primaries"], "bt709");
    EXPECT_EQ(tags["color_range"], "tv");

    // What the board painted: the same export as PNG frames.
    ExportProgress frames_progress;
    auto frames = export_to(p, dir / "frames", 360, frames_progress);
    ASSERT_TRUE(frames) << frames.error();
    const PngRead painted = read_png(dir / "frames" / png_frame_name(frames_progress.total.load()));
    ASSERT_TRUE(painted.ok);
    const int w = int(painted.width), h = int(painted.height);
    const std::vector<std::uint8_t> played = last_frame_as_played(video, w, h);
    ASSERT_EQ(played.size(), std::size_t(w) * h * 3);

    // Flat areas: pixels whose neighbours twelve pixels around all have
    // their colour. Nearer a strong edge the halved colour resolution and the
    // compression leave errors of their own, whatever the colours.
    auto rgb_at = [&](int x, int y) {
        const std::uint8_t* q = painted.pixels.data() + (std::size_t(y) * w + x) * 4;
        return std::array<int, 3>{q[0], q[1], q[2]};
    };
    constexpr int kReach = 12;
    std::map<std::array<int, 3>, int> flat_points;
    int worst = 0;
    std::string worst_at;
    for (int y = kReach; y < h - kReach; y += 2)
        for (int x = kReach; x < w - kReach; x += 2) {
            const auto colour = rgb_at(x, y);
            bool flat = true;
            for (int dy = -kReach; dy <= kReach && flat; ++dy)
                for (int dx = -kReach; dx <= kReach && flat; ++dx) flat = rgb_at(x + dx, y + dy) == colour;
            if (!flat) continue;
            ++flat_points[colour];
            const std::uint8_t* q = played.data() + (std::size_t(y) * w + x) * 3;
            for (int c = 0; c < 3; ++c)
                if (std::abs(int(q[c]) - colour[c]) > worst) {
                    worst = std::abs(int(q[c]) - colour[c]);
                    worst_at = fmt::format("({}, {}): painted {},{},{}, played {},{},{}", x, y, colour[0], colour[1],
                                           colour[2], q[0], q[1], q[2]);
                }
        }
    // The orange and the three fills are among the flat areas.
    std::string found;
    for (const auto& [colour, count] : flat_points)
        found += fmt::format(" {},{},{}: {}", colour[0], colour[1], colour[2], count);
    EXPECT_GT((flat_points[{227, 86, 45}]), 1000) << found;
    for (const auto& fill : {std::array<int, 3>{40, 90, 220}, {255, 214, 90}, {60, 170, 90}})
        EXPECT_GE(flat_points[fill], 25) << found;
    EXPECT_LE(worst, 3) << worst_at;
}

TEST_F(ExportRun, AFrameThatCannotBeWrittenFailsTheExport) {
    // A folder holds the name of the third frame: the frames could not all
    // be put in place, so the export fails before it writes any.
    const fs::path folder = fresh_dir("unwritable-frame") / "frames";
    fs::create_directories(folder / "frame_00003.png");
    ExportProgress progress;
    auto result = export_to(end_hold_only(0.4f), folder, 360, progress);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "Can't write frames into " + folder.string() +
                                  ": it holds other files (frame_00003.png); choose a new or empty folder.");
    EXPECT_FALSE(fs::exists(folder / "frame_00002.png"));
}

TEST_F(ExportRun, AGifHasTheFrameDelaysOfItsChanges) {
    const model::Project p = short_fixture();
    const float length = model::video_length(p);
    ExportProgress progress;
    const fs::path out = fresh_dir("fixture-gif") / "fixture.gif";
    auto result = export_to(p, out, 720, progress, model::VideoShape::Square);
    ASSERT_TRUE(result) << result.error();
    const std::uint32_t frames = export_frame_count(length, 12.5f);
    EXPECT_EQ(progress.total.load(), frames);
    const GifRead gif = read_gif(out);
    ASSERT_TRUE(gif.ok);
    EXPECT_EQ(gif.width, 360);
    EXPECT_EQ(gif.height, 360);
    EXPECT_TRUE(gif.loops_forever);
    ASSERT_GE(gif.frames.size(), 5u);  // things are drawn: many different frames
    int delay_sum = 0;
    for (const GifFrameRead& f : gif.frames) {
        EXPECT_EQ(f.delay % 8, 0);
        EXPECT_GE(f.delay, 8);
        delay_sum += f.delay;
    }
    EXPECT_EQ(delay_sum, static_cast<int>(frames) * 8);
    // The end hold is still: the last GIF frame is longer than one frame.
    EXPECT_GE(gif.frames.back().delay, 16);
}

TEST_F(ExportRun, CancellingMidwayLeavesNoFileAndNoFfmpeg) {
    for (const char* name : {"cancel.mp4", "cancel.gif"}) {
        SCOPED_TRACE(name);
        const model::Project p = short_fixture();
        ExportProgress progress;
        const fs::path out = fresh_dir("cancel") / name;
        std::atomic<bool> seen_ffmpeg{false};
        std::jthread watcher([&](std::stop_token stop) {
            while (!stop.stop_requested() && progress.frame.load(std::memory_order_relaxed) < 8)
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            if (!ffmpeg_children().empty()) seen_ffmpeg = true;
            progress.cancel.store(true, std::memory_order_relaxed);
        });
        auto result = export_to(p, out, 720, progress);
        watcher.request_stop();
        watcher.join();
        ASSERT_TRUE(result) << result.error();
        EXPECT_EQ(*result, ExportOutcome(Cancelled{}));
        EXPECT_TRUE(progress.frames_done.load());
        EXPECT_LT(progress.frame.load(), progress.total.load());
        EXPECT_FALSE(fs::exists(out));
        EXPECT_TRUE(ffmpeg_children().empty());
        if (std::string(name).ends_with(".mp4")) {
            EXPECT_TRUE(seen_ffmpeg.load());
        }
    }
}

TEST_F(ExportRun, AnMp4ExportWithoutFfmpegSaysHowToInstallIt) {
    const fs::path empty = fresh_dir("no-ffmpeg");
    audio_testing::PathGuard path(empty.string());
    ExportProgress progress;
    const fs::path out = fresh_dir("no-ffmpeg-out") / "clip.mp4";
    auto result = export_to(short_fixture(), out, 720, progress);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), std::string(kFfmpegInstallMessage));
    EXPECT_FALSE(fs::exists(out));
    EXPECT_FALSE(progress.frames_done.load());
}

// ffmpeg is looked for beside the preparation, but its absence is still told
// before a card that needs drawing starts a browser.
TEST_F(ExportRun, AnMp4ExportWithoutFfmpegSaysSoBeforeDrawingACard) {
    model::Card card;
    card.template_key = "html";
    card.fields["html"] = "<p>Never drawn: no ffmpeg</p>";
    card.animate = false;
    const model::Project project = card_project(card);
    const auto request = web::make_card_request(2, project.elements[1].kind, project.elements[1].color);
    ASSERT_TRUE(request);
    ASSERT_FALSE(web::read_card_cache(request->key));

    const fs::path empty = fresh_dir("no-ffmpeg-card");
    audio_testing::PathGuard path(empty.string());
    ExportProgress progress;
    const fs::path out = fresh_dir("no-ffmpeg-card-out") / "card.mp4";
    auto result = export_to(project, out, 360, progress);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), std::string(kFfmpegInstallMessage));
    EXPECT_FALSE(web::read_card_cache(request->key)) << "the card was drawn first";
    EXPECT_FALSE(web::card_state(request->key)) << "the card was started first";
    EXPECT_FALSE(fs::exists(out));
}

// Mean absolute difference between horizontally neighbouring pixels: sharp
// edges score high, a smeared picture low.
double edge_energy(const std::vector<std::uint8_t>& rgba, std::uint32_t w, std::uint32_t h) {
    double sum = 0.0;
    for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 1; x < w; ++x)
            for (int c = 0; c < 3; ++c)
                sum += std::abs(int(rgba[(std::size_t(y) * w + x) * 4 + c]) - int(rgba[(std::size_t(y) * w + x - 1) * 4 + c]));
    return sum / (double(w) * h);
}

// Every motion-blurred frame of a pan down past things (bands empty in some
// samples and drawn on in others, both ways round) is the rounded mean of
// its samples, each painted whole on a renderer of its own.
TEST_F(ExportRun, ABlurredFrameIsTheMeanOfItsSamplesPaintedWhole) {
    model::Project p = fast_pan();
    for (model::Element& e : p.elements) {
        std::swap(e.pos[0], e.pos[1]);
        if (e.camera) std::swap(e.camera->center[0], e.camera->center[1]);
    }
    ExportPainter painter = new_export_painter(p, 360, model::VideoShape::Wide, reframe::reframe_project);
    offscreen::FrameRenderer whole = offscreen::new_frame_renderer(p, 360, model::VideoShape::Wide, reframe::reframe_project);
    const std::uint32_t total = export_frame_count(model::video_length(p), kVideoFps);
    std::uint32_t blurred = 0;
    for (std::uint32_t i = 0; i < total; ++i) {
        std::vector<std::uint8_t> pixels;
        if (paint_export_frame(painter, i, kVideoFps, pixels) == 1) continue;
        ++blurred;
        // The frame's time and shutter as the export reckons them.
        const float dt = 1.0f / kVideoFps;
        const float t = float(i) * dt;
        const model::TimelineState before =
            model::evaluate_timeline(painter.renderer.project, painter.measure, std::max(t - dt * 0.25f, 0.0f));
        const model::TimelineState after = model::evaluate_timeline(painter.renderer.project, painter.measure, t + dt * 0.25f);
        const BlurSamples samples =
            blur_samples(motion_estimate(painter.renderer.project, before, after, painter.renderer.width), t, dt);
        std::vector<std::uint32_t> sums(pixels.size(), 0);
        for (const float at : samples.times) {
            const std::vector<std::uint8_t> sample = offscreen::run_offscreen_frame(whole, at);
            ASSERT_EQ(sample.size(), sums.size());
            for (std::size_t b = 0; b < sums.size(); ++b) sums[b] += sample[b];
        }
        const auto n = std::uint32_t(samples.times.size());
        std::size_t differing = 0;
        for (std::size_t b = 0; b < sums.size(); ++b) differing += pixels[b] != std::uint8_t((sums[b] + n / 2) / n);
        EXPECT_EQ(differing, 0u) << "frame " << i << " of " << n << " samples";
    }
    EXPECT_GT(blurred, 3u);
}

TEST_F(ExportRun, AFastCameraPanIsMotionBlurred) {
    const model::Project p = fast_pan();
    // Find the frame of the fastest pan the way the export measures it.
    offscreen::FrameRenderer renderer = offscreen::new_frame_renderer(p, 540, model::VideoShape::Wide, reframe::reframe_project);
    paint::PaintContext& gui = *renderer.context;
    const model::ElementSizeFn measure = [&gui](const model::Element& e) { return render::element_bounding_size(gui, e); };
    const std::uint32_t total = export_frame_count(model::video_length(p), 25.0f);
    std::uint32_t fastest = 0;
    float fastest_motion = 0.0f;
    for (std::uint32_t i = 0; i < total; ++i) {
        const float t = float(i) * 0.04f;
        const float m = motion_estimate(renderer.project, model::evaluate_timeline(renderer.project, measure, std::max(t - 0.01f, 0.0f)),
                                        model::evaluate_timeline(renderer.project, measure, t + 0.01f), renderer.width);
        if (m > fastest_motion) {
            fastest_motion = m;
            fastest = i;
        }
    }
    ASSERT_GT(fastest_motion, 50.0f);

    ExportProgress progress;
    const fs::path folder = fresh_dir("pan") / "frames";
    auto result = export_to(p, folder, 540, progress);
    ASSERT_TRUE(result) << result.error();
    const PngRead blurred = read_png(folder / png_frame_name(fastest + 1));
    ASSERT_TRUE(blurred.ok);
    ASSERT_EQ(blurred.width, renderer.width);

    // The same moment painted once is much sharper than the exported frame.
    const std::vector<std::uint8_t> sharp = offscreen::run_offscreen_frame(renderer, float(fastest) * 0.04f);
    const double sharp_edges = edge_energy(sharp, renderer.width, renderer.height);
    const double blurred_edges = edge_energy(blurred.pixels, blurred.width, blurred.height);
    EXPECT_LT(blurred_edges, sharp_edges * 0.8) << "motion " << fastest_motion;
    EXPECT_GT(blurred_edges, 0.0);

    // Painted side by side by several renderers, the frames are exactly those
    // one painter paints in order.
    ExportPainter painter = new_export_painter(p, 540, model::VideoShape::Wide, reframe::reframe_project);
    for (std::uint32_t i : {0u, 1u, fastest - 1, fastest, fastest + 1, total - 1}) {
        std::vector<std::uint8_t> pixels;
        const std::uint32_t paintings = paint_export_frame(painter, i, 25.0f, pixels);
        EXPECT_EQ(paintings > 1, i + 1 >= fastest && i <= fastest + 1) << i;
        EXPECT_EQ(read_png(folder / png_frame_name(i + 1)).pixels, pixels) << "frame " << i;
    }

    // Kept in the build folder for looking at.
    const fs::path keep = fs::path(OVRANE_BINARY_DIR) / "test-frames" / "export";
    fs::create_directories(keep);
    fs::copy_file(folder / png_frame_name(fastest + 1), keep / "fast_pan_blurred.png", fs::copy_options::overwrite_existing);
    EXPECT_TRUE(write_png_rgba(keep / "fast_pan_sharp.png", sharp, renderer.width, renderer.height));
}

// A text whose emphasis mark is long finished, half way along a fast pan
// between two far cameras, across the board or down it: in the middle of the
// pan only the text and its mark are on screen.
model::Project marked_words_in_a_pan(model::Emphasis emphasis, bool down) {
    model::Project p = fast_pan();
    auto words = board_item(3, model::TextKind{"Mind the gap", 140.0f, "Clean"}, {0.0f, 0.0f}, model::Reveal::Instant,
                            0.0f, 0.02f, 1.2f);
    words.camera = p.elements.front().camera;
    words.emphasis = emphasis;
    p.elements = {p.elements.front(), words, p.elements.back()};
    p.next_id = 8;
    if (down) {
        for (model::Element& e : p.elements) {
            std::swap(e.pos[0], e.pos[1]);
            if (e.camera) std::swap(e.camera->center[0], e.camera->center[1]);
        }
    }
    return p;
}

// How far the mark's ink and the text's ink reach along one axis of a frame
// (0 across, 1 down), told apart by hue against the bare board.
struct InkReach {
    int mark_first = INT32_MAX, mark_last = -1;
    int text_first = INT32_MAX, text_last = -1;
    int mark_length() const { return mark_last - mark_first; }
    int text_length() const { return text_last - text_first; }
};

InkReach ink_reach(const std::vector<std::uint8_t>& frame, const std::vector<std::uint8_t>& bare, std::uint32_t width,
                   int axis) {
    InkReach reach;
    for (std::size_t i = 0; i + 4 <= std::min(frame.size(), bare.size()); i += 4) {
        const int at = axis == 0 ? int((i / 4) % width) : int((i / 4) / width);
        // The red mark darkens green almost as much as it reddens; the dark
        // blue text darkens it without reddening at all.
        const int redder = (frame[i] - frame[i + 1]) - (bare[i] - bare[i + 1]);
        const int darker = bare[i + 1] - frame[i + 1];
        if (redder > 3) {
            reach.mark_first = std::min(reach.mark_first, at);
            reach.mark_last = std::max(reach.mark_last, at);
        } else if (darker > 3 && redder * 4 < darker) {
            reach.text_first = std::min(reach.text_first, at);
            reach.text_last = std::max(reach.text_last, at);
        }
    }
    return reach;
}

// Painted as the export paints it, an underlined or ringed text smears in a
// pan, and its mark smears as far: along the pan, the mark's ink reaches
// further than in the same frame painted once by as much as the text's.
TEST_F(ExportRun, AnEmphasisMarkSmearsWithItsTextInAPan) {
    struct Case {
        model::Emphasis emphasis;
        bool down;
        const char* name;
    };
    for (const Case& c : {Case{model::Emphasis::Underline, false, "underlined_across"},
                          Case{model::Emphasis::Underline, true, "underlined_down"},
                          Case{model::Emphasis::Circle, false, "ringed_across"},
                          Case{model::Emphasis::Circle, true, "ringed_down"}}) {
        SCOPED_TRACE(c.name);
        const model::Project p = marked_words_in_a_pan(c.emphasis, c.down);
        ExportPainter painter = new_export_painter(p, 360, model::VideoShape::Wide, reframe::reframe_project);
        offscreen::FrameRenderer once = offscreen::new_frame_renderer(p, 360, model::VideoShape::Wide, reframe::reframe_project);
        const float dt = 1.0f / kVideoFps;
        // The frame of the fastest pan, as the export measures it.
        const std::uint32_t total = export_frame_count(model::video_length(p), kVideoFps);
        std::uint32_t fastest = 0;
        float fastest_motion = 0.0f;
        for (std::uint32_t i = 0; i < total; ++i) {
            const float t = float(i) * dt;
            const float m = motion_estimate(
                painter.renderer.project,
                model::evaluate_timeline(painter.renderer.project, painter.measure, std::max(t - dt * 0.25f, 0.0f)),
                model::evaluate_timeline(painter.renderer.project, painter.measure, t + dt * 0.25f), painter.renderer.width);
            if (m > fastest_motion) {
                fastest_motion = m;
                fastest = i;
            }
        }
        ASSERT_GT(fastest_motion, 50.0f);

        std::vector<std::uint8_t> blurred;
        ASSERT_GT(paint_export_frame(painter, fastest, kVideoFps, blurred), 1u);
        const std::vector<std::uint8_t> sharp = offscreen::run_offscreen_frame(once, float(fastest) * dt);
        ASSERT_TRUE(once.finished_background);
        const std::vector<std::uint8_t>& bare = *once.finished_background;
        const int axis = c.down ? 1 : 0;
        const InkReach smeared = ink_reach(blurred, bare, once.width, axis);
        const InkReach still = ink_reach(sharp, bare, once.width, axis);
        // Both wholly on screen, so their smears are not cut off.
        const int edge = int(c.down ? once.height : once.width) - 1;
        ASSERT_GT(still.mark_length(), 0);
        ASSERT_GT(still.text_length(), 20);
        ASSERT_GT(smeared.mark_first, 0);
        ASSERT_LT(smeared.mark_last, edge);
        ASSERT_GT(smeared.text_first, 0);
        ASSERT_LT(smeared.text_last, edge);

        const int text_smear = smeared.text_length() - still.text_length();
        const int mark_smear = smeared.mark_length() - still.mark_length();
        EXPECT_GT(text_smear, 12) << "motion " << fastest_motion;
        EXPECT_NEAR(mark_smear, text_smear, std::max(4, text_smear / 6));

        // Kept in the build folder for looking at.
        const fs::path keep = fs::path(OVRANE_BINARY_DIR) / "test-frames" / "export";
        fs::create_directories(keep);
        EXPECT_TRUE(write_png_rgba(keep / (std::string(c.name) + "_pan_blurred.png"), blurred, once.width, once.height));
        EXPECT_TRUE(write_png_rgba(keep / (std::string(c.name) + "_pan_sharp.png"), sharp, once.width, once.height));
    }
}

// A text in a font that can't be had (no network here: a stand-in curl
// answers as curl does without one) is drawn in the built-in font, and the
// export says so; fonts that are there say nothing.
TEST_F(ExportRun, AFontThatCouldNotBeDownloadedIsSaidWithAStandInCurlOffline) {
    fonts::testing::clear_fonts_dir();
    foundation::forget_reach();
    fonts::testing::FakeCurl curl;
    curl.fail_css(7);
    model::Project p = end_hold_only(0.4f);
    model::Element text;
    text.id = 1;
    text.kind = model::TextKind{"Hand lettered", 60.0f, "Caveat"};
    text.draw_secs = 0.2f;
    p.elements.push_back(text);
    text.id = 2;
    text.kind = model::TextKind{"Built in", 60.0f, "Clean"};
    p.elements.push_back(text);
    p.next_id = 3;
    ExportProgress progress;
    const fs::path out = fresh_dir("font-note") / "clip.gif";
    auto made = export_to(p, out, 360, progress);
    ASSERT_TRUE(made) << made.error();
    const auto* saved = std::get_if<Saved>(&*made);
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->warnings, std::vector<std::string>{
                                   "The font \"Caveat\" couldn't be downloaded, so its text shows in the built-in font."});
    EXPECT_TRUE(fs::is_regular_file(out));
}

}  // namespace
}  // namespace ovrane::exporting

namespace ovrane::exporting {
namespace {

// A vector picture that is there but that the engine draws at no size is
// said, as what a picture leaves out is; one it draws, and one that can't be
// read (said as unreadable already), are not.
TEST(ExportNotes, AVectorPictureTheEngineDrawsAtNoSizeIsSaid) {
    ::setenv("STROV_THORVG", (fs::path(OVRANE_BINARY_DIR) / "libovrane-vector.so").c_str(), 1);
    ASSERT_TRUE(thorvg::thorvg_available() || thorvg::thorvg_reload());
    const fs::path dir = fresh_dir("notes-undrawable-vector");
    fs::copy_file(fs::path(OVRANE_FIXTURES) / "thorvg" / "bands.svg", dir / "good.svg");
    std::ofstream(dir / "broken.svg") << "<svg";
    // Read and written anew by the guard, then refused by the engine.
    std::ofstream(dir / "sizeless.svg") << "<svg xmlns='http://www.w3.org/2000/svg' width='0' height='0'/>";
    model::Project project = model::default_project();
    for (const char* name : {"good.svg", "broken.svg", "gone.svg", "sizeless.svg"}) {
        model::Element item;
        item.id = project.elements.size() + 1;
        item.kind = model::VectorKind{(dir / name).string(), 400.0f, 200.0f, 0.0f, 0.0f};
        project.elements.push_back(item);
    }
    const std::string broken = "The picture \"" + (dir / "broken.svg").string() +
                               "\" can't be drawn: it isn't an SVG or Lottie picture that can be read, so it shows "
                               "as an empty box.";
    const std::string refused = "The picture \"" + (dir / "sizeless.svg").string() +
                                "\" can't be drawn: the vector engine (" + *thorvg::vector_engine_version() +
                                ") couldn't draw it, so it shows as an empty box.";
    const auto notes = unreadable_media_notes(project, OutputSound::Silent);
    EXPECT_EQ(std::ranges::count(notes, broken), 1) << fmt::format("{}", fmt::join(notes, "\n"));
    EXPECT_EQ(std::ranges::count(notes, refused), 1) << fmt::format("{}", fmt::join(notes, "\n"));
    for (const std::string& note : notes) EXPECT_EQ(note.find("ThorVG"), std::string::npos) << "the stand-in drew";
    for (const std::string& note : notes) {
        EXPECT_EQ(note.find("good.svg"), std::string::npos) << note;
        EXPECT_EQ(note.find("gone.svg\" can't be drawn"), std::string::npos) << note;
    }
}

}  // namespace
}  // namespace ovrane::exporting

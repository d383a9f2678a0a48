// Stills in every picture format, checked pixel by pixel after decoding them
// again; output names per shape; projects laid out for another shape.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "export/export_driver.hpp"
#include "export/export_fixtures.hpp"
#include "export/stills.hpp"
#include "fonts/font_context.hpp"
#include "model/timing.hpp"
#include "offscreen/frame_renderer.hpp"
#include "reframe/reframe.hpp"
#include "scene/decode_picture.hpp"
#include "support/test_files.hpp"
#include "thorvg/vector_picture.hpp"

namespace ovrane::exporting {
namespace {

namespace fs = std::filesystem;
using model::VideoShape;

constexpr std::uint32_t kQuality = 180;  // 320 x 180 wide: small and quick

// What the still should show: the same project painted straight through the
// offscreen renderer.
stages::RgbaPicture reference_frame(const model::Project& project, VideoShape shape, float t) {
    offscreen::FrameRenderer renderer =
        offscreen::new_frame_renderer(model::beat_snapped_copy(project), kQuality, shape);
    stages::RgbaPicture picture;
    picture.width = renderer.width;
    picture.height = renderer.height;
    picture.rgba = offscreen::run_offscreen_frame(renderer, t);
    return picture;
}

struct Difference {
    double mean = 0.0;
    int max = 0;
};

Difference compare_rgb(const stages::RgbaPicture& a, const stages::RgbaPicture& b) {
    Difference d;
    std::uint64_t sum = 0;
    std::size_t n = 0;
    for (std::size_t i = 0; i < a.rgba.size() && i < b.rgba.size(); ++i) {
        if (i % 4 == 3) continue;
        int diff = std::abs(int(a.rgba[i]) - int(b.rgba[i]));
        sum += static_cast<std::uint64_t>(diff);
        d.max = std::max(d.max, diff);
        ++n;
    }
    d.mean = n ? double(sum) / double(n) : 0.0;
    return d;
}

class Stills : public ::testing::Test {
protected:
    void SetUp() override {
        export_testing::use_built_vector_engine();
        dir = test_support::scratch_dir("stills");
    }
    fs::path dir;
};

TEST_F(Stills, EachFormatDecodesToTheFramePainted) {
    const model::Project project = export_testing::short_fixture();
    const float t = 1.2f;
    const stages::RgbaPicture expected = reference_frame(project, VideoShape::Wide, t);
    ASSERT_EQ(expected.width, 320u);
    ASSERT_EQ(expected.height, 180u);
    // The frame must show more than the board colour, or the checks below
    // would pass for a blank picture.
    ASSERT_GT(compare_rgb(expected, reference_frame(export_testing::end_hold_only(1.0f), VideoShape::Wide, 0)).max,
              100);

    struct Case {
        const char* name;
        double max_mean;  // lossy formats may differ a little on average
        int max_any;
    };
    const Case cases[] = {
        {"still.png", 0.0, 0}, {"still.TIFF", 0.0, 0}, {"still.tif", 0.0, 0},
        {"still.jpg", 2.5, 80}, {"still.jpeg", 2.5, 80}, {"still.gif", 3.0, 60},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path out = dir / c.name;
        auto saved = render_still_frame(project, out.string(), kQuality, VideoShape::Wide, t);
        ASSERT_TRUE(saved) << saved.error();
        auto decoded = scene::decode_picture_file(out);
        ASSERT_TRUE(decoded);
        EXPECT_EQ(decoded->width, expected.width);
        EXPECT_EQ(decoded->height, expected.height);
        const Difference d = compare_rgb(*decoded, expected);
        EXPECT_LE(d.mean, c.max_mean);
        EXPECT_LE(d.max, c.max_any);
        for (std::size_t i = 3; i < decoded->rgba.size(); i += 4) ASSERT_EQ(decoded->rgba[i], 255) << i;
    }
}

// A board holding an SVG item: the still shows the picture's own colours,
// on whichever engine the tests run (our stand-in, or ThorVG).
TEST_F(Stills, AVectorItemShowsItsInk) {
    const model::Project project = export_testing::vector_flag_project(dir / "flag.svg");
    const fs::path out = dir / "flag.png";
    auto saved = render_still_frame(project, out.string(), kQuality, VideoShape::Wide, 0.5f);
    ASSERT_TRUE(saved) << saved.error();
    auto decoded = scene::decode_picture_file(out);
    ASSERT_TRUE(decoded);
    const auto [green, blue] = export_testing::green_and_blue(decoded->rgba);
    const std::size_t pixels = decoded->rgba.size() / 4;
    EXPECT_GT(green, pixels / 50) << "the flag's green half";
    EXPECT_GT(blue, pixels / 50) << "the flag's blue half";
    EXPECT_NEAR(double(green), double(blue), double(green + blue) / 4);
}

// An SVG's words show on the engine the tests run on, one that takes no
// fonts too (it is given their outlines), and no note is needed.
TEST_F(Stills, VectorWordsShowOnEveryEngine) {
    const fs::path picture = dir / "hello.svg";
    std::ofstream(picture) << "<svg xmlns='http://www.w3.org/2000/svg' width='300' height='120'>"
                              "<text x='10' y='100' font-size='100' font-family='sans-serif' fill='#000000'>Hello"
                              "</text></svg>";
    model::Project project = export_testing::vector_flag_project(dir / "flag.svg");
    project.elements[0].kind = model::VectorKind{picture.string(), 300, 120, 0, 0};
    const auto pixels = thorvg::render_vector_frame(picture, 300, 120, 0.0f);
    ASSERT_TRUE(pixels.has_value());
    std::size_t inked = 0;
    for (std::size_t i = 3; i < pixels->size(); i += 4) inked += (*pixels)[i] > 128;
    EXPECT_GT(double(inked) / (300 * 120), 0.04) << "of the text's box inked";
    // Nothing is left out, so nothing is said of it.
    const auto notes = unreadable_media_notes(project, OutputSound::Silent);
    const auto of_it = [&](const std::string& note) { return note.find(picture.string()) != std::string::npos; };
    EXPECT_TRUE(std::ranges::none_of(notes, of_it)) << fmt::format("{}", fmt::join(notes, "\n"));
}

// A Vector item whose words are scaled up far (a 32-point letter scaled 4
// times in a 128-point icon, as Breeze's kwave.svg has it) shows the letter
// in a still at the highest quality as at a low one: drawn small first, its
// font once failed for good at the large size and the still came out empty.
TEST_F(Stills, AVectorItemsScaledUpWordsShowAtEveryQuality) {
    const fs::path picture = dir / "letter.svg";
    std::ofstream(picture) << "<svg xmlns='http://www.w3.org/2000/svg' width='128' height='128'>"
                              "<g transform='matrix(4,0,0,4,0,0)'><text x='2' y='28' font-size='32' "
                              "font-family='DejaVu Sans' fill='#555555'>K</text></g></svg>";
    model::Project project = export_testing::vector_flag_project(dir / "flag.svg");
    project.elements[0].kind = model::VectorKind{picture.string(), 768, 768, 0, 0};
    project.elements[0].scale = 1.0f;
    // Shown about 1600 pixels tall at 2160: past where the font failed.
    project.elements[0].camera = model::Camera{{0.0f, 0.0f}, 2.0f};
    const auto letter_share = [&](std::uint32_t quality) {
        const fs::path out = dir / fmt::format("letter-{}.png", quality);
        const auto saved = render_still_frame(project, out.string(), quality, VideoShape::Wide, 0.5f);
        EXPECT_TRUE(saved) << saved.error();
        const auto decoded = scene::decode_picture_file(out);
        if (!decoded) return 0.0;
        std::size_t grey = 0;
        for (std::size_t i = 0; i + 3 < decoded->rgba.size(); i += 4) {
            const int r = decoded->rgba[i], g = decoded->rgba[i + 1], b = decoded->rgba[i + 2];
            grey += std::abs(r - 0x55) < 24 && std::abs(g - 0x55) < 24 && std::abs(b - 0x55) < 24;
        }
        return double(grey) / double(decoded->rgba.size() / 4);
    };
    const double small = letter_share(720);
    const double large = letter_share(2160);
    EXPECT_GT(small, 0.05) << "the letter shows at 720";
    EXPECT_NEAR(large, small, 0.15 * small) << "the letter shows as much at 2160";
}

TEST_F(Stills, NegativeTimesShowTheFirstFrameAndShapesSetTheSize) {
    const model::Project project = export_testing::short_fixture();
    const fs::path early = dir / "early.png";
    const fs::path start = dir / "start.png";
    const fs::path later = dir / "later.png";
    ASSERT_TRUE(render_still_frame(project, early.string(), kQuality, VideoShape::Tall, -3.0f));
    ASSERT_TRUE(render_still_frame(project, start.string(), kQuality, VideoShape::Tall, 0.0f));
    ASSERT_TRUE(render_still_frame(project, later.string(), kQuality, VideoShape::Tall, 2.0f));
    auto a = scene::decode_picture_file(early);
    auto b = scene::decode_picture_file(start);
    auto c = scene::decode_picture_file(later);
    ASSERT_TRUE(a && b && c);
    EXPECT_EQ(a->width, 180u);
    EXPECT_EQ(a->height, 320u);
    EXPECT_EQ(*a, *b);
    EXPECT_NE(*b, *c);
    EXPECT_EQ(*c, reference_frame(project, VideoShape::Tall, 2.0f));
}

TEST_F(Stills, MissingFoldersAreCreated) {
    const fs::path out = dir / "new" / "deeper" / "frame.png";
    auto saved = render_still_frame(export_testing::short_fixture(), out.string(), kQuality, VideoShape::Square, 0.5f);
    ASSERT_TRUE(saved) << saved.error();
    auto decoded = scene::decode_picture_file(out);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->width, 180u);
    EXPECT_EQ(decoded->height, 180u);
}

TEST_F(Stills, PathsNotNamingAWritableFormatAreRefused) {
    const model::Project project = export_testing::end_hold_only(1.0f);
    const char* names[] = {"still.bmp", "still.webp", "still", "still.xyz", "still."};
    for (const char* name : names) {
        SCOPED_TRACE(name);
        const fs::path out = dir / name;
        auto saved = render_still_frame(project, out.string(), kQuality, VideoShape::Wide, 0.0f);
        ASSERT_FALSE(saved);
        EXPECT_TRUE(saved.error().starts_with("Couldn't save the picture: ")) << saved.error();
        EXPECT_GT(saved.error().size(), std::string_view("Couldn't save the picture: ").size());
        EXPECT_FALSE(fs::exists(out));
    }
    EXPECT_EQ(still_format_for("a/b.bmp").error(), "saving BMP pictures isn't supported");
    EXPECT_EQ(still_format_for("x.Jpg").value(), StillFormat::Jpeg);
}

TEST_F(Stills, FileErrorsNameTheirCause) {
    // A folder where the picture should go is refused as the doors refuse it.
    const fs::path out = dir / "taken.png";
    fs::create_directories(out);
    auto saved = render_still_frame(export_testing::end_hold_only(1.0f), out.string(), kQuality, VideoShape::Wide, 0);
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error(), "Can't write " + out.string() + ": it is a folder; choose a file name for the output.");
    EXPECT_TRUE(fs::is_directory(out));
}

TEST(OutputsForShapes, NamesEachShapesFile) {
    using Pairs = std::vector<std::pair<VideoShape, std::string>>;
    const std::vector<VideoShape> wide_tall{VideoShape::Wide, VideoShape::Tall};
    const std::vector<VideoShape> all{VideoShape::Wide, VideoShape::Tall, VideoShape::Square};
    EXPECT_EQ(outputs_for_shapes("talk.mp4", wide_tall),
              (Pairs{{VideoShape::Wide, "talk (wide).mp4"}, {VideoShape::Tall, "talk (tall).mp4"}}));
    EXPECT_EQ(outputs_for_shapes("out/frames", all),
              (Pairs{{VideoShape::Wide, "out/frames (wide)"},
                     {VideoShape::Tall, "out/frames (tall)"},
                     {VideoShape::Square, "out/frames (square)"}}));
    EXPECT_EQ(outputs_for_shapes("/v/archive.tar.gz", wide_tall),
              (Pairs{{VideoShape::Wide, "/v/archive.tar (wide).gz"}, {VideoShape::Tall, "/v/archive.tar (tall).gz"}}));
    EXPECT_EQ(outputs_for_shapes("a/.hidden", wide_tall),
              (Pairs{{VideoShape::Wide, "a/.hidden (wide)"}, {VideoShape::Tall, "a/.hidden (tall)"}}));
    // Shapes keep the order asked for.
    EXPECT_EQ(outputs_for_shapes("x.gif", std::vector<VideoShape>{VideoShape::Square, VideoShape::Wide}),
              (Pairs{{VideoShape::Square, "x (square).gif"}, {VideoShape::Wide, "x (wide).gif"}}));
    // One shape keeps the path exactly; none gives nothing.
    EXPECT_EQ(outputs_for_shapes("clip.mp4", std::vector<VideoShape>{VideoShape::Tall}),
              (Pairs{{VideoShape::Tall, "clip.mp4"}}));
    EXPECT_TRUE(outputs_for_shapes("clip.mp4", std::vector<VideoShape>{}).empty());
}

TEST(ProjectForShape, CopiesOrReframesWithoutTouchingTheProject) {
    model::Project tall = export_testing::short_fixture();
    tall.shape = VideoShape::Tall;
    EXPECT_EQ(project_for_shape(tall, VideoShape::Tall), tall);

    const model::Project wide = export_testing::short_fixture();
    const model::Project before = model::clone_project(wide);
    const model::Project reframed = project_for_shape(wide, VideoShape::Tall);
    EXPECT_EQ(wide, before);
    EXPECT_EQ(reframed.shape, VideoShape::Tall);
    EXPECT_NE(reframed, wide);
    auto gui = fonts::new_font_context(model::fonts_in_use(wide.elements));
    EXPECT_EQ(reframed, reframe::reframe_project(wide, VideoShape::Tall, reframe::element_measure(*gui)));
}

}  // namespace
}  // namespace ovrane::exporting

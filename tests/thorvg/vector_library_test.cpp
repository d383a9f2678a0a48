// The vector engines loaded the way the program loads them: our own library
// (libovrane-vector.so) and, when present, the real ThorVG, probing and
// rendering the SVG and Lottie fixtures, checked by the pixels at known
// points; and our own library's answers through ThorVG's entry points.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <png.h>
#include <sys/stat.h>

#include "foundation/version.hpp"
#include "thorvg/engine.hpp"
#include "thorvg/vector_picture.hpp"
#include "thorvg_support.hpp"

namespace ovrane::thorvg {
namespace {

using namespace ovrane::thorvg::testing;
constexpr Rgba RED{255, 0, 0, 255};
constexpr Rgba BLUE{0, 0, 255, 255};
constexpr Rgba HALF_BLUE{0, 0, 255, 128};  // straight alpha: full colour, half cover
constexpr Rgba CLEAR{0, 0, 0, 0};

class OwnLibrary : public ::testing::Test {
protected:
    static const std::optional<ThorvgLibrary>& library() { return loaded_engine(own_library()); }
    void SetUp() override { ASSERT_TRUE(library().has_value()) << "cannot load " << own_library(); }
    const ThorvgLibrary& lib() { return *library(); }
};

// Each engine present: the pictures must come out the same on the one
// users install as on the one the build makes.
using VectorEngine = EachVectorEngine;

INSTANTIATE_TEST_SUITE_P(Engines, VectorEngine, ::testing::ValuesIn(vector_engines()), engine_name);

// It speaks version 1 of ThorVG's interface and says that it is not ThorVG
// but our own library, of the program's version.
TEST_F(OwnLibrary, LoadsAsVersionOneUnderItsOwnName) {
    EXPECT_EQ(lib().version, "1.0.0");
    EXPECT_EQ(lib().own_name, "ovrane-vector " + std::string(foundation::kVersion));
    EXPECT_EQ(lib().path, own_library());
}

TEST_P(VectorEngine, ProbesSizesFramesAndDurations) {
    EXPECT_EQ(probe_vector_picture_with(lib(), fixture("bands.svg")), (VectorPictureInfo{40.0f, 20.0f, 0.0f, 0.0f}));
    EXPECT_EQ(probe_vector_picture_with(lib(), fixture("viewbox_only.svg")),
              (VectorPictureInfo{30.0f, 15.0f, 0.0f, 0.0f}));
    EXPECT_EQ(probe_vector_picture_with(lib(), fixture("frames.json")),
              (VectorPictureInfo{100.0f, 50.0f, 60.0f, 2.0f}));
    auto one = probe_vector_picture_with(lib(), fixture("one_frame.lot"));
    ASSERT_TRUE(one.has_value());
    EXPECT_EQ(one->width, 20.0f);
    EXPECT_EQ(one->frames, 0.0f) << "a one-frame animation is a still picture";
}

TEST_P(VectorEngine, FilesItCannotReadGiveNothing) {
    const fs::path dir = fresh_folder("unreadable");
    write_text(dir / "broken.svg", "<svg xmlns='http://www.w3.org/2000/svg' width='10'");
    write_text(dir / "broken.json", "{\"layers\": [");
    write_text(dir / "notes.txt", "just words");
    for (const fs::path& path : {dir / "broken.svg", dir / "broken.json", dir / "notes.txt", dir / "absent.svg"}) {
        EXPECT_FALSE(probe_vector_picture_with(lib(), path).has_value()) << path;
        EXPECT_FALSE(render_vector_frame_with(lib(), path, 8, 8, 0.0f).has_value()) << path;
    }
}

TEST_P(VectorEngine, RendersSvgWithStraightAlphaInRgbaOrder) {
    auto pixels = render_vector_frame_with(lib(), fixture("bands.svg"), 80, 40, 0.0f);
    ASSERT_TRUE(pixels.has_value());
    ASSERT_EQ(pixels->size(), 80u * 40u * 4u);
    EXPECT_TRUE(near(pixel(*pixels, 80, 10, 20), RED));
    EXPECT_TRUE(near(pixel(*pixels, 80, 50, 20), HALF_BLUE));
    EXPECT_TRUE(near(pixel(*pixels, 80, 70, 20), CLEAR));
    EXPECT_TRUE(near(pixel(*pixels, 80, 0, 0), RED));
    EXPECT_TRUE(near(pixel(*pixels, 80, 79, 39), CLEAR));
}

TEST_P(VectorEngine, StretchesToTheTargetWithoutKeepingTheAspectRatio) {
    // 40 x 20 drawn into 80 x 20: twice as wide, as tall as before. Kept in
    // proportion it would sit centred, leaving x 15 empty.
    auto pixels = render_vector_frame_with(lib(), fixture("bands.svg"), 80, 20, 0.0f);
    ASSERT_TRUE(pixels.has_value());
    EXPECT_TRUE(near(pixel(*pixels, 80, 15, 10), RED));
    EXPECT_TRUE(near(pixel(*pixels, 80, 38, 2), RED));
    EXPECT_TRUE(near(pixel(*pixels, 80, 55, 10), HALF_BLUE));
    EXPECT_TRUE(near(pixel(*pixels, 80, 75, 10), CLEAR));

    auto lottie = render_vector_frame_with(lib(), fixture("frames.json"), 30, 60, 1.0f);
    ASSERT_TRUE(lottie.has_value());
    EXPECT_TRUE(near(pixel(*lottie, 30, 0, 0), RED));
    EXPECT_TRUE(near(pixel(*lottie, 30, 29, 59), RED));
}

TEST_P(VectorEngine, RendersLottieFramesWrappedAroundTheAnimation) {
    struct Case {
        float frame;
        Rgba expected;
    };
    // Frame 1 is red, frame 59 blue, the rest half-transparent green: a
    // solid layer at opacity 50. ThorVG 1.0.7 applies a solid layer's
    // opacity twice (50 % shows as 25 %), a fault of that release that our
    // own engine doesn't share.
    const Rgba HALF_GREEN{0, 255, 0, GetParam().name == "ThorVG" ? 64 : 128};
    const std::vector<Case> cases = {
        {0.0f, HALF_GREEN}, {1.0f, RED}, {30.0f, HALF_GREEN}, {59.0f, BLUE},
        {61.5f, RED},       {-1.0f, BLUE}, {119.0f, BLUE},     {60.0f, HALF_GREEN},
    };
    for (const Case& c : cases) {
        auto pixels = render_vector_frame_with(lib(), fixture("frames.json"), 100, 50, c.frame);
        ASSERT_TRUE(pixels.has_value());
        EXPECT_TRUE(near(pixel(*pixels, 100, 50, 25), c.expected)) << "frame " << c.frame;
        EXPECT_TRUE(near(pixel(*pixels, 100, 3, 47), c.expected)) << "frame " << c.frame;
    }
}

// A file's bytes load as the file itself does (the program hands the engine
// bytes it read once), told by the kind given or, without one, by the first
// character; bytes that are no picture load as nothing.
TEST_P(VectorEngine, BytesLoadAsTheFileItselfDoes) {
    auto drawn = [&](auto load) {
        std::vector<std::uint32_t> target(24 * 12, 0);
        capi::Canvas* canvas = lib().swcanvas_create(capi::OptionDefault);
        EXPECT_EQ(lib().swcanvas_set_target(canvas, target.data(), 24, 24, 12, capi::Abgr8888), capi::Success);
        capi::Animation* animation = lib().animation_new();
        capi::Paint* picture = lib().animation_get_picture(animation);
        const capi::Result loaded = load(picture);
        if (loaded == capi::Success) {
            EXPECT_EQ(lib().picture_set_size(picture, 24.0f, 12.0f), capi::Success);
            EXPECT_EQ(lib().canvas_add(canvas, picture), capi::Success);
            EXPECT_EQ(lib().canvas_draw(canvas, true), capi::Success);
        }
        EXPECT_EQ(lib().canvas_destroy(canvas), capi::Success);
        EXPECT_EQ(lib().animation_del(animation), capi::Success);
        return std::pair(loaded, target);
    };
    for (const auto& [name, kind] : {std::pair{"bands.svg", "svg"}, std::pair{"frames.json", "lot"}}) {
        SCOPED_TRACE(name);
        const std::string path = fixture(name).string();
        const std::string bytes = read_text(fixture(name));
        const auto from_file = drawn([&](capi::Paint* p) { return lib().picture_load(p, path.c_str()); });
        ASSERT_EQ(from_file.first, capi::Success);
        for (const char* given : {kind, ""}) {
            const auto from_bytes = drawn([&](capi::Paint* p) {
                return lib().picture_load_data(p, bytes.data(), std::uint32_t(bytes.size()), given,
                                               fixture(name).parent_path().c_str(), true);
            });
            EXPECT_EQ(from_bytes.first, capi::Success) << given;
            EXPECT_EQ(from_bytes.second, from_file.second) << given;
        }
    }
    const std::string words = "just words";
    EXPECT_NE(drawn([&](capi::Paint* p) {
                  return lib().picture_load_data(p, words.data(), std::uint32_t(words.size()), "", "", true);
              }).first,
              capi::Success);
}

// What a picture names by a path: a file the engine would open by that name
// (a pipe, a 600 MB file, one outside the picture's folder) is read once by
// us, or left out and said; the rest of the picture is drawn either way.
// The referred picture is 8 x 8 green, shown in the left half.
TEST_P(VectorEngine, WhatAPictureNamesIsEmbeddedOrLeftOutNeverOpenedByTheEngine) {
    const fs::path dir = fresh_folder("picture-references");
    const fs::path outside = fresh_folder("picture-references-outside");
    fs::create_directories(dir / "sub");
    for (const fs::path& at : {dir / "green.png", dir / "sub" / "green.png", outside / "green.png"})
        fs::copy_file(fixture("green.png"), at);
    ASSERT_EQ(::mkfifo((dir / "pipe.png").c_str(), 0600), 0);
    write_text(dir / "huge.png", "");
    fs::resize_file(dir / "huge.png", std::uintmax_t(600) << 20);  // sparse
    const std::string too_large = "it is too large";
    const std::string not_a_file = "it isn't a regular file";
    const std::string missing = "No such file or directory";

    // The picture beside the references: the named file over the left half,
    // red over the right.
    auto svg_naming = [](const std::string& name) {
        return "<svg xmlns='http://www.w3.org/2000/svg' xmlns:xlink='http://www.w3.org/1999/xlink' width='40' "
               "height='20'><image xlink:href='" + name +
               "' x='0' y='0' width='20' height='20'/><rect x='20' width='20' height='20' fill='#ff0000'/></svg>";
    };
    // A Lottie image layer with the asset's "u" and "p", and a red solid.
    auto lottie_naming = [](const std::string& folder, const std::string& name) {
        const std::string transform = "{\"o\":{\"a\":0,\"k\":100},\"r\":{\"a\":0,\"k\":0},\"a\":{\"a\":0,\"k\":[0,0,0]},";
        return "{\"v\":\"5.7.4\",\"fr\":30,\"ip\":0,\"op\":30,\"w\":40,\"h\":20,\"assets\":[{\"id\":\"img\","
               "\"w\":8,\"h\":8,\"u\":\"" + folder + "\",\"p\":\"" + name + "\",\"e\":0}],\"layers\":["
               "{\"ddd\":0,\"ind\":1,\"ty\":2,\"refId\":\"img\",\"ks\":" + transform +
               "\"p\":{\"a\":0,\"k\":[0,0,0]},\"s\":{\"a\":0,\"k\":[250,250,100]}},\"ip\":0,\"op\":30,\"st\":0},"
               "{\"ddd\":0,\"ind\":2,\"ty\":1,\"sc\":\"#ff0000\",\"sw\":20,\"sh\":20,\"ks\":" + transform +
               "\"p\":{\"a\":0,\"k\":[20,0,0]},\"s\":{\"a\":0,\"k\":[100,100,100]}},\"ip\":0,\"op\":30,\"st\":0}]}";
    };
    struct Case {
        const char* what;
        std::string file;          // the picture's name in the folder
        std::string document;
        std::string left_out;      // the name said to be left out; empty: embedded and drawn
        std::string why{};
    };
    const std::vector<Case> cases = {
        {"SVG, beside it", "refers.svg", svg_naming("green.png"), ""},
        {"SVG, below it by an absolute path", "refers.svg", svg_naming((dir / "sub" / "green.png").string()), ""},
        {"SVG, as a file address", "refers.svg", svg_naming("file://" + (dir / "green.png").string()), ""},
        {"SVG, with a character reference", "refers.svg", svg_naming("gr&#101;en.png"), ""},
        {"SVG, a pipe", "refers.svg", svg_naming("pipe.png"), "pipe.png", not_a_file},
        {"SVG, a 600 MB file", "refers.svg", svg_naming("huge.png"), "huge.png", too_large},
        {"SVG, outside its folder", "refers.svg", svg_naming("../picture-references-outside/green.png"),
         "../picture-references-outside/green.png", "it is outside the picture's folder"},
        {"SVG, missing", "refers.svg", svg_naming("gone.png"), "gone.png", missing},
        {"SVG, on the web", "refers.svg", svg_naming("https://example.com/green.png"), "https://example.com/green.png",
         "only files are read"},
        {"Lottie, beside it", "refers.json", lottie_naming("", "green.png"), ""},
        {"Lottie, in the folder its \"u\" names", "refers.json", lottie_naming("sub/", "green.png"), ""},
        {"Lottie, a pipe", "refers.json", lottie_naming("", "pipe.png"), "pipe.png", not_a_file},
        {"Lottie, a 600 MB file", "refers.json", lottie_naming("", "huge.png"), "huge.png", too_large},
        {"Lottie, missing in a folder", "refers.json", lottie_naming("sub/", "gone.png"), "sub/gone.png", missing},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path picture = dir / c.file;
        write_text(picture, c.document);
        const auto left_out = references_left_out(picture);
        auto pixels = render_vector_frame_with(lib(), picture, 40, 20, 0.0f);
        ASSERT_TRUE(pixels.has_value());
        EXPECT_TRUE(near(pixel(*pixels, 40, 30, 10), RED)) << "the rest of the picture";
        if (c.left_out.empty()) {
            EXPECT_TRUE(left_out.empty()) << left_out.front().reason;
            EXPECT_TRUE(near(pixel(*pixels, 40, 10, 10), {0, 255, 0, 255}));
        } else {
            ASSERT_EQ(left_out.size(), 1u);
            EXPECT_EQ(left_out[0].name, c.left_out);
            EXPECT_NE(left_out[0].reason.find(c.why), std::string::npos) << left_out[0].reason;
            EXPECT_TRUE(near(pixel(*pixels, 40, 10, 10), CLEAR));
        }
    }
    EXPECT_TRUE(fs::is_fifo(dir / "pipe.png"));
}

// The library itself never looks for what a document names, whatever
// folder it is told: bytes naming a file beside them draw without it.
TEST_F(OwnLibrary, TheLibraryLoadsNothingADocumentNames) {
    const fs::path dir = fresh_folder("library-names-nothing");
    fs::copy_file(fixture("green.png"), dir / "green.png");
    const std::string svg = "<svg xmlns='http://www.w3.org/2000/svg' width='8' height='8'><image href='green.png' "
                            "width='8' height='8'/></svg>";
    write_text(dir / "named.svg", svg);
    std::vector<std::uint32_t> target(8 * 8, 0);
    capi::Canvas* canvas = lib().swcanvas_create(capi::OptionDefault);
    ASSERT_EQ(lib().swcanvas_set_target(canvas, target.data(), 8, 8, 8, capi::Abgr8888), capi::Success);
    for (int by_name = 0; by_name < 2; ++by_name) {
        capi::Paint* picture = lib().picture_new();
        const capi::Result loaded =
            by_name ? lib().picture_load(picture, (dir / "named.svg").c_str())
                    : lib().picture_load_data(picture, svg.data(), std::uint32_t(svg.size()), "svg", dir.c_str(), true);
        ASSERT_EQ(loaded, capi::Success);
        ASSERT_EQ(lib().canvas_add(canvas, picture), capi::Success);
    }
    ASSERT_EQ(lib().canvas_draw(canvas, true), capi::Success);
    EXPECT_EQ(lib().canvas_destroy(canvas), capi::Success);
    EXPECT_TRUE(std::all_of(target.begin(), target.end(), [](std::uint32_t word) { return word == 0; }));

    // A pipe given by name is refused at once, not waited on.
    ASSERT_EQ(::mkfifo((dir / "pipe.svg").c_str(), 0600), 0);
    capi::Paint* pipe = lib().picture_new();
    EXPECT_NE(lib().picture_load(pipe, (dir / "pipe.svg").c_str()), capi::Success);
    EXPECT_EQ(lib().paint_rel(pipe), capi::Success);
}

// The entry points themselves: the layouts a canvas target can ask for,
// drawing over what the target holds, and the object rules.
TEST_P(VectorEngine, WritesEveryColourSpaceAndDrawsOverTheTargetWhenNotClearing) {
    const std::string path = fixture("bands.svg").string();
    auto render = [&](capi::Colorspace colorspace, bool clear, std::uint32_t fill) {
        std::vector<std::uint32_t> target(40 * 20, fill);
        capi::Canvas* canvas = lib().swcanvas_create(capi::OptionDefault);
        EXPECT_EQ(lib().swcanvas_set_target(canvas, target.data(), 40, 40, 20, colorspace), capi::Success);
        capi::Animation* animation = lib().animation_new();
        capi::Paint* picture = lib().animation_get_picture(animation);
        EXPECT_EQ(lib().picture_load(picture, path.c_str()), capi::Success);
        EXPECT_EQ(lib().canvas_add(canvas, picture), capi::Success);
        EXPECT_EQ(lib().canvas_draw(canvas, clear), capi::Success);
        EXPECT_EQ(lib().canvas_sync(canvas), capi::Success);
        EXPECT_EQ(lib().canvas_destroy(canvas), capi::Success);
        EXPECT_EQ(lib().animation_del(animation), capi::Success);
        return target;
    };
    auto bytes = [](std::uint32_t word) {
        return Rgba{int(word & 0xff), int((word >> 8) & 0xff), int((word >> 16) & 0xff), int(word >> 24)};
    };
    struct Case {
        capi::Colorspace colorspace;
        Rgba red;        // bytes in memory order
        Rgba half_blue;
    };
    const std::vector<Case> cases = {
        {capi::Abgr8888, {255, 0, 0, 255}, {0, 0, 128, 128}},
        {capi::Argb8888, {0, 0, 255, 255}, {128, 0, 0, 128}},
        {capi::Abgr8888S, {255, 0, 0, 255}, {0, 0, 255, 128}},
        {capi::Argb8888S, {0, 0, 255, 255}, {255, 0, 0, 128}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.colorspace));
        const auto target = render(c.colorspace, true, 0x12345678u);
        EXPECT_TRUE(near(bytes(target[10 * 40 + 5]), c.red));
        EXPECT_TRUE(near(bytes(target[10 * 40 + 25]), c.half_blue));
        EXPECT_TRUE(near(bytes(target[10 * 40 + 35]), CLEAR));
    }
    // Over opaque white: half blue mixes to a light blue, the empty band
    // keeps the white.
    const auto over = render(capi::Abgr8888S, false, 0xffffffffu);
    EXPECT_TRUE(near(bytes(over[10 * 40 + 25]), {127, 127, 255, 255}));
    EXPECT_TRUE(near(bytes(over[10 * 40 + 35]), {255, 255, 255, 255}));
}

// Our own library's object rules, stricter than ThorVG 1.0.7's, which lets
// an animation's own picture be released (and so freed twice).
TEST_F(OwnLibrary, FollowsThorvgsObjectRules) {
    // A free picture is released by its owner; an animation's picture is not.
    capi::Paint* loose = lib().picture_new();
    ASSERT_NE(loose, nullptr);
    EXPECT_EQ(lib().picture_load(loose, fixture("bands.svg").c_str()), capi::Success);
    float w = 0.0f, h = 0.0f;
    EXPECT_EQ(lib().picture_get_size(loose, &w, &h), capi::Success);
    EXPECT_EQ(w, 40.0f);
    EXPECT_EQ(lib().picture_set_size(loose, 8.0f, 6.0f), capi::Success);
    EXPECT_EQ(lib().picture_get_size(loose, &w, &h), capi::Success);
    EXPECT_EQ(h, 6.0f);
    EXPECT_EQ(lib().paint_rel(loose), capi::Success);

    capi::Animation* animation = lib().animation_new();
    capi::Paint* owned = lib().animation_get_picture(animation);
    EXPECT_NE(lib().paint_rel(owned), capi::Success);
    EXPECT_NE(lib().picture_get_size(owned, &w, &h), capi::Success) << "nothing loaded yet";
    EXPECT_NE(lib().picture_load(owned, "/nonexistent/picture.svg"), capi::Success);

    // A still picture has no frames to choose.
    EXPECT_EQ(lib().picture_load(owned, fixture("bands.svg").c_str()), capi::Success);
    float total = -1.0f;
    EXPECT_EQ(lib().animation_get_total_frame(animation, &total), capi::Success);
    EXPECT_EQ(total, 0.0f);
    EXPECT_NE(lib().animation_set_frame(animation, 3.0f), capi::Success);
    EXPECT_EQ(lib().animation_del(animation), capi::Success);

    // A canvas without a target has nothing to draw into.
    capi::Canvas* canvas = lib().swcanvas_create(capi::OptionDefault);
    EXPECT_NE(lib().canvas_draw(canvas, true), capi::Success);
    std::uint32_t word = 0;
    EXPECT_NE(lib().swcanvas_set_target(canvas, &word, 1, 1, 1, static_cast<capi::Colorspace>(7)), capi::Success);
    EXPECT_EQ(lib().canvas_destroy(canvas), capi::Success);
}

}  // namespace
}  // namespace ovrane::thorvg

namespace ovrane::thorvg {
namespace {

using namespace ovrane::thorvg::testing;

// A PNG of one colour stored without compression, so that it is about
// side x side x 3 bytes on disk.
void write_stored_png(const fs::path& path, std::uint32_t side, std::array<std::uint8_t, 3> colour) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_init_io(png, file);
    png_set_compression_level(png, 0);
    png_set_filter(png, 0, PNG_FILTER_NONE);
    png_set_IHDR(png, info, side, side, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    std::vector<png_byte> row(std::size_t(side) * 3);
    for (std::size_t i = 0; i < row.size(); ++i) row[i] = colour[i % 3];
    for (std::uint32_t y = 0; y < side; ++y) png_write_row(png, row.data());
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    ASSERT_EQ(std::fclose(file), 0);
}

// A picture an SVG or a Lottie file names is drawn whatever its size within
// what a picture may embed, with the rest of the picture, on every engine:
// 12 MB of PNG is 16 MB as a data: address, more than an XML parser takes
// in one attribute unless told.
TEST(EveryEngine, ALargeNamedPictureIsDrawnWithTheRestOfThePicture) {
    const fs::path dir = fresh_folder("large-named-picture");
    write_stored_png(dir / "green.png", 2000, {0, 255, 0});
    ASSERT_GT(fs::file_size(dir / "green.png"), std::uintmax_t(11) << 20);
    write_text(dir / "large.svg",
               "<svg xmlns='http://www.w3.org/2000/svg' xmlns:xlink='http://www.w3.org/1999/xlink' width='40' "
               "height='20'><image xlink:href='green.png' x='0' y='0' width='20' height='20'/><rect x='20' "
               "width='20' height='20' fill='#ff0000'/></svg>");
    const std::string transform = "{\"o\":{\"a\":0,\"k\":100},\"r\":{\"a\":0,\"k\":0},\"a\":{\"a\":0,\"k\":[0,0,0]},";
    write_text(dir / "large.json",
               "{\"v\":\"5.7.4\",\"fr\":30,\"ip\":0,\"op\":30,\"w\":40,\"h\":20,\"assets\":[{\"id\":\"img\","
               "\"w\":2000,\"h\":2000,\"u\":\"\",\"p\":\"green.png\",\"e\":0}],\"layers\":["
               "{\"ddd\":0,\"ind\":1,\"ty\":2,\"refId\":\"img\",\"ks\":" + transform +
                   "\"p\":{\"a\":0,\"k\":[0,0,0]},\"s\":{\"a\":0,\"k\":[1,1,100]}},\"ip\":0,\"op\":30,\"st\":0},"
                   "{\"ddd\":0,\"ind\":2,\"ty\":1,\"sc\":\"#ff0000\",\"sw\":20,\"sh\":20,\"ks\":" + transform +
                   "\"p\":{\"a\":0,\"k\":[20,0,0]},\"s\":{\"a\":0,\"k\":[100,100,100]}},\"ip\":0,\"op\":30,\"st\":0}]}");
    // The same documents naming an 8 x 8 picture: the large one must show
    // wherever the small one does.
    fs::create_directories(dir / "small");
    fs::copy_file(fixture("green.png"), dir / "small" / "green.png");
    for (const char* name : {"large.svg", "large.json"}) fs::copy_file(dir / name, dir / "small" / name);
    for (const fs::path& engine : engine_libraries()) {
        SCOPED_TRACE(engine.string());
        const auto& library = loaded_engine(engine);
        ASSERT_TRUE(library.has_value());
        for (const char* name : {"large.svg", "large.json"}) {
            SCOPED_TRACE(name);
            EXPECT_TRUE(references_left_out(dir / name).empty());
            const auto small = render_vector_frame_with(*library, dir / "small" / name, 40, 20, 0.0f);
            const auto pixels = render_vector_frame_with(*library, dir / name, 40, 20, 0.0f);
            ASSERT_TRUE(pixels.has_value() && small.has_value());
            EXPECT_EQ(near(pixel(*pixels, 40, 10, 10), {0, 255, 0, 255}),
                      near(pixel(*small, 40, 10, 10), {0, 255, 0, 255}))
                << "the named picture, as a small one shows";
            EXPECT_TRUE(near(pixel(*pixels, 40, 30, 10), RED)) << "the rest of the picture";
            if (engine == own_library()) {
                EXPECT_TRUE(near(pixel(*pixels, 40, 10, 10), {0, 255, 0, 255}));
            }
        }
    }
}

// A compressed SVG is refused whatever its name: neither drawn nor probed.
TEST(EveryEngine, ACompressedSvgIsNoPicture) {
    const fs::path dir = fresh_folder("compressed-svg");
    fs::copy_file(fixture("bands.svg"), dir / "bands.svg");
    platform::Command gzip;
    gzip.program = "gzip";
    gzip.args = {"-k", "-S", "z", (dir / "bands.svg").string()};
    auto zipped = platform::run(gzip);
    ASSERT_TRUE(zipped && zipped->success());
    fs::copy_file(dir / "bands.svgz", dir / "packed.svg");
    for (const fs::path& engine : engine_libraries()) {
        SCOPED_TRACE(engine.string());
        const auto& library = loaded_engine(engine);
        ASSERT_TRUE(library.has_value());
        EXPECT_TRUE(render_vector_frame_with(*library, dir / "bands.svg", 40, 20, 0.0f).has_value());
        for (const char* name : {"bands.svgz", "packed.svg"}) {
            EXPECT_FALSE(render_vector_frame_with(*library, dir / name, 40, 20, 0.0f).has_value()) << name;
            EXPECT_FALSE(probe_vector_picture_with(*library, dir / name).has_value()) << name;
        }
    }
    EXPECT_FALSE(is_vector_picture(dir / "bands.svgz"));
}

}  // namespace
}  // namespace ovrane::thorvg

// Pictures many times larger than they are drawn: decoded straight to the
// size they are drawn at (row by row, or scaled by the JPEG decoder), or left
// out with a reason that names their size; a file that fails to decode says
// why, and the reason stays known for the notes of every door.
#include <gtest/gtest.h>
#include <png.h>
#include <stb_image.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/user_file.hpp"
#include "scene/decode_picture.hpp"
#include "scene/picture_size.hpp"
#include "scene/scene_support.hpp"
#include "support/large_pictures.hpp"
#include "support/test_files.hpp"

namespace ovrane::scene {
namespace {

namespace fs = std::filesystem;
using stages::RgbaPicture;
using test_support::Rgb;
using test_support::two_colour_row;
using Px = std::array<std::uint8_t, 4>;

RgbaPicture stb_decode(const fs::path& path) {
    int w = 0, h = 0, n = 0;
    stbi_uc* pixels = stbi_load(path.c_str(), &w, &h, &n, 4);
    if (!pixels) return {};
    RgbaPicture picture{std::uint32_t(w), std::uint32_t(h),
                        std::vector<std::uint8_t>(pixels, pixels + std::size_t(w) * std::size_t(h) * 4)};
    stbi_image_free(pixels);
    return picture;
}

bool near(Px got, Rgb want, int tolerance) {
    return std::abs(got[0] - want.r) <= tolerance && std::abs(got[1] - want.g) <= tolerance &&
           std::abs(got[2] - want.b) <= tolerance && got[3] == 255;
}

// A file of the given bytes.
void write_bytes(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), file), bytes.size());
    ASSERT_EQ(std::fclose(file), 0);
}

// The signature and IHDR chunk of a PNG of w × h (RGB, 8 bits), and nothing
// after: all that its head tells.
std::vector<std::uint8_t> png_head_only(std::uint32_t w, std::uint32_t h, bool interlaced) {
    std::vector<std::uint8_t> b = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
    for (std::uint32_t v : {w, h})
        for (int shift = 24; shift >= 0; shift -= 8) b.push_back(std::uint8_t(v >> shift));
    for (std::uint8_t v : {8, 2, 0, 0, interlaced ? 1 : 0}) b.push_back(v);
    for (int i = 0; i < 4; ++i) b.push_back(0);  // its CRC, never reached
    return b;
}

// Pictures just past the size they are drawn at, of every colour kind and
// depth, decode while being read to exactly what decoding them whole and
// shrinking gives (stb_image keeps the high byte of 16-bit samples, as the
// row reader does).
TEST(LargePictures, ReadRowByRowTheyGiveWhatShrinkingTheWholeGives) {
    const auto dir = testing::scratch_dir("large-kinds");
    struct Case {
        const char* name;
        int colour;
        int depth;
        bool interlaced;
    };
    constexpr std::uint32_t W = 2600, H = 1500;
    for (const Case c : {Case{"rgba-8", PNG_COLOR_TYPE_RGB_ALPHA, 8, false}, Case{"rgb-16", PNG_COLOR_TYPE_RGB, 16, false},
                         Case{"gray-8", PNG_COLOR_TYPE_GRAY, 8, false}, Case{"palette-8", PNG_COLOR_TYPE_PALETTE, 8, false},
                         Case{"rgba-8-interlaced", PNG_COLOR_TYPE_RGB_ALPHA, 8, true}}) {
        SCOPED_TRACE(c.name);
        const fs::path path = dir / (std::string(c.name) + ".png");
        // Written through the simplified API from a pattern of colours and
        // transparency that shrinking mixes.
        png_image image{};
        image.version = PNG_IMAGE_VERSION;
        image.width = W;
        image.height = H;
        const bool alpha = c.colour & PNG_COLOR_MASK_ALPHA;
        image.format = c.colour == PNG_COLOR_TYPE_GRAY ? PNG_FORMAT_GRAY
                       : c.colour == PNG_COLOR_TYPE_PALETTE ? PNG_FORMAT_RGB_COLORMAP
                       : alpha ? PNG_FORMAT_RGBA : PNG_FORMAT_RGB;
        if (c.depth == 16) image.format |= PNG_FORMAT_FLAG_LINEAR;
        const std::size_t samples = PNG_IMAGE_PIXEL_CHANNELS(image.format);
        const std::size_t size = c.depth == 16 ? 2 : 1;
        std::vector<std::uint8_t> pixels(std::size_t(W) * H * samples * size);
        std::vector<std::uint8_t> colourmap(256 * 3);
        for (std::size_t i = 0; i < 256; ++i)
            for (std::size_t k = 0; k < 3; ++k) colourmap[i * 3 + k] = std::uint8_t(i * (k + 3) * 7);
        for (std::uint32_t y = 0; y < H; ++y)
            for (std::uint32_t x = 0; x < W; ++x) {
                const std::size_t at = (std::size_t(y) * W + x) * samples;
                for (std::size_t k = 0; k < samples; ++k) {
                    unsigned v = (x * (k + 1) * 3 + y * (k + 2)) % 256;
                    if (alpha && k == 3) v = (x / 7 + y / 5) % 3 == 0 ? 0 : (x + y) % 256;
                    if (size == 2) {
                        reinterpret_cast<std::uint16_t*>(pixels.data())[at + k] = std::uint16_t(v * 257 + x % 200);
                    } else {
                        pixels[at + k] = std::uint8_t(v);
                    }
                }
            }
        if (c.colour == PNG_COLOR_TYPE_PALETTE) image.colormap_entries = 256;
        const void* map = c.colour == PNG_COLOR_TYPE_PALETTE ? colourmap.data() : nullptr;
        ASSERT_TRUE(png_image_write_to_file(&image, path.c_str(), 0, pixels.data(), 0, map)) << image.message;
        if (c.interlaced) {
            // The simplified writer never interlaces: the file is written again
            // through the full one from its own pixels.
            const RgbaPicture whole = stb_decode(path);
            std::FILE* file = std::fopen(path.c_str(), "wb");
            ASSERT_NE(file, nullptr);
            png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
            png_infop info = png_create_info_struct(png);
            png_init_io(png, file);
            png_set_IHDR(png, info, W, H, 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_ADAM7,
                         PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
            png_write_info(png, info);
            std::vector<png_bytep> rows(H);
            for (std::uint32_t y = 0; y < H; ++y)
                rows[y] = const_cast<png_bytep>(&whole.rgba[std::size_t(y) * W * 4]);
            png_write_image(png, rows.data());
            png_write_end(png, nullptr);
            png_destroy_write_struct(&png, &info);
            ASSERT_EQ(std::fclose(file), 0);
        }
        const RgbaPicture whole = stb_decode(path);
        ASSERT_EQ(whole.width, W);
        const auto [w, h] = capped_picture_size(W, H);
        const auto read = read_picture_file(path);
        ASSERT_TRUE(read) << read.error();
        EXPECT_EQ(*read, shrink_picture(whole, w, h));
    }
}

// An 18000 × 18000 PNG and a 16000 × 12000 JPEG of about a megabyte each,
// whose whole pixels would take 1.3 GB and 770 MB, come out at the size
// they are drawn at, each colour where it was.
TEST(LargePictures, HugePicturesComeOutAtTheirDrawnSize) {
    const auto dir = testing::scratch_dir("large-huge");
    const Rgb green{30, 150, 60}, violet{120, 40, 200};
    struct Case {
        const char* name;
        std::uint32_t w, h;
        bool jpeg;
        int tolerance;
    };
    for (const Case c : {Case{"huge.png", 18000, 18000, false, 0}, Case{"huge.jpg", 16000, 12000, true, 4}}) {
        SCOPED_TRACE(c.name);
        const fs::path path = dir / c.name;
        const auto row = two_colour_row(c.w, green, violet, 0.25);
        ASSERT_TRUE(c.jpeg ? test_support::write_rows_jpeg(path, c.w, c.h, row)
                           : test_support::write_rows_png(path, c.w, c.h, row));
        EXPECT_LT(fs::file_size(path), std::uintmax_t(8) << 20);
        EXPECT_EQ(picture_pixel_size(path).value_or(std::array<std::uint32_t, 2>{}),
                  (std::array<std::uint32_t, 2>{c.w, c.h}));
        const auto read = read_picture_file(path);
        ASSERT_TRUE(read) << read.error();
        const auto [w, h] = capped_picture_size(c.w, c.h);
        EXPECT_EQ(read->width, w);
        EXPECT_EQ(read->height, h);
        for (std::uint32_t y : {0u, h / 2, h - 1}) {
            EXPECT_TRUE(near(testing::pixel(*read, w / 8, y), green, c.tolerance)) << y;
            EXPECT_TRUE(near(testing::pixel(*read, w * 3 / 4, y), violet, c.tolerance)) << y;
        }
        EXPECT_EQ(picture_decode_problem(path), std::nullopt);
    }
}

// Pictures no decoder here takes at their size are refused by their head
// alone, the reason naming the size; every door reads the same reason.
TEST(LargePictures, TooLargeForTheirDecoderTheyAreRefusedNamingTheirSize) {
    const auto dir = testing::scratch_dir("large-refused");
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
        std::string reason;
    };
    std::vector<std::uint8_t> gif = {'G', 'I', 'F', '8', '9', 'a', 0xff, 0xff, 0xff, 0xff, 0x00, 0x00, 0x00};
    const Case cases[] = {
        {"interlaced.png", png_head_only(10000, 10000, true),
         "it is too large to decode (10000 x 10000 pixels; an interlaced PNG may have up to 67 million)"},
        {"vast.png", png_head_only(40000, 40000, false),
         "it is too large to decode (40000 x 40000 pixels; a PNG may have up to 1074 million)"},
        {"panorama.png", png_head_only(1'200'000, 10, false),
         "it is too large to decode (1200000 x 10 pixels; a PNG may have up to 1000000 a side)"},
        {"vast.gif", gif, "it is too large to decode (65535 x 65535 pixels; a GIF may have up to 17 million)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path path = dir / c.name;
        write_bytes(path, c.bytes);
        const auto read = read_picture_file(path);
        ASSERT_FALSE(read);
        EXPECT_EQ(read.error(), c.reason);
        EXPECT_EQ(picture_decode_problem(path), c.reason);
        auto opened = platform::open_user_file(path, 1 << 20);
        ASSERT_TRUE(opened);
        const auto size = drawable_picture_size(std::move(*opened), path);
        ASSERT_FALSE(size);
        EXPECT_EQ(size.error(), c.reason);
    }
    const fs::path webp = dir / "photo.webp";
    write_bytes(webp, {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'E', 'B', 'P'});
    const std::string no_decoder = "pictures ending in \".webp\" aren't read (PNG, JPEG, GIF, BMP and TIFF are)";
    const auto webp_read = read_picture_file(webp);
    ASSERT_FALSE(webp_read);
    EXPECT_EQ(webp_read.error(), no_decoder);
    EXPECT_EQ(picture_decode_problem(webp), no_decoder);
}

// A PNG cut short, small or huge, fails to decode with that reason; the
// head alone can't tell it, so the reason is kept from the decoding and
// given for that file as long as it is unchanged.
TEST(LargePictures, APictureCutShortSaysSoOnceDecoded) {
    const auto dir = testing::scratch_dir("large-cut");
    struct Case {
        const char* name;
        std::uint32_t w, h;
    };
    for (const Case c : {Case{"small.png", 600, 400}, Case{"huge.png", 18000, 18000}}) {
        SCOPED_TRACE(c.name);
        const fs::path whole = dir / (std::string("whole-") + c.name);
        const fs::path path = dir / c.name;
        // Noise in the small one, so its data is long enough to cut.
        std::vector<std::uint8_t> row = two_colour_row(c.w, {200, 30, 30}, {20, 20, 220});
        if (c.w < 1000)
            for (std::size_t i = 0; i < row.size(); ++i) row[i] = std::uint8_t(i * 7919 % 251);
        ASSERT_TRUE(test_support::write_rows_png(whole, c.w, c.h, row));
        const std::string bytes = test_support::slurp(whole);
        test_support::spit(path, bytes.substr(0, bytes.size() / 2));
        EXPECT_EQ(picture_decode_problem(path), std::nullopt);  // the head is sound
        const auto read = read_picture_file(path);
        ASSERT_FALSE(read);
        EXPECT_EQ(read.error(), "the file is cut short");
        EXPECT_EQ(picture_decode_problem(path), "the file is cut short");
        // Mended (another file under the name), it is the head's word again.
        fs::rename(whole, path);
        EXPECT_EQ(picture_decode_problem(path), std::nullopt);
        EXPECT_TRUE(read_picture_file(path));
    }
}

}  // namespace
}  // namespace ovrane::scene
